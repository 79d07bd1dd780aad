// Loading a PKCS#11 library and binding its functions.
#include "modules/token/p11_library.h"

#include "platform/os/library.h"

namespace {

// The list's entry when the list has one, else the export of that name.
template <class Function>
void Bind(HMODULE handle, Function listEntry, const char* name, Function& out) {
  out = listEntry ? listEntry : reinterpret_cast<Function>(GetProcAddress(handle, name));
}

}  // namespace

std::mutex& CqemP11Library::CallLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<CqemP11Library> CqemP11Library::Load(const std::string& path) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (!handle) return nullptr;
  std::shared_ptr<CqemP11Library> library(new CqemP11Library);
  library->m_handle = handle;
  auto get = reinterpret_cast<CK_C_GetFunctionList>(GetProcAddress(handle, "C_GetFunctionList"));
  CK_FUNCTION_LIST* list = nullptr;
  if (get && library->Call(get, &list) == CKR_OK) library->m_list = list;
  CK_FUNCTION_LIST none{};
  const CK_FUNCTION_LIST& l = library->m_list ? *library->m_list : none;
  CqemP11Library& b = *library;
  Bind(handle, l.C_Initialize, "C_Initialize", b.m_initialize);
  Bind(handle, l.C_Finalize, "C_Finalize", b.m_finalize);
  Bind(handle, l.C_GetInfo, "C_GetInfo", b.m_getInfo);
  Bind(handle, l.C_GetSlotList, "C_GetSlotList", b.m_getSlotList);
  Bind(handle, l.C_GetSlotInfo, "C_GetSlotInfo", b.m_getSlotInfo);
  Bind(handle, l.C_GetTokenInfo, "C_GetTokenInfo", b.m_getTokenInfo);
  Bind(handle, l.C_OpenSession, "C_OpenSession", b.m_openSession);
  Bind(handle, l.C_CloseSession, "C_CloseSession", b.m_closeSession);
  Bind(handle, l.C_Login, "C_Login", b.m_login);
  Bind(handle, l.C_Logout, "C_Logout", b.m_logout);
  Bind(handle, l.C_GetAttributeValue, "C_GetAttributeValue", b.m_getAttributeValue);
  Bind(handle, l.C_FindObjectsInit, "C_FindObjectsInit", b.m_findObjectsInit);
  Bind(handle, l.C_FindObjects, "C_FindObjects", b.m_findObjects);
  Bind(handle, l.C_FindObjectsFinal, "C_FindObjectsFinal", b.m_findObjectsFinal);
  Bind(handle, l.C_SignInit, "C_SignInit", b.m_signInit);
  Bind(handle, l.C_Sign, "C_Sign", b.m_sign);
  Bind(handle, l.C_DecryptInit, "C_DecryptInit", b.m_decryptInit);
  Bind(handle, l.C_Decrypt, "C_Decrypt", b.m_decrypt);
  return library;
}

CqemP11Library::~CqemP11Library() {
  if (m_started) static_cast<void>(Call(m_finalize, nullptr));
  if (m_handle) FreeLibrary(m_handle);
}

bool CqemP11Library::Start() {
  if (m_initialize) {
    const CK_RV rv = Call(m_initialize, nullptr);
    if (rv == CKR_OK) m_started = true;
    else if (rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) return false;
  }
  if (m_getInfo) {
    CK_INFO info{};
    if (Call(m_getInfo, &info) != CKR_OK) return false;
  }
  return true;
}
