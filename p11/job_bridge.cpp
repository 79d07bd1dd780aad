#include "p11/job_bridge.h"

#include <array>
#include <cctype>

#include "p11/challenge/job_challenge.h"
#include "p11/p11_ids.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/contract/result_codes.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace p11 {

namespace {

constexpr DWORD kJobContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Call the method first, then pass its result here: the order in which a call's arguments are
// evaluated is not fixed, so the call and its out-parameter never go into one argument list.
DWORD StepResult(HRESULT hr, LONG result) noexcept {
  if (hr < 0) return static_cast<DWORD>(hr);
  return CqemSucceeded(result) ? QEM_S_OK : static_cast<DWORD>(result);
}

platform::OwnedVariant Number(DWORD value) { return platform::OwnedVariant(static_cast<LONG>(value)); }

struct CommandName {
  const char* code;
  const char* name;
};
constexpr std::array<CommandName, 19> kCommandNames{{
    {"00A4", "SELECT FILE"},
    {"00B0", "READ BINARY"},
    {"00B2", "READ RECORD"},
    {"00CA", "GET DATA"},
    {"8010", "PHASE CONTROL"},
    {"00E2", "APPEND RECORD"},
    {"00DC", "UPDATE RECORD"},
    {"00E0", "CREATE FILE"},
    {"00D6", "UPDATE BINARY"},
    {"00DA", "PUT DATA"},
    {"00E4", "DELETE FILE"},
    {"logout", "logout"},
    {"6982", "Required access right not granted"},
    {"6986", "no current EF selected"},
    {"6A82", "File not found"},
    {"6A86", "P1 / P2 invalid"},
    {"6A89", "File already exists"},
    {"6D00", "INS invalid"},
    {"9000", "Command execute correctly"},
}};

}  // namespace

HMODULE ModuleHandle() noexcept {
  static const HMODULE module = [] {
    HMODULE found = nullptr;
    (void)GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&ModuleHandle), &found);
    return found;
  }();
  return module;
}

std::string ModuleFolder() {
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(ModuleHandle(), path, sizeof path);
  std::string folder(path, length < sizeof path ? length : 0);
  const size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

HRESULT CreateJobObject(platform::ComPtr<IqemJob>& out) noexcept {
  out.Reset();
  HRESULT hr = CoCreateInstance(CLSID_QuillboxJob, nullptr, kJobContext, IID_IqemJob,
                                out.PutVoid());
  if (SUCCEEDED(hr) && out) return hr;
  out.Reset();
  hr = CoCreateInstance(CLSID_QuillboxJob1, nullptr, kJobContext, IID_IqemJob, out.PutVoid());
  if (SUCCEEDED(hr) && !out) hr = E_POINTER;
  return hr;
}

platform::OwnedVariant TextVariant(std::string_view text) {
  platform::OwnedVariant v;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!v->bstrVal) throw std::bad_alloc();
  v->vt = VT_BSTR;
  return v;
}

std::string VariantText(const VARIANT& value) {
  if (value.vt == VT_BSTR && value.bstrVal)
    return platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  if (value.vt == VT_I4) return std::to_string(value.lVal);
  return {};
}

JobRun::~JobRun() { Close(); }

bool JobRun::Create() noexcept {
  (void)CoInitialize(nullptr);
  if (m_job) return true;
  return SUCCEEDED(CreateJobObject(m_job)) && m_job;
}

DWORD JobRun::Open(DWORD job, bool attachChallenge) noexcept {
  if (!Create()) return 0;
  LONG result = 0;
  const HRESULT hr = m_job->SetJob(Number(job).Get(), 0, &result);
  const DWORD set = StepResult(hr, result);
  if (set != QEM_S_OK) return set;
  m_open = true;
  return attachChallenge ? Challenge() : QEM_S_OK;
}

DWORD JobRun::Challenge() noexcept {
  return CqemTheJobChallenge().AttachChallenge(m_job.Get(), ModuleHandle());
}

DWORD JobRun::Put(DWORD id, const VARIANT& value) noexcept {
  LONG result = 0;
  const HRESULT hr = m_job->SetData(Number(id).Get(), value, 0, &result);
  return StepResult(hr, result);
}

DWORD JobRun::PutNumber(DWORD id, LONG number) noexcept {
  return Put(id, platform::OwnedVariant(number).Get());
}

DWORD JobRun::PutText(DWORD id, std::string_view text) noexcept {
  try {
    return Put(id, TextVariant(text).Get());
  } catch (const std::bad_alloc&) {
    return 0xE100FFFA;
  }
}

DWORD JobRun::Run(LONG flags) noexcept {
  platform::OwnedVariant none;
  LONG result = 0;
  const HRESULT hr = m_job->DoJob(none.Get(), flags, &result);
  return StepResult(hr, result);
}

DWORD JobRun::Get(DWORD id, platform::OwnedVariant& out) noexcept {
  out.Clear();
  LONG result = 0;
  const HRESULT hr = m_job->GetData(Number(id).Get(), 0, out.Ptr(), &result);
  return StepResult(hr, result);
}

DWORD JobRun::GetText(DWORD id, std::string& out) noexcept {
  out.clear();
  platform::OwnedVariant value;
  const DWORD got = Get(id, value);
  if (got != QEM_S_OK) return got;
  try {
    out = VariantText(value.Get());
  } catch (const std::bad_alloc&) {
    return 0xE100FFFA;
  }
  return got;
}

void JobRun::Close() noexcept {
  if (m_open && m_job) {
    LONG ignored = 0;
    (void)m_job->CloseJob(0, &ignored);
  }
  m_open = false;
}

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const DWORD chunk = (DWORD{data[i]} << 16) | (left > 1 ? DWORD{data[i + 1]} << 8 : 0) |
                        (left > 2 ? DWORD{data[i + 2]} : 0);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += left > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
  out.clear();
  DWORD chunk = 0;
  int bits = 0;
  size_t padding = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=') { ++padding; continue; }
    else if (c == '\r' || c == '\n') continue;
    else return false;
    if (padding) return false;
    chunk = (chunk << 6) | static_cast<DWORD>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((chunk >> bits) & 0xFF);
    }
  }
  return padding <= 2;
}

std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool CommandNameOf(const std::string& text, std::string& name, bool command) {
  std::string code;
  if (command)
    code = text.empty() ? "logout" : text.substr(0, 4);
  else
    code = text.size() >= 4 ? text.substr(text.size() - 4) : text;
  for (const CommandName& entry : kCommandNames)
    if (code == entry.code) {
      name = entry.name;
      return true;
    }
  name = code;
  return false;
}

DWORD DoJobTransmit(const VARIANT& reader, std::string& apdu, std::string& response,
                    bool apduIsBinary) {
  if (apduIsBinary) apdu = HexText(apdu);
  const size_t separator = apdu.find(';');
  JobRun job;
  if (separator == std::string::npos || separator == 0) {
    std::string name;
    if (!CommandNameOf(apdu, name, true)) return 0;
    DWORD status = job.Open(kJobTransmit);
    if (status == QEM_S_OK) status = job.Put(kItemReaderName, reader);
    if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_INPUTDATA, apdu);
    if (status == QEM_S_OK) status = job.Run(0);
    std::string answer;
    if (status == QEM_S_OK) status = job.GetText(QEMJOB_NP_OUTPUTDATA, answer);
    if (status == QEM_S_OK) {
      if (!Base64Decode(answer, response)) return QEM_E_EXCEPTION;
      apdu = HexText(response);
    }
    return status;
  }
  DWORD status = job.Open(kJobTransmitList);
  if (status == QEM_S_OK) status = job.Put(kItemReaderName, reader);
  if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_INPUTDATA, apdu);
  if (status == QEM_S_OK) status = job.Run(0);
  return status;
}

DWORD DoJobVerifyPin(const VARIANT& reader, std::string_view pinReference,
                     std::string_view pinName) {
  JobRun job;
  DWORD status = job.Open(kJobVerifyPin);
  if (status == QEM_S_OK) status = job.Put(kItemReaderName, reader);
  if (status == QEM_S_OK && !pinName.empty()) status = job.PutText(kItemPinName, pinName);
  if (status == QEM_S_OK) status = job.PutText(kItemPinReference, pinReference);
  if (status == QEM_S_OK) status = job.Run(0);
  return status;
}

}  // namespace p11
