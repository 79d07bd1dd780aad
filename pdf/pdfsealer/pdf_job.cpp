// CqemPdfJob: the data a host sets and reads on a module job.
#include "pdf/pdfsealer/pdf_job.h"


#include <filesystem>
#include <system_error>

#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/pdfsealer/variant_text.h"

namespace {

namespace fs = std::filesystem;

// The job's text fields by their variable names.
std::string* TextField(CqemPdfJob& job, const std::string& name) {
  if (name == "SIG_CREATION_MODE") return &job.creationMode;
  if (name == "INPUTPATH") return &job.inputFolder;
  if (name == "TEMPPATH") return &job.tempFolder;
  if (name == "OUTPUTPATH") return &job.outputFolder;
  if (name == "INPUTFILENAME") return &job.inputFileName;
  if (name == "INPUTFILEHASH") return &job.inputFileHash;
  if (name == "SIGNERCERTIFICATE") return &job.signerCertificate;
  if (name == "SUBFILTER") return &job.subFilter;
  return nullptr;
}

LONG* NumberField(CqemPdfJob& job, const std::string& name) {
  if (name == "PAGE") return &job.page;
  if (name == "LEFT") return &job.left;
  if (name == "TOP") return &job.top;
  if (name == "WIDTH") return &job.width;
  if (name == "HEIGHT") return &job.height;
  return nullptr;
}

bool IsNonNullText(const VARIANT& value) { return value.vt == VT_BSTR && value.bstrVal != nullptr; }

}  // namespace

CqemPdfJob::~CqemPdfJob() { DeleteOwnTempFolder(); }

void CqemPdfJob::DeleteOwnTempFolder() noexcept {
  if (!ownTempFolder || tempFolder.empty()) return;
  std::error_code ignored;
  for (const std::string& file : ownFiles) fs::remove(file, ignored);
  ownFiles.clear();
  // Only an emptied folder goes: what others put there is not the module's to delete.
  fs::path folder(tempFolder);
  if (!folder.has_filename()) folder = folder.parent_path();
  fs::remove(folder, ignored);
  ownTempFolder = false;
}

DWORD CqemPdfJob::SetNamed(const std::string& name, const VARIANT& value) {
  if (std::string* field = TextField(*this, name)) {
    // A BSTR sets the text; a null BSTR (or a value of another type) empties it.
    *field = IsNonNullText(value) ? qem::pdfsealer::VariantText(value) : std::string();
    return QEM_S_OK;
  }
  if (LONG* number = NumberField(*this, name)) {
    *number = value.lVal;  // the 32-bit payload as it stands
    return QEM_S_OK;
  }
  return QEM_E_INVALID_PARAMETER;
}

DWORD CqemPdfJob::SetNumeric(DWORD id, const VARIANT& value) {
  switch (id) {
    case QEMJOB_NP_PREPAREJOB:
      if (!qem::FindModuleJob<CqemPdfJob>(value.lVal)) return QEM_E_BAD_HANDLE;
      prepareJob = value.lVal;
      return QEM_S_OK;
    case QEMJOB_NP_WNDPARENT:
      ownerWindow = static_cast<DWORD>(value.lVal);
      return QEM_S_OK;
    case QEMJOB_NP_INPUTFILENAME:
      if (IsNonNullText(value)) inputFileName = qem::pdfsealer::VariantText(value);
      return QEM_S_OK;
    case QEMJOB_NP_DATADIGEST:  // the input file's hash
      if (IsNonNullText(value)) inputFileHash = qem::pdfsealer::VariantText(value);
      return QEM_S_OK;
    default:
      return QEM_E_NOT_SUPPORTED;
  }
}

DWORD CqemPdfJob::GetNumeric(DWORD id, VARIANT* value) const {
  const std::string* field = nullptr;
  const bool signature = jobType == QEMJOB_JOB_PDFSIGNATURE;
  if (id == QEMJOB_NP_OUTPUTFILENAME) field = &outputFile;
  else if (id == kPdfReservedResultItem) field = &reservedResult;
  else if (signature && id == QEMJOB_NP_TOKEN_CONTAINER) field = &tokenContainer;
  else if (signature && id == QEMJOB_NP_TOKEN_CERTIFICATE) field = &signerCertificate;
  if (!field) return QEM_E_INVALID_PARAMETER;
  if (field->empty()) return 0;
  if (!value) return QEM_S_OK;
  return qem::pdfsealer::AnswerText(*field, value);
}
