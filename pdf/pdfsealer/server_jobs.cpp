// The module's jobs on the job server: the signer choice of a prepare step, the token choice of
// the plain exports and the batch signer, and the signing of a hash.
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "pdf/document/document.h"
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/pdf_job.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/services/server_job.h"

namespace {

using qem::pdf::CqemApartmentScope;
using qem::pdf::CqemServerJob;
using qem::pdf::kServerJobDialogs;

constexpr const char* kSignerVariables[] = {"SIGNERNAME", "SUBSERIAL", "EMAIL",      "SERIAL",
                                            "ISSUER",     "CERTDESCR", "ISSUEREMAIL"};

std::string Text(const CqemString& s) {
  return s.GetData() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()) : std::string();
}

}  // namespace

DWORD CqemPdfJob::ChooseSigner() {
  if (!tokenContainer.empty()) return QEM_E_EXCEPTION;
  CqemApartmentScope apartment;
  CqemServerJob job;
  if (!job.Create()) return QEM_E_EXCEPTION;
  const DWORD opened = job.Open(QEMJOB_JOB_SELECTCERT);
  if (!CqemSucceeded(opened)) return opened;
  const DWORD result = job.RunWithJobId(QEMJOB_JOB_SELECTCERT, kServerJobDialogs);
  if (!CqemSucceeded(result)) return result;
  CqemPdfBatchSign& batch = CpdfsealerApp::Instance().EnsureBatchSigner();
  // Filled afresh from the chosen certificate.
  for (const char* name : kSignerVariables) batch.SetVariable(name, "");
  CqemString container, certificate;
  if (job.GetText(QEMJOB_NP_TOKEN_CONTAINER, container)) tokenContainer = Text(container);
  if (job.GetText(QEMJOB_NP_TOKEN_CERTIFICATE, certificate)) {
    signerCertificate = Text(certificate);
    batch.SetSignerCertificate(signerCertificate.c_str());
  }
  return result;
}

bool CpdfsealerApp::SelectToken() {
  CqemApartmentScope apartment;
  CqemServerJob job;
  if (!job.Create() || !CqemSucceeded(job.Open(QEMJOB_JOB_SELECTCERT)) ||
      !CqemSucceeded(job.Run(kServerJobDialogs)))
    return false;
  CqemString container;
  if (!job.GetText(QEMJOB_NP_TOKEN_CONTAINER, container)) return false;
  tokenContainer = Text(container);
  // The holder's name: the signer of that container among the cards.
  CPDFDoc lookup;
  lookup.SelectSignerByToken(tokenContainer);
  tokenName = lookup.ChooseSigner();
  return true;
}

DWORD RunSignHashJob(const std::string& fileName, const std::string& tokenContainer, const char* data, DWORD length,
                     bool dialogs, LONG format) {
  const std::string hash(data ? data : "", data ? length : 0);
  CqemApartmentScope apartment;
  CqemServerJob job;
  if (!job.Create()) return 0;
  (void)job.Open(QEMJOB_JOB_SIGNXML);
  // The items as the job reads them; the answer is what DoJob stores.
  (void)job.PutText(kQemCaptionFallbackItem, kPdfProductCaption);
  (void)job.PutText(QEMJOB_NP_INPUTFILENAME, fileName);
  (void)job.PutText(QEMJOB_NP_DATADIGEST, hash);
  (void)job.PutNumber(QEMJOB_NP_SIGNATUREFORMAT, format);
  if (!tokenContainer.empty()) (void)job.PutText(QEMJOB_NP_TOKEN_CONTAINER, tokenContainer);
  return job.RunWithJobId(QEMJOB_JOB_SIGNXML, dialogs ? kServerJobDialogs : 0);
}
