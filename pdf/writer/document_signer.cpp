// CPDFDoc: the signer of a signature, chosen by the user through the job server or found by
// its token container among the cards, and the signer variables filled from its certificate.
#include <memory>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "pdf/document/document.h"
#include "pdf/services/server_job.h"

namespace {

using qem::pdf::CqemApartmentScope;
using qem::pdf::CqemServerJob;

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

}  // namespace

std::string CPDFDoc::ChooseSigner() {
  if (!m_signerName.empty()) return m_signerName;
  try {
    CqemApartmentScope apartment;
    CqemServerJob job;
    // Without the job server the signer stays unknown and the caller's variables stand.
    if (!job.Create() || !CqemSucceeded(job.Open(QEMJOB_JOB_SELECTCERT)) || !CqemSucceeded(job.Run(qem::pdf::kServerJobDialogs)))
      return m_signerName;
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
    CqemApartmentScope apartment;
    CqemServerJob readers;
    if (!readers.Create() || !CqemSucceeded(readers.Open(QEMJOB_JOB_GETSCINFO)) || !CqemSucceeded(readers.Run(0))) return;
    for (DWORD i = 0; i < kMaxReaders && m_signerName.empty(); ++i) {
      CqemString reader;
      if (!readers.GetText(QEMJOB_NP_SCT_NAME + i, reader)) break;
      CqemServerJob card;
      if (!card.Create() || !CqemSucceeded(card.Open(QEMJOB_JOB_GETSCINFO)) ||
          !CqemSucceeded(card.PutText(QEMJOB_NP_SCT_NAME, Text(reader))) || !CqemSucceeded(card.Run(0)))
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
