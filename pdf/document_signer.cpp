// CPDFDoc: the signer of a signature, chosen by the user through the job server or found by
// its token container among the cards, and the signer variables filled from its certificate.
#include <memory>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "pdf/document.h"
#include "pdf/services/wrap_job.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

// DoJob flags of the certificate choice (the kernel's chooser is shown as a module asks it).
constexpr LONG kSelectCertFlags = 0x20000000;
// Readers asked, and keys asked of each card.
constexpr DWORD kMaxReaders = 16;
constexpr DWORD kMaxKeys = 16;

// The signer variables in the order they are filled, with the certificate text of each.
struct SignerVariable {
  const char* name;
  DWORD text;
};
constexpr SignerVariable kSignerVariables[] = {
    {"SUBSERIAL", 111}, {"EMAIL", 104},     {"SERIAL", 109},     {"ISSUER", 103},
    {"CERTDESCR", 101}, {"ISSUEREMAIL", 105},
};
constexpr DWORD kSubjectText = 102;

std::string Text(const CqemString& s) {
  return s.GetData() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()) : std::string();
}

// COM on this thread for the length of one choice; a thread already in an apartment keeps it.
class ApartmentScope {
 public:
  ApartmentScope() noexcept : m_entered(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ApartmentScope() {
    if (m_entered) CoUninitialize();
  }
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;

 private:
  bool m_entered;
};

// One job on a job object of the job server: opened by Open, closed when it goes.
class ServerJob {
 public:
  ServerJob() = default;
  ~ServerJob() {
    if (m_open) {
      LONG result = 0;
      (void)m_job->CloseJob(0, &result);
    }
  }
  ServerJob(const ServerJob&) = delete;
  ServerJob& operator=(const ServerJob&) = delete;

  // The job server's object ("every context allowed"); false when it cannot be made.
  bool Create() noexcept {
    return SUCCEEDED(CoCreateInstance(CLSID_QuillboxJob1, nullptr, CLSCTX_ALL, IID_IqemJob, m_job.PutVoid())) &&
           m_job;
  }
  bool Open(DWORD jobId) noexcept {
    platform::OwnedVariant id(static_cast<LONG>(jobId));
    LONG result = 0;
    m_open = SUCCEEDED(m_job->SetJob(*id.Ptr(), 0, &result)) && CqemSucceeded(static_cast<DWORD>(result));
    return m_open;
  }
  bool PutText(DWORD item, const std::string& text) {
    CqemString value;
    if (value.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1) return false;
    return CqemSucceeded(Wrapper().SetString(item, value, 0));
  }
  bool Run(LONG flags) noexcept {
    platform::OwnedVariant none;
    LONG result = 0;
    return SUCCEEDED(m_job->DoJob(*none.Ptr(), flags, &result)) && CqemSucceeded(static_cast<DWORD>(result));
  }
  // The text item; false (out empty) when the job has none.
  bool GetText(DWORD item, CqemString& out) { return Wrapper().GetString(item, out) == QEM_S_OK; }

 private:
  qem::pdf::CqemWrapIqemJob& Wrapper() {
    m_wrapper.borrowed = m_job.Get();
    return m_wrapper;
  }

  platform::ComPtr<IqemJob> m_job;
  qem::pdf::CqemWrapIqemJob m_wrapper;
  bool m_open = false;
};

}  // namespace

std::string CPDFDoc::ChooseSigner() {
  if (!m_signerName.empty()) return m_signerName;
  try {
    ApartmentScope apartment;
    ServerJob job;
    // Without the job server the signer stays unknown and the caller's variables stand.
    if (!job.Create() || !job.Open(QEMJOB_JOB_SELECTCERT) || !job.Run(kSelectCertFlags)) return m_signerName;
    CqemString container, certificate;
    if (job.GetText(QEMJOB_NP_TOKEN_CONTAINER, container)) m_tokenName = Text(container);
    if (job.GetText(QEMJOB_NP_TOKEN_CERTIFICATE, certificate)) TakeSignerCertificate(certificate);
  } catch (const std::bad_alloc&) {
    qem::NoteCaught(__func__);
  }
  return m_signerName;
}

void CPDFDoc::SelectSignerByToken(const std::string& token) {
  m_tokenName = token;
  m_signerName.clear();
  try {
    ApartmentScope apartment;
    ServerJob readers;
    if (!readers.Create() || !readers.Open(QEMJOB_JOB_GETSCINFO) || !readers.Run(0)) return;
    for (DWORD i = 0; i < kMaxReaders && m_signerName.empty(); ++i) {
      CqemString reader;
      if (!readers.GetText(QEMJOB_NP_SCT_NAME + i, reader)) break;
      ServerJob card;
      if (!card.Create() || !card.Open(QEMJOB_JOB_GETSCINFO) || !card.PutText(QEMJOB_NP_SCT_NAME, Text(reader)) ||
          !card.Run(0))
        continue;
      for (DWORD k = 0; k < kMaxKeys; ++k) {
        CqemString certificate, container;
        if (!card.GetText(QEMJOB_NP_TOKEN_CERTIFICATE + k, certificate)) break;
        if (!card.GetText(QEMJOB_NP_TOKEN_CONTAINER + k, container) || Text(container) != token) continue;
        TakeSignerCertificate(certificate);
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    qem::NoteCaught(__func__);
  }
}

void CPDFDoc::TakeSignerCertificate(CqemString& base64) {
  auto certificate = std::make_shared<CqemCertificate>();
  certificate->m_der.MoveFrom(base64);
  if (certificate->Decode() != 1) return;  // the signer stays unknown
  m_signerCertificate = std::move(certificate);
  CqemString subject;
  static_cast<void>(m_signerCertificate->GetText(kSubjectText, subject));
  m_signerName = Text(subject);
  FillSignerVariables();
}

void CPDFDoc::FillSignerVariables() {
  if (!m_signerCertificate) return;
  // A caller's value stays; only empty variables are filled.
  if (GetProperty("SIGNERNAME").empty()) SetProperty("SIGNERNAME", m_signerName.c_str());
  for (const SignerVariable& variable : kSignerVariables) {
    if (!GetProperty(variable.name).empty()) continue;
    CqemString text;
    if (CqemSucceeded(m_signerCertificate->GetText(variable.text, text)))
      SetProperty(variable.name, Text(text).c_str());
  }
}
