// Paths of the signing module: folder parts, the job's own temporary folder, the template.
#pragma once

#include <string>

namespace qem::pdfsealer {

// The text before the last '/' or '\'; empty when there is neither.
std::string FolderPart(const std::string& path);
// The text after the last '/' or '\' (the whole path when there is neither).
std::string FileNamePart(const std::string& path);
// A path text as the module takes it: null gives an empty text, a text with '/' or '\\' stays as it
// is, a bare file name lies in the module's own folder.
std::string PathInModuleFolder(const char* text);
// A new private folder "qem" + six random characters under the system's temporary folder
// (mkdtemp, mode 0700), with a trailing '/'; empty when it cannot be made.
std::string CreateJobTempFolder();
// SIG_TEMPLATE_FILE of the batch signer when it has a non-empty one, else the module folder's
// "qemSignature.cfg".
std::string GetTemplatePath();
// The template's private-profile value (sections and keys in any case); def when missing.
std::string GetTemplateValue(const char* section, const char* key, const char* def);

}  // namespace qem::pdfsealer
