// The twelve plain exports of pdfsealer for batch callers (the connector among them): the one
// batch signer's folders and variables, the token choice, preparing and embedding. Each export
// is one guard; texts are the module's ANSI (UTF-8) texts.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "core/base/guard.h"
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/pdf_job.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/pdfsealer/plain_exports.h"
#include "pdf/pdfsealer/sealer_paths.h"
#include "pdf/pdfsealer/search_fields.h"

namespace {

CqemPdfBatchSign& Batch() {
  CpdfsealerApp& app = CpdfsealerApp::Instance();
  if (!app.BatchSigner()) initializeBatch(0);
  return app.EnsureBatchSigner();
}

// The text copied with its NUL when it is shorter than the buffer: its length, else 0.
DWORD CopyOut(const std::string& text, char* buffer, DWORD size) {
  if (text.size() >= size) return 0;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

bool IsTimeStampBatch(const CqemPdfBatchSign& batch) {
  return batch.GetVariable("SIG_SUBFILTER") == kPdfSubFilterTimeStamp ||
         batch.GetVariable("SUBFILTER") == kPdfSubFilterTimeStamp;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace

extern "C" {

void initializeBatch(DWORD ignored) {
  static_cast<void>(ignored);
  try {
    CpdfsealerApp::Instance().EnsureBatchSigner().Reset();
  } catch (...) {
    qem::NoteCaught(__func__);
  }
}

DWORD getInstallDir(char* buffer, DWORD size) {
  if (!buffer) return 0;
  try {
    std::string folder;
    if (!CqemSucceeded(Batch().GetInstallDir(folder))) return 0;
    return CopyOut(folder, buffer, size);
  } catch (...) {
    return qem::Caught(__func__, DWORD{0});
  }
}

BYTE setSignatureVariable(const char* name, const char* value) {
  try {
    CqemPdfBatchSign& batch = Batch();
    if (!name) return 1;
    batch.SetVariable(name, value);
    if (std::strcmp(name, "SIGNERCERTIFICATE") == 0) batch.SetSignerCertificate(value);
    return 1;
  } catch (...) {
    return qem::Caught(__func__, BYTE{0});
  }
}

DWORD startSignature(DWORD first, DWORD second) {
  static_cast<void>(first);
  static_cast<void>(second);
  try {
    static_cast<void>(Batch());
  } catch (...) {
    qem::NoteCaught(__func__);
  }
  return 0;
}

BYTE setInputFileDir(const char* folder) {
  try {
    return Batch().SetInputDir(folder) ? 1 : 0;
  } catch (...) {
    return qem::Caught(__func__, BYTE{0});
  }
}

BYTE setOutputFileDir(const char* folder) {
  try {
    return Batch().SetOutputDir(folder) ? 1 : 0;
  } catch (...) {
    return qem::Caught(__func__, BYTE{0});
  }
}

BYTE setTempFileDir(const char* folder) {
  try {
    return Batch().SetTempDir(folder) ? 1 : 0;
  } catch (...) {
    return qem::Caught(__func__, BYTE{0});
  }
}

BYTE verifyBaseComponents() {
  try {
    static_cast<void>(Batch());
    return 1;
  } catch (...) {
    return qem::Caught(__func__, BYTE{0});
  }
}

void reset() {
  try {
    CpdfsealerApp::Instance().DestroyBatchSigner();
  } catch (...) {
    qem::NoteCaught(__func__);
  }
}

DWORD selectToken(char* buffer, DWORD size) {
  if (!buffer) return 0;
  try {
    CpdfsealerApp& app = CpdfsealerApp::Instance();
    if (!app.SelectToken()) {
      if (size > 0) buffer[0] = '\0';
      return 0;
    }
    return CopyOut(app.tokenContainer, buffer, size);
  } catch (...) {
    return qem::Caught(__func__, DWORD{0});
  }
}

BYTE prepareDocuments(const char* fileName, const char* second) {
  static_cast<void>(second);  // handed on, never read
  try {
    CqemPdfBatchSign& batch = Batch();
    const std::string name = fileName ? fileName : "";
    if (IsTimeStampBatch(batch)) {
      auto job = std::make_unique<CqemPdfJob>(QEMJOB_JOB_PREPAREPDF);
      if (!qem::pdfsealer::FolderPart(name).empty()) {
        job->inputFolder = qem::pdfsealer::FolderPart(name);
        job->inputFileName = name;
      } else {
        job->inputFolder = batch.GetInputDir();
        job->inputFileName = JoinFolder(batch.GetInputDir(), name);
      }
      job->outputFolder = batch.GetOutputDir();
      job->tempFolder = batch.GetTempDir();
      job->subFilter = kPdfSubFilterTimeStamp;
      return CqemSucceeded(job->Prepare()) ? 1 : 0;
    }
    // Fields at found texts and predefined fields are added through the kit into a copy in the
    // temporary folder, which the batch signer prepares. A document without them is prepared
    // as given: the kit's save of an unchanged document gives back its bytes, so saving it
    // once more would only copy the file; only a header "%PDF-1.4" in other letter case, which
    // the copy would set back, still goes through the kit. Without the kit the batch signer
    // prepares the file as given.
    const char* names[] = {name.c_str(), nullptr};
    CqemTestErrorHandler errors;
    const std::string input = JoinFolder(batch.GetInputDir(), name);
    std::string pdf;
    if (!AddRequestedFields(input, batch, pdf) && NeedsHeaderSetBack(input))
      static_cast<void>(ResaveDocument(input, pdf));
    if (pdf.empty()) return batch.PrepareDocuments(names, errors) ? 1 : 0;
    // A PDF 1.4 input keeps its header, whatever the kit wrote.
    if (IsPdf14Header(input) && pdf.size() >= 8) pdf.replace(0, 8, "%PDF-1.4");
    const std::string copy = JoinFolder(batch.GetTempDir(), name);
    // Written beside and renamed: when the temporary folder is the input folder the copy
    // replaces the input, which a failed write never leaves half-written.
    const std::string part = copy + ".part";
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
      out.close();
      if (!out || std::rename(part.c_str(), copy.c_str()) != 0) {
        std::remove(part.c_str());
        return 0;
      }
    }
    const std::string inputDir = batch.GetInputDir();
    batch.SetInputDir(batch.GetTempDir().c_str());
    const bool prepared = batch.PrepareDocuments(names, errors);
    batch.SetInputDir(inputDir.c_str());
    if (batch.GetTempDir() != inputDir) std::remove(copy.c_str());
    return prepared ? 1 : 0;
  } catch (...) {
    return qem::Caught(__func__, BYTE{0});
  }
}

BYTE encodeDocuments(const char* fileName) {
  try {
    CqemPdfBatchSign& batch = Batch();
    const std::string name = fileName ? fileName : "";
    if (IsTimeStampBatch(batch)) {
      CqemPdfJob job(QEMJOB_JOB_ENCODEPDF);
      job.subFilter = kPdfSubFilterTimeStamp;
      if (!qem::pdfsealer::FolderPart(name).empty()) {
        job.outputFile = name + ".tmp";
        job.inputFileName = batch.GetOutputDir() + qem::pdfsealer::FileNamePart(name);
      } else {
        job.inputFileName = batch.GetOutputDir() + name;
        job.outputFile = batch.GetTempDir() + name + ".tmp";
      }
      return CqemSucceeded(job.Embed()) ? 1 : 0;
    }
    const char* names[] = {name.c_str(), nullptr};
    CqemTestErrorHandler errors;
    return batch.EncodeDocuments(names, errors) ? 1 : 0;
  } catch (...) {
    return qem::Caught(__func__, BYTE{0});
  }
}

}  // extern "C"
