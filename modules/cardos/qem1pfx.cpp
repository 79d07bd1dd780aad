// qem1pfx: the card-OS module of soft tokens (the PKCS#12 files of qem0pfx, the "Soft-Slot"
// reader). No card and no APDU: the card jobs become token requests (PIN, data, certificate
// identifier, then the job) through the host token interface with the flags 0x48000000, which
// the kernel passes on unchanged to the token module holding the token. Recognised only by the
// "PFX" state bytes its token module answers in place of an ATR.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_frame.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/os/ascii_case.h"
#include "platform/os/handles.h"
#include "platform/os/text.h"

namespace {

std::atomic<bool> g_initialised{false};

constexpr LONG kPassToTokenModule = 0x48000000;  // a module's request, for the token module

constexpr DWORD kJobTypes[] = {QEMJOB_JOB_CHECKPIN,  QEMJOB_JOB_VERIFYPIN, QEMJOB_JOB_CHANGEPIN,
                               QEMJOB_JOB_UNBLOCKPIN, QEMJOB_JOB_SETPIN,   QEMJOB_JOB_SIGN,
                               QEMJOB_JOB_DECIPHER};

// The job data this module takes; the certificate and the three APDU lists are not among them.
constexpr DWORD kJobItems[] = {QEMJOB_NP_TOKEN_HANDLE,
                               QEMJOB_NP_PIN_FORMAT,
                               QEMJOB_NP_PUK_FORMAT,
                               QEMJOB_NP_INPUTDATA,
                               QEMJOB_NP_TOKEN_CONTAINER,
                               QEMJOB_NP_SIGN_MODE,
                               QEMJOB_NP_DECIPHER_MODE,
                               QEMJOB_NP_SIGN_COMMAND,
                               QEMJOB_NP_DECIPHER_COMMAND,
                               QEMJOB_NP_PIN_REFERENCE,
                               QEMJOB_NP_PIN,
                               QEMJOB_NP_NEWPIN,
                               QEMJOB_NP_PUK_REFERENCE,
                               QEMJOB_NP_SC_ATR};

// Bytes as VT_ARRAY|VT_UI1; wiped before they are freed when they may be a PIN.
class ByteValue final {
 public:
  ByteValue(const void* data, std::size_t length, bool secret) : m_secret(secret) {
    VariantInit(&m_value);
    m_value.vt = VT_ARRAY | VT_UI1;
    m_value.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(length));
    void* into = nullptr;
    if (m_value.parray && length && SafeArrayAccessData(m_value.parray, &into) == S_OK) {
      std::memcpy(into, data, length);
      SafeArrayUnaccessData(m_value.parray);
    }
  }
  ~ByteValue() {
    void* data = nullptr;
    if (m_secret && m_value.parray && SafeArrayAccessData(m_value.parray, &data) == S_OK) {
      volatile BYTE* p = static_cast<BYTE*>(data);
      for (ULONG i = 0; i < m_value.parray->rgsabound[0].cElements; ++i) p[i] = 0;
      SafeArrayUnaccessData(m_value.parray);
    }
    VariantClear(&m_value);
  }
  ByteValue(const ByteValue&) = delete;
  ByteValue& operator=(const ByteValue&) = delete;
  const VARIANT& Get() const { return m_value; }

 private:
  VARIANT m_value;
  bool m_secret;
};

std::vector<BYTE> BytesOf(const VARIANT& value) {
  std::vector<BYTE> out;
  if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray) return out;
  LONG low = 0, high = -1;
  if (SafeArrayGetLBound(value.parray, 1, &low) != S_OK ||
      SafeArrayGetUBound(value.parray, 1, &high) != S_OK)
    return out;
  void* data = nullptr;
  if (high < low || SafeArrayAccessData(value.parray, &data) != S_OK) return out;
  const auto* bytes = static_cast<const BYTE*>(data);
  out.assign(bytes, bytes + (high - low + 1));
  SafeArrayUnaccessData(value.parray);
  return out;
}

// One token request; true when the call's result is not negative and its status above 0. A
// token interface that is not loaded counts as a failure and is not called.
bool SetToken(DWORD request, DWORD token, const VARIANT& value) {
  CqemModule* host = qem::cardos::TokenInterface();
  if (!host || !host->m_bLoaded || !host->SetData) return false;
  LONG status = 0;
  const DWORD rc = host->SetData(static_cast<LONG>(request), platform::NumberVariant(token), value,
                                 kPassToTokenModule, &status);
  return CqemHostAnswered(rc, status);
}

bool GetToken(DWORD request, DWORD token, VARIANT* out) {
  CqemModule* host = qem::cardos::TokenInterface();
  if (!host || !host->m_bLoaded || !host->GetData) return false;
  LONG status = 0;
  const DWORD rc = host->GetData(static_cast<LONG>(request), platform::NumberVariant(token),
                                 kPassToTokenModule, out, &status);
  return CqemHostAnswered(rc, status);
}

DWORD VerifyPin(CqemCardOsJob& job, LONG* status) {
  if (job.m_pin == "*") {  // a soft token has no PIN pad
    *status = static_cast<LONG>(QEM_E_NOT_SUPPORTED);
    return QEM_E_NOT_SUPPORTED;
  }
  const ByteValue pin(job.m_pin.data(), job.m_pin.size(), true);
  VARIANT none;
  VariantInit(&none);
  const bool ok = SetToken(QEMJOB_NP_TOKEN_PIN, job.m_dwToken, pin.Get()) &&
                  GetToken(QEMJOB_JOB_VERIFYPIN, job.m_dwToken, &none);
  VariantClear(&none);
  if (!ok) return QEM_E_EXCEPTION;
  *status = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

// Signature or decipherment of the decoded input with the certificate the mode names.
DWORD KeyJob(CqemCardOsJob& job, DWORD request, const std::string& certificateId, LONG* status) {
  std::vector<BYTE> input = qem::cardos::BytesOfBase64(job.m_input);
  const ByteValue data(input.data(), input.size(), true);
  std::fill(input.begin(), input.end(), BYTE{0});
  const ByteValue id(certificateId.data(), certificateId.size(), false);
  if (!SetToken(QEMJOB_NP_TOKEN_DATA, job.m_dwToken, data.Get()) ||
      !SetToken(QEMJOB_NP_TOKEN_CERTID, job.m_dwToken, id.Get()))
    return QEM_E_EXCEPTION;
  VARIANT answer;
  VariantInit(&answer);
  const bool ok = GetToken(request, job.m_dwToken, &answer);
  std::vector<BYTE> bytes = BytesOf(answer);
  VariantClear(&answer);
  if (!ok) return QEM_E_EXCEPTION;
  job.m_output = qem::cardos::Base64Of(bytes.data(), bytes.size());
  std::fill(bytes.begin(), bytes.end(), BYTE{0});
  *status = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

DWORD RunSoftToken(CqemCardOsJob& job, CqemCardChannel&, LONG* status) {
  switch (job.m_dwType) {
    case QEMJOB_JOB_VERIFYPIN:
      return VerifyPin(job, status);
    case QEMJOB_JOB_SIGN:
      return KeyJob(job, QEMJOB_JOB_SIGN, job.m_signMode, status);
    case QEMJOB_JOB_DECIPHER:
      return KeyJob(job, QEMJOB_JOB_DECIPHER, job.m_decipherMode, status);
    default:
      return 0;  // the other accepted jobs do nothing here
  }
}

const CqemCardOsModule kModule = {
    "qem1pfx.dll",
    "PFX",
    0,
    nullptr,
    0,
    kJobTypes,
    std::size(kJobTypes),
    RunSoftToken,
    nullptr,
    /*serialMissingFails=*/false,
    /*largeRecord=*/false,
    /*nullStatusResult=*/QEM_E_NULL_POINTER,
};

// Module data: the token's state bytes in place of an ATR, and the host interface.
DWORD SetModuleData(const VARIANT& vKey, const VARIANT& vValue) {
  const DWORD id = vKey.vt == VT_I4 || vKey.vt == VT_UI4 ? vKey.ulVal : 0;
  if (id == QEMJOB_NP_SC_ATR) {
    if (vValue.vt != (VT_ARRAY | VT_UI1)) return QEM_E_INVALID_PARAMETER;
    const std::vector<BYTE> state = BytesOf(vValue);
    const bool pfx = platform::StartsWithNoCase(
        std::string_view(reinterpret_cast<const char*>(state.data()), state.size()), "PFX");
    return pfx ? QEM_S_OK : 0;
  }
  if (id == QEMJOB_NP_HOST_INTERFACE) return qem::cardos::SetData(kModule, 0, vKey, vValue);
  return QEM_E_NOT_SUPPORTED;  // the token handle too: tokens are known by their state bytes
}

// The serial number: the token module's, as text up to its first zero byte.
DWORD SerialNumber(const VARIANT& vKey, VARIANT* pvValue) {
  VARIANT answer;
  VariantInit(&answer);
  GetToken(QEMJOB_NP_SC_NAME, vKey.ulVal, &answer);
  const std::vector<BYTE> bytes = BytesOf(answer);
  VariantClear(&answer);
  if (bytes.empty()) return 0;
  const std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), BYTE{0}));
  VariantClear(pvValue);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  pvValue->vt = VT_BSTR;
  pvValue->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return QEM_S_OK;
}

}  // namespace

extern "C" {

// dwOrder stays as the host wrote it: the frame writes into a copy.
DWORD initialize(tagSqemModuleInfo* pInfo) {
  if (!pInfo) return QEM_E_NULL_POINTER;
  tagSqemModuleInfo copy = *pInfo;
  const DWORD rc = qem::cardos::Initialize(kModule, &copy);
  if (rc == QEM_S_OK) g_initialised = true;
  return rc;
}

DWORD finalize() { return QEM_S_OK; }

DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  return qem::cardos::SetJob(kModule, vJob, plJob, plResult);
}

DWORD DoJob(LONG lJob, VARIANT, LONG, LONG* plResult) {
  return qem::cardos::DoJob(kModule, lJob, plResult);
}

DWORD CloseJob(LONG lJob, LONG, LONG*) { return qem::cardos::CloseJob(kModule, lJob); }

DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG, LONG*) {
  if (!g_initialised) return QEM_E_NOT_INITIALIZED;
  if (lJob == 0) return qem::Guard(__func__, [&]() -> DWORD { return SetModuleData(vKey, vValue); });
  const DWORD id = vKey.vt == VT_I4 || vKey.vt == VT_UI4 ? vKey.ulVal : 0;
  if (std::find(std::begin(kJobItems), std::end(kJobItems), id) == std::end(kJobItems)) {
    const auto job = platform::HandleGet<CqemCardOsJob>(static_cast<DWORD>(lJob));
    return job && job->m_pModule == &kModule ? QEM_E_NOT_SUPPORTED : QEM_E_BAD_HANDLE;
  }
  return qem::cardos::SetData(kModule, lJob, vKey, vValue);
}

DWORD GetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  if (lJob != 0 && (lFlags & kQemHostCallFlag)) {
    if (!pvValue || !plResult) return QEM_E_NULL_POINTER;
    *plResult = 0;
    const DWORD rc = qem::Guard(__func__, [&]() -> DWORD {
      if (static_cast<DWORD>(lJob) != QEMJOB_NP_SC_NAME) return QEM_E_INVALID_PARAMETER;
      return SerialNumber(vKey, pvValue);
    });
    *plResult = static_cast<LONG>(rc);
    return rc;
  }
  return qem::cardos::GetData(kModule, lJob, vKey, lFlags, pvValue, plResult);
}

}  // extern "C"
