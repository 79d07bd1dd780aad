// CqemPdfJob::Prepare: the job's folders and variables handed to the batch signer, the signer
// chosen through the job server, then the bytes to be signed written by the kit into the data
// file (the input's name with ".tmp" in the temporary folder). Without the kit: -10034.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/base/result_codes.h"
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/kit_binding.h"
#include "pdf/pdfsealer/pdf_job.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/pdfsealer/sealer_paths.h"

namespace {

// The kit's steps of the two forms; the kit road is not bound on this platform's kit yet.
DWORD PrepareWithKit(CqemPdfJob& job, bool timeStamp) {
  static_cast<void>(job);
  static_cast<void>(timeStamp);
  return kPdfKitMissing;
}

}  // namespace

DWORD CqemPdfJob::Prepare() {
  CqemPdfBatchSign& batch = CpdfsealerApp::Instance().EnsureBatchSigner();
  // Folders: the input file's own folder wins; a job without a temporary folder gets its own.
  const std::string inputFilesFolder = qem::pdfsealer::FolderPart(inputFileName);
  if (inputFolder.empty() || !inputFilesFolder.empty()) inputFolder = inputFilesFolder;
  batch.SetInputDir(inputFolder.c_str());
  if (tempFolder.empty()) {
    tempFolder = qem::pdfsealer::CreateJobTempFolder();
    if (tempFolder.empty()) return QEM_E_EXCEPTION;
    ownTempFolder = true;
  }
  batch.SetTempDir(tempFolder.c_str());
  if (!batch.GetOutputDir().empty()) outputFolder = batch.GetOutputDir();
  if (outputFolder.empty()) outputFolder = inputFolder;
  batch.SetOutputDir(outputFolder.c_str());

  if (!creationMode.empty()) {
    batch.SetVariable("SIG_CREATION_MODE", creationMode.c_str());
    if (creationMode == kPdfModeCreateVisible) {
      batch.SetVariable("PAGE", std::to_string(page).c_str());
      batch.SetVariable("LEFT", std::to_string(left).c_str());
      batch.SetVariable("TOP", std::to_string(top).c_str());
      batch.SetVariable("WIDTH", std::to_string(width).c_str());
      batch.SetVariable("HEIGHT", std::to_string(height).c_str());
    }
    // The field to fill (SIG_FIELDNAME) is named by the kit; without it the document library
    // takes the first free field itself.
  }

  const bool timeStamp = subFilter == kPdfSubFilterTimeStamp;
  if (!timeStamp) {
    const DWORD chosen = ChooseSigner();
    if (!CqemSucceeded(chosen)) return chosen;
  }
  DWORD result = GetKit(timeStamp ? 1 : 0);
  if (result == QEM_S_OK) result = PrepareWithKit(*this, timeStamp);
  static_cast<void>(ReleaseKit());
  return result;
}
