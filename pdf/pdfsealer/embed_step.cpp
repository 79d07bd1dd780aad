// CqemPdfJob::Embed: the signature beside the data file joined into the signed PDF: by
// byte-range insertion when the kit prepared the data file, else by the batch signer with the
// module's own PDF library.
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/kit_binding.h"
#include "pdf/pdfsealer/pdf_job.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/pdfsealer/sealer_paths.h"
#include "pdf/pdfsealer/signature_inserter.h"
#include "pdf/syntax/pdf_errors.h"

DWORD CqemPdfJob::Embed() {
  const bool kit = GetKit(0) == QEM_S_OK;
  static_cast<void>(ReleaseKit());
  if (kit) return EmbedSignatureFile();
  // The document is named by the linked prepare job, else by this one.
  std::shared_ptr<CqemPdfJob> named = prepareJob ? qem::FindModuleJob<CqemPdfJob>(prepareJob) : nullptr;
  const CqemPdfJob& source = named ? *named : *this;
  const std::string fileName = qem::pdfsealer::FileNamePart(source.inputFileName);
  CqemPdfBatchSign& batch = CpdfsealerApp::Instance().EnsureBatchSigner();
  const char* names[] = {fileName.c_str(), nullptr};
  CqemTestErrorHandler errors;
  if (fileName.empty() || !batch.EncodeDocuments(names, errors)) return 0;
  outputFile = source.outputFolder + "/" + fileName;
  return QEM_S_OK;
}

DWORD CqemPdfJob::EmbedSignatureFile() {
  const std::string prepared = outputFile;
  const std::string signature = prepared + (subFilter == kPdfSubFilterTimeStamp ? ".tsr" : ".p7s");
  const DWORD inserted = InsertSignatureFiles(prepared, signature, inputFileName);
  // A signature that outgrows its room has a code of its own, so the host can say why.
  if (inserted == CqemSignatureInserter::kTooLarge) return qem::pdf::kErrorSignatureTooLarge;
  if (inserted != 0) return QEM_E_EXCEPTION;
  outputFile = inputFileName;
  return QEM_S_OK;
}
