// A PKCS#11 library for tests that passes every call to SoftHSM2 (or the library named by the
// control file's "target" line) and changes what a token module looks at: the slots report the
// flags of a removable hardware reader (7) and a description the test sets; only slots with an
// initialised token are listed. The control file lies beside the library, named after it with
// ".ctl" appended, and is read again on every call, so a test changes the token while it runs:
//   description=<slot description>     (default "Qem Test Reader")
//   token=absent                       the token is taken out
//   initialize=<hex return value>      C_Initialize answers it
//   login=<hex return value>           C_Login answers it (a4 CKR_PIN_LOCKED, 50 CKR_FUNCTION_CANCELED)
//   label=<token label>                C_GetTokenInfo reports this label
//   trace=<file>                       the calls a test checks are appended there, one a line
//   target=<library>                   the library the calls go to
// A PIN never goes into the trace.
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::mutex g_lock;
CK_FUNCTION_LIST* g_target = nullptr;
CK_FUNCTION_LIST g_list;
bool g_initialisedTarget = false;  // this copy's C_Initialize started the target

std::string OwnPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&OwnPath), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

std::map<std::string, std::string> Control() {
  std::map<std::string, std::string> values;
  std::ifstream in(OwnPath() + ".ctl");
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

void Trace(const std::string& line) {
  const auto control = Control();
  const auto it = control.find("trace");
  if (it == control.end() || it->second.empty()) return;
  std::ofstream(it->second, std::ios::app) << line << '\n';
}

bool Absent() { return Control()["token"] == "absent"; }

void Pad(unsigned char* field, std::size_t size, const std::string& text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

bool Initialised(CK_SLOT_ID slot) {
  CK_TOKEN_INFO info{};
  return g_target->C_GetTokenInfo(slot, &info) == CKR_OK && (info.flags & CKF_TOKEN_INITIALIZED);
}

CK_RV ShimInitialize(void* args) {
  const std::string answer = Control()["initialize"];
  CK_RV rv = answer.empty() ? g_target->C_Initialize(args) : std::stoul(answer, nullptr, 16);
  // Two copies of the shim share one target: the second finds it started.
  if (rv == CKR_CRYPTOKI_ALREADY_INITIALIZED) rv = CKR_OK;
  else if (rv == CKR_OK) g_initialisedTarget = true;
  Trace("C_Initialize " + std::to_string(rv));
  return rv;
}

CK_RV ShimFinalize(void* reserved) {
  Trace("C_Finalize");
  if (!g_initialisedTarget) return CKR_OK;
  g_initialisedTarget = false;
  return g_target->C_Finalize(reserved);
}

CK_RV ShimGetSlotList(CK_BBOOL present, CK_SLOT_ID* list, CK_ULONG* count) {
  if (!count) return CKR_ARGUMENTS_BAD;
  CK_ULONG n = 0;
  CK_RV rv = g_target->C_GetSlotList(CK_FALSE, nullptr, &n);
  if (rv != CKR_OK) return rv;
  std::vector<CK_SLOT_ID> all(n);
  rv = g_target->C_GetSlotList(CK_FALSE, all.data(), &n);
  if (rv != CKR_OK) return rv;
  std::vector<CK_SLOT_ID> shown;
  if (!(present && Absent()))
    for (CK_ULONG i = 0; i < n; ++i)
      if (Initialised(all[i])) shown.push_back(all[i]);
  const CK_ULONG room = *count;
  *count = shown.size();
  if (!list) return CKR_OK;
  if (room < shown.size()) return CKR_BUFFER_TOO_SMALL;
  std::copy(shown.begin(), shown.end(), list);
  return CKR_OK;
}

CK_RV ShimGetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* info) {
  const CK_RV rv = g_target->C_GetSlotInfo(slot, info);
  if (rv != CKR_OK) return rv;
  auto control = Control();
  const std::string description =
      control.count("description") ? control["description"] : "Qem Test Reader";
  Pad(info->slotDescription, sizeof info->slotDescription, description);
  info->flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT | (Absent() ? 0 : CKF_TOKEN_PRESENT);
  return CKR_OK;
}

CK_RV ShimGetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info) {
  if (Absent()) return CKR_TOKEN_NOT_PRESENT;
  const CK_RV rv = g_target->C_GetTokenInfo(slot, info);
  if (rv != CKR_OK) return rv;
  auto control = Control();
  if (control.count("label")) Pad(info->label, sizeof info->label, control["label"]);
  return CKR_OK;
}

CK_RV ShimOpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void* app, CK_NOTIFY notify,
                      CK_SESSION_HANDLE* session) {
  if (Absent()) return CKR_TOKEN_NOT_PRESENT;
  const CK_RV rv = g_target->C_OpenSession(slot, flags, app, notify, session);
  Trace("C_OpenSession " + std::to_string(rv));
  return rv;
}

CK_RV ShimCloseSession(CK_SESSION_HANDLE session) {
  Trace("C_CloseSession");
  return g_target->C_CloseSession(session);
}

CK_RV ShimLogin(CK_SESSION_HANDLE session, CK_USER_TYPE user, unsigned char* pin, CK_ULONG length) {
  const std::string answer = Control()["login"];
  const CK_RV rv = answer.empty() ? g_target->C_Login(session, user, pin, length)
                                  : std::stoul(answer, nullptr, 16);
  Trace("C_Login " + std::to_string(rv));
  return rv;
}

CK_RV ShimLogout(CK_SESSION_HANDLE session) {
  Trace("C_Logout");
  return g_target->C_Logout(session);
}

CK_RV ShimSign(CK_SESSION_HANDLE session, unsigned char* data, CK_ULONG length,
               unsigned char* signature, CK_ULONG* signatureLength) {
  const CK_ULONG room = signatureLength ? *signatureLength : 0;
  Trace(signature ? "C_Sign " + std::to_string(room) : std::string("C_Sign length"));
  return g_target->C_Sign(session, data, length, signature, signatureLength);
}

CK_RV ShimDecrypt(CK_SESSION_HANDLE session, unsigned char* data, CK_ULONG length,
                  unsigned char* plain, CK_ULONG* plainLength) {
  Trace(plain ? std::string("C_Decrypt") : std::string("C_Decrypt length"));
  return g_target->C_Decrypt(session, data, length, plain, plainLength);
}

bool Bind() {
  if (g_target) return true;
  auto control = Control();
  const std::string target =
      control.count("target") ? control["target"] : "/usr/lib/softhsm/libsofthsm2.so";
  void* library = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  auto get = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
  CK_FUNCTION_LIST* list = nullptr;
  if (!get || get(&list) != CKR_OK || !list) return false;
  g_target = list;
  g_list = *list;
  g_list.C_Initialize = ShimInitialize;
  g_list.C_Finalize = ShimFinalize;
  g_list.C_GetSlotList = ShimGetSlotList;
  g_list.C_GetSlotInfo = ShimGetSlotInfo;
  g_list.C_GetTokenInfo = ShimGetTokenInfo;
  g_list.C_OpenSession = ShimOpenSession;
  g_list.C_CloseSession = ShimCloseSession;
  g_list.C_Login = ShimLogin;
  g_list.C_Logout = ShimLogout;
  g_list.C_Sign = ShimSign;
  g_list.C_Decrypt = ShimDecrypt;
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
  if (!list) return CKR_ARGUMENTS_BAD;
  std::lock_guard lock(g_lock);
  if (!Bind()) return CKR_GENERAL_ERROR;
  *list = &g_list;
  return CKR_OK;
}
