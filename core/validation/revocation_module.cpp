// CqemRevocationModule: the revocation job of the revocation-list module, as chain validation runs it.
#include "core/validation/revocation_module.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/config/module_job_ids.h"
#include "core/config/module_job_run.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"

namespace {

using platform::OwnedVariant;

// Asks the bound revocation module about one certificate and its issuer and turns what it delivers
// into an Answer. Load and Attach set two separate bindings, Active picks between them, and Ask
// runs a whole job: data in, Do, data out. A binding change takes m_lock exclusively while Ask
// holds it shared for the length of its job. m_jobLock queues the jobs, and the per-thread
// t_jobDepth turns away a call made from inside one.
constexpr DWORD kRolePath = 1;  // the data id of the role path (VT_I8)

// Widens ASCII bytes into UTF-16, four at a time: false at the first byte of 0x80 or above
// (out is then partly written).
bool WidenAscii(const unsigned char* in, std::size_t length, char16_t* out) noexcept {
  std::size_t i = 0;
  // The word trick relies on the lowest byte coming first in memory; on other machines the byte
  // loop below does all the work.
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= length; i += 4) {
      std::uint32_t four;
      std::memcpy(&four, in + i, sizeof four);
      if (four & 0x80808080u) return false;
      std::uint64_t wide = four;
      // The bytes 41 42 43 44 load as 0x44434241, spread to 0x0000444300004241 here and to
      // 0x0044004300420041 in the next step, which is stored as the four units 0041 0042 0043
      // 0044.
      wide = (wide | wide << 16) & 0x0000FFFF0000FFFFull;
      wide = (wide | wide << 8) & 0x00FF00FF00FF00FFull;
      std::memcpy(out + i, &wide, sizeof wide);
    }
  }
  for (; i < length; ++i) {
    if (in[i] >= 0x80) return false;
    out[i] = in[i];
  }
  return true;
}

// A BSTR of text; throws bad_alloc when the string cannot be made. The texts asked for here
// (Base64 images, times) are ASCII, which is widened straight into the BSTR: two certificates'
// Base64 per asked link made the UTF-16 conversion a measurable part of a chain validation.
OwnedVariant TextValue(const CqemString& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.GetText());
  const DWORD length = text.GetLength();
  OwnedVariant value;
  // A null source allocates room for length characters without filling it, so the widening can
  // write straight into the string.
  value->bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (!value->bstrVal) throw std::bad_alloc();
  // The type is set only once the string exists, so the throw above leaves no VT_BSTR without a
  // string.
  value->vt = VT_BSTR;
  if (WidenAscii(bytes, length, value->bstrVal)) return value;
  // Reached when a byte is 0x80 or above. The conversion starts again from text, and the string is
  // resized because UTF-16 can need fewer units than UTF-8 has bytes.
  const std::u16string wide = platform::Utf8ToUtf16(std::string(text.GetText(), length));
  if (!SysReAllocStringLen(&value->bstrVal, wide.data(), static_cast<UINT>(wide.size())))
    throw std::bad_alloc();
  return value;
}

// The text of a VT_BSTR answer into out; other types leave it empty.
void TakeText(const VARIANT& value, CqemString& out) {
  out.Free();
  if (value.vt == VT_BSTR && value.bstrVal) {
    const std::string text =
        platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    if (out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) throw std::bad_alloc();
  }
}

// Jobs of the module running on this thread (see the class comment).
thread_local int t_jobDepth = 0;

// Counts for as long as it lives, so the depth falls again on every way out of Ask, exceptions
// included. A copy would count down twice for one count up, hence no copying.
class JobDepth {
 public:
  JobDepth() noexcept { ++t_jobDepth; }
  ~JobDepth() { --t_jobDepth; }
  JobDepth(const JobDepth&) = delete;
  JobDepth& operator=(const JobDepth&) = delete;
};

}  // namespace

CqemRevocationModule& CqemRevocationModule::Instance() {
  static CqemRevocationModule instance;
  return instance;
}

CqemRevocationModule::CqemRevocationModule() = default;
CqemRevocationModule::~CqemRevocationModule() = default;

// Fills only the module owned here; an attached one stays in place and is still preferred by
// Active.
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

DWORD CqemRevocationModule::Attach(CqemModule& module) noexcept {
  if (!module.m_bLoaded) return QEM_E_NOT_SUPPORTED;
  const std::unique_lock<std::shared_mutex> guard(m_lock);
  m_attached = &module;
  return QEM_S_OK;
}

// The address is compared so that a module already replaced by a later Attach cannot remove its
// successor.
void CqemRevocationModule::Detach(const CqemModule& module) noexcept {
  const std::unique_lock<std::shared_mutex> guard(m_lock);
  if (m_attached == &module) m_attached = nullptr;
}

// Takes no lock itself: the caller must hold m_lock, shared is enough. An attached module that is
// no longer loaded is passed over for the one loaded here.
CqemModule* CqemRevocationModule::Active() const noexcept {
  if (m_attached && m_attached->m_bLoaded) return m_attached;
  return m_module && m_module->m_bLoaded ? m_module.get() : nullptr;
}

// The depth is tested before locking because a thread inside a job already holds m_lock shared,
// and locking it again on the same thread is undefined. The result may be outdated once the lock
// is released, so Ask checks again.
bool CqemRevocationModule::IsBound() const noexcept {
  if (t_jobDepth > 0) return false;
  const std::shared_lock<std::shared_mutex> guard(m_lock);
  return Active() != nullptr;
}

DWORD CqemRevocationModule::Ask(const CqemTime* time, const CqemCertificate& certificate,
                                const CqemCertificate& issuer, ULONGLONG rolePath,
                                Answer& out) noexcept {
  // Reset before the first return, so that an early refusal carries nothing over from a previous
  // certificate.
  out.ocspResponse.Free();
  out.ocspStatus = 0;
  out.listFile.Free();
  out.found = 0;
  out.localOnly = false;
  out.ocspResponder.Free();
  out.ocspResponderStatus = kQemOcspNoAnswer;
  if (t_jobDepth > 0) return QEM_E_NOT_SUPPORTED;
  const std::shared_lock<std::shared_mutex> guard(m_lock);
  CqemModule* active = Active();
  if (!active) return QEM_E_NOT_SUPPORTED;
  // Taken after m_lock. Callers queuing here already hold m_lock shared, so a binding change waits
  // for them too.
  const std::lock_guard<std::mutex> oneJob(m_jobLock);
  const JobDepth inside;
  CqemModule& module = *active;
  try {
    // Declared inside the try block, so it is destroyed before the depth is lowered and the locks
    // are released.
    CqemModuleJobRun run(module, 0);
    if (!run.Succeeded()) return run.LastStatus();

    if (time && time->GetKind() == 0) {
      CqemString text;
      (void)time->Format(text, nullptr);
      (void)run.Put(QEMJOB_NP_CHECKTIME, TextValue(text));
    }
    CqemString base64;
    if (base64.Base64Encode(certificate.m_der) != 1) throw std::bad_alloc();
    (void)run.Put(QEMJOB_NP_CERTIFICATE, TextValue(base64));
    if (base64.Base64Encode(issuer.m_der) != 1) throw std::bad_alloc();
    (void)run.Put(QEMJOB_NP_ISSUERCERT, TextValue(base64));
    OwnedVariant path;
    path->vt = VT_I8;
    path->llVal = static_cast<LONGLONG>(rolePath);
    (void)run.Put(kRolePath, std::move(path));

    // The results of the Put calls are ignored; a refused item ends the job only if Do then fails.
    if (!CqemSucceeded(run.Do(0))) return run.LastStatus();

    {
      OwnedVariant answer;
      const DWORD ocsp = run.Get(QEMJOB_NP_OCSPRESPONSE, 0, answer);
      // Read before the next Get, and kept even when no response text was delivered.
      out.ocspStatus = static_cast<DWORD>(run.LastStored());
      if (CqemSucceeded(ocsp)) TakeText(answer.Get(), out.ocspResponse);
    }
    {
      // The responder asked and what it did, for the certificate's text.
      OwnedVariant answer;
      if (CqemSucceeded(run.Get(QEMJOB_NP_URL, 0, answer)))
        TakeText(answer.Get(), out.ocspResponder);
      OwnedVariant status;
      // Without a named responder the status is not asked for and stays kQemOcspNoAnswer.
      if (!out.ocspResponder.IsEmpty() &&
          CqemSucceeded(run.Get(QEMJOB_NP_OCSP_RESPONDER_STATUS, 0, status)) && status->vt == VT_I4)
        out.ocspResponderStatus = status->lVal;
    }
    OwnedVariant answer;
    if (CqemSucceeded(run.Get(QEMJOB_NP_INPUTFILENAME, 0, answer))) {
      TakeText(answer.Get(), out.listFile);
      // A successful Get is not enough: an empty text or an answer of another type leaves found at
      // 0.
      out.found = out.listFile.IsEmpty() ? 0 : QEM_S_OK;
      out.localOnly = static_cast<DWORD>(run.LastStored()) == QEM_S_CRL_LOCAL_ONLY;
    }
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    out.found = 0;
    return QEM_E_EXCEPTION;
  }
}
