/*
 * Splits paths purely as text and locates the signature template and its values. GetTemplateValue
 * asks GetTemplatePath anew on each call, so a template variable changed on the batch signer
 * counts from the next read.
 */
#include "pdf/pdfsealer/sealer_paths.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "pdf/pdfsealer/batch_sign.h"
#include "pdf/pdfsealer/pdfsealer_app.h"
#include "platform/os/profile.h"

namespace qem::pdfsealer {

namespace {

constexpr char kTemplateName[] = "qemSignature.cfg";
constexpr DWORD kTemplateValueLength = 1025;

}  // namespace

// The separator is dropped: "/in/a.pdf" gives "/in", while "/a.pdf" gives an empty text, just as a
// bare "a.pdf" does.
std::string FolderPart(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string PathInModuleFolder(const char* text) {
  if (!text) return {};
  const std::string path = text;
  if (path.find_first_of("/\\") != std::string::npos) return path;
  return CpdfsealerApp::Instance().ModuleFolder() + path;
}

std::string FileNamePart(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string CreateJobTempFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::string pattern = (base / "qemXXXXXX").string();
  // mkdtemp overwrites the six X in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return {};
  return std::string(name.data()) + "/";
}

// Only looks at an existing batch signer and makes none; the variable's text is returned
// unchanged, without the module folder before a bare name.
std::string GetTemplatePath() {
  if (CqemPdfBatchSign* batch = CpdfsealerApp::Instance().BatchSigner()) {
    CqemNamedProps& variables = batch->Variables();
    for (int i = 0; i < variables.GetCount(); ++i)
      if (variables.GetNameAt(i) == "SIG_TEMPLATE_FILE" && !variables.GetValueAt(i).empty())
        return variables.GetValueAt(i);
  }
  return PathInModuleFolder(kTemplateName);
}

std::string GetTemplateValue(const char* section, const char* key, const char* def) {
  // Room for 1025 characters and the NUL; a longer value is cut.
  std::vector<char> value(kTemplateValueLength + 1, '\0');
  const std::string path = GetTemplatePath();
  GetPrivateProfileStringA(section, key, def, value.data(), static_cast<DWORD>(value.size()), path.c_str());
  return value.data();
}

}  // namespace qem::pdfsealer
