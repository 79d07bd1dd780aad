// CqemRevocationModule: the revocation job of the revocation-list module, as chain validation runs it.
#include "core/validation/revocation_module.h"

#include <mutex>
#include <new>
#include <string>

#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"

namespace {

constexpr LONG kCheckTime = static_cast<LONG>(0x80000250u);
constexpr LONG kCertificate = static_cast<LONG>(0x80000010u);
constexpr LONG kIssuerCertificate = static_cast<LONG>(0x80000040u);
constexpr LONG kRolePath = 1;
constexpr LONG kOcspResponse = static_cast<LONG>(0x80000110u);
constexpr LONG kListFile = static_cast<LONG>(0x80001030u);

VARIANT Int(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A VARIANT holding a BSTR that it frees.
class BstrVariant final {
 public:
  explicit BstrVariant(const CqemString& text) {
    VariantInit(&m_value);
    const std::u16string wide = platform::Utf8ToUtf16(std::string(text.GetText(), text.GetLength()));
    m_value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!m_value.bstrVal) throw std::bad_alloc();
    m_value.vt = VT_BSTR;
  }
  BstrVariant(const BstrVariant&) = delete;
  BstrVariant& operator=(const BstrVariant&) = delete;
  ~BstrVariant() { VariantClear(&m_value); }
  const VARIANT& Get() const { return m_value; }

 private:
  VARIANT m_value;
};

// The text of a VT_BSTR answer into out; other types leave it empty.
void TakeText(VARIANT& value, CqemString& out) {
  out.Free();
  if (value.vt == VT_BSTR && value.bstrVal) {
    const std::string text = platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    if (out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) throw std::bad_alloc();
  }
  VariantClear(&value);
}

}  // namespace

CqemRevocationModule& CqemRevocationModule::Instance() {
  static CqemRevocationModule instance;
  return instance;
}

CqemRevocationModule::CqemRevocationModule() = default;
CqemRevocationModule::~CqemRevocationModule() = default;

DWORD CqemRevocationModule::Load(const char* path) noexcept {
  const std::unique_lock<std::shared_mutex> guard(m_lock);
  try {
    if (!m_module) m_module = std::make_unique<CqemModule>();
    return m_module->Load(path);
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

DWORD CqemRevocationModule::Unload() noexcept {
  const std::unique_lock<std::shared_mutex> guard(m_lock);
  return m_module ? m_module->Unload() : QEM_E_NOT_SUPPORTED;
}

bool CqemRevocationModule::IsBound() const noexcept {
  const std::shared_lock<std::shared_mutex> guard(m_lock);
  return m_module && m_module->m_bLoaded;
}

DWORD CqemRevocationModule::Ask(const CqemTime* time, const CqemCertificate& certificate,
                                const CqemCertificate& issuer, ULONGLONG rolePath, Answer& out) noexcept {
  out.ocspResponse.Free();
  out.ocspStatus = 0;
  out.listFile.Free();
  out.found = 0;
  const std::shared_lock<std::shared_mutex> guard(m_lock);
  if (!m_module || !m_module->m_bLoaded) return QEM_E_NOT_SUPPORTED;
  const std::lock_guard<std::mutex> oneJob(m_jobLock);
  CqemModule& module = *m_module;
  try {
    LONG job = 0;
    LONG result = 0;
    const DWORD set = module.SetJob(Int(0), 0, &job, &result);
    if (static_cast<LONG>(set) < 0 || result < 1) return set;
    struct Close {
      CqemModule& module;
      LONG job;
      ~Close() {
        LONG ignored = 0;
        (void)module.CloseJob(job, 0, &ignored);
      }
    } close{module, job};

    if (time && time->GetKind() == 0) {
      CqemString text;
      (void)time->Format(text, nullptr);
      const BstrVariant value(text);
      (void)module.SetData(job, Int(kCheckTime), value.Get(), 0, &result);
    }
    CqemString base64;
    if (base64.Base64Encode(certificate.m_der) != 1) throw std::bad_alloc();
    {
      const BstrVariant value(base64);
      (void)module.SetData(job, Int(kCertificate), value.Get(), 0, &result);
    }
    if (base64.Base64Encode(issuer.m_der) != 1) throw std::bad_alloc();
    {
      const BstrVariant value(base64);
      (void)module.SetData(job, Int(kIssuerCertificate), value.Get(), 0, &result);
    }
    VARIANT path;
    VariantInit(&path);
    path.vt = VT_I8;
    path.llVal = static_cast<LONGLONG>(rolePath);
    (void)module.SetData(job, Int(kRolePath), path, 0, &result);

    VARIANT empty;
    VariantInit(&empty);
    const DWORD done = module.DoJob(job, empty, 0, &result);
    if (static_cast<LONG>(done) < 0 || result < 1) return done;

    VARIANT answer;
    VariantInit(&answer);
    result = 0;
    const DWORD ocsp = module.GetData(job, Int(kOcspResponse), 0, &answer, &result);
    out.ocspStatus = static_cast<DWORD>(result);
    if (static_cast<LONG>(ocsp) >= 0 && result >= 1) TakeText(answer, out.ocspResponse);
    else VariantClear(&answer);

    VariantInit(&answer);
    result = 0;
    const DWORD list = module.GetData(job, Int(kListFile), 0, &answer, &result);
    if (static_cast<LONG>(list) >= 0 && result >= 1) {
      TakeText(answer, out.listFile);
      out.found = out.listFile.IsEmpty() ? 0 : QEM_S_OK;
    } else {
      VariantClear(&answer);
    }
    return QEM_S_OK;
  } catch (...) {
    out.found = 0;
    return QEM_E_EXCEPTION;
  }
}
