// CqemPdfBatchSign: the documents of a batch run prepared into the temporary folder and their
// signatures embedded into the output folder by the module's own PDF library.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "pdf/document/document.h"
#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "pdf/services/temp_file_pool.h"
#include "pdf/syntax/pdf_errors.h"

namespace {

bool IsDirectory(const std::string& folder) {
  std::error_code ignored;
  return std::filesystem::is_directory(folder, ignored);
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// A folder and a name joined by one separator.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

// One document's signature joined in: 0; else the batch error code (a signature too large for
// its room, or the document not processed). The module's work files go with the pass.
int EncodeSignedPdf(const std::string& tempFolder, const std::string& hexFile, const std::string& prepared,
                    const std::string& output) {
  CpdfsealerApp& app = CpdfsealerApp::Instance();
  CPDFDoc doc;
  doc.SetTempFilePool(app.TempFilePool());
  doc.SetTempDir(tempFolder.c_str());
  doc.SetPlaceholderFile(hexFile.c_str());
  const int result = doc.EmbedSignature(prepared.c_str(), output.c_str());
  app.TempFilePool()->DeleteAll();
  if (result == 0) return 0;
  return doc.GetLastErrorCode() == qem::pdf::kErrorSignatureTooLarge ? CqemPdfBatchSign::kErrorSignatureTooLarge
                                                                      : CqemPdfBatchSign::kErrorDocument;
}

}  // namespace

bool CqemPdfBatchSign::PrepareDocuments(const char* const* names, ErrorHandler& errors) {
  if (m_inputDir.empty()) return errors.ReportError(kErrorInputFolder, ""), false;
  if (m_tempDir.empty()) return errors.ReportError(kErrorTempFolder, ""), false;
  if (!IsDirectory(m_inputDir)) return errors.ReportError(kErrorInputFolder, m_inputDir), false;
  if (!IsDirectory(m_tempDir)) return errors.ReportError(kErrorTempFolder, m_tempDir), false;
  CpdfsealerApp& app = CpdfsealerApp::Instance();
  bool all = true;
  for (const char* const* name = names; name && *name; ++name) {
    const int id = app.OpenDocument(Join(m_inputDir, *name).c_str(), m_password.c_str(), 0);
    CPDFDoc* doc = id ? app.FindDocument(id) : nullptr;
    if (!doc) {
      errors.ReportError(kErrorDocument, *name);
      all = false;
      if (id) static_cast<void>(app.CloseDocument(id));
      continue;
    }
    doc->SetTempFilePool(app.TempFilePool());
    doc->SetTempDir(m_tempDir.c_str());
    doc->SetPlaceholderFile(m_hexFileName.c_str());
    doc->SetSignerName(app.tokenName.c_str());
    for (int i = 0; i < m_variables.GetCount(); ++i) {
      const std::string variable = m_variables.GetNameAt(i), value = m_variables.GetValueAt(i);
      doc->SetProperty(variable.c_str(), value.c_str());
      if (variable == "SIGNERNAME") doc->SetSignerName(value.c_str());
    }
    if (!app.tokenContainer.empty()) doc->SelectSignerByToken(app.tokenContainer);
    if (doc->PrepareSignature(Join(m_tempDir, *name).c_str()) != 0) {
      errors.ReportError(kErrorDocument, *name);
      all = false;
    }
    static_cast<void>(app.CloseDocument(id));
  }
  return all;
}

bool CqemPdfBatchSign::EncodeDocuments(const char* const* names, ErrorHandler& errors) {
  if (m_tempDir.empty()) return errors.ReportError(kErrorTempFolder, ""), false;
  if (m_outputDir.empty()) return errors.ReportError(kErrorOutputFolder, ""), false;
  if (!IsDirectory(m_outputDir)) return errors.ReportError(kErrorOutputFolder, m_outputDir), false;
  if (!IsDirectory(m_tempDir)) return errors.ReportError(kErrorTempFolder, m_tempDir), false;
  bool all = true;
  for (const char* const* name = names; name && *name; ++name) {
    const std::string prepared = Join(m_tempDir, *name);
    if (!Exists(prepared + ".tmp")) {
      errors.ReportError(kErrorPreparedMissing, *name);
      all = false;
    } else if (const int failed = EncodeSignedPdf(m_tempDir, m_hexFileName, prepared, Join(m_outputDir, *name))) {
      errors.ReportError(failed, *name);
      all = false;
    }
  }
  return all;
}

bool CqemPdfBatchSign::EncodeDocument(const char* name) {
  if (!name || m_tempDir.empty() || m_outputDir.empty() || !IsDirectory(m_tempDir) || !IsDirectory(m_outputDir))
    return false;
  const std::string prepared = Join(m_tempDir, name);
  if (!Exists(prepared + ".tmp")) return false;
  return EncodeSignedPdf(m_tempDir, m_hexFileName, prepared, Join(m_outputDir, name)) == 0;
}

std::string CqemPdfBatchSign::CreateHexFile(const char* name) {
  // What a named hex file would hold is not settled: only the unnamed one is written.
  if (name && *name) return {};
  CpdfsealerApp& app = CpdfsealerApp::Instance();
  CPDFDoc doc;
  doc.SetTempFilePool(app.TempFilePool());
  doc.SetTempDir(m_tempDir.c_str());
  const std::string written = doc.WriteContentsFile();
  if (!written.empty()) m_hexFileName = written;
  return written;
}
