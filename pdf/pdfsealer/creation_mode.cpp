// The creation mode the module proposes for a document: fill an empty field, else (with the
// template's text search) fill a field made at the found text, else the template's choice of a
// visible or invisible signature, asked of the user when the template does not say.
#include "pdf/pdfsealer/creation_mode.h"

#include "core/config/options_client.h"
#include "pdf/pdfsealer/extract_api.h"
#include "pdf/pdfsealer/kit_binding.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/pdfsealer/sealer_paths.h"
#include "platform/suite/lang/language_module.h"
#include "platform/ui/qt/message_box.h"

namespace {

constexpr DWORD kOptionLanguage = 2;

// The question in the language the kernel's settings name, from the viewer's language modules
// that lie beside this module; the built-in German when none holds it.
std::string VisibleQuestion() {
  CqemOptionsClient options;
  CqemString code;
  std::string language;
  if (CqemSucceeded(options.GetString(kOptionLanguage, code)) && code.GetData())
    language.assign(reinterpret_cast<const char*>(code.GetData()), code.GetLength());
  const platform::LanguageModule texts(
      platform::LibraryFolderOf(reinterpret_cast<const void*>(&VisibleQuestion)), language, "View");
  const std::string text = texts.Text(kPdfTextVisibleQuestion);
  return text.empty() ? std::string(kPdfVisibleQuestion) : text;
}

}  // namespace

std::string ProposeCreationMode(const std::string& inputFile) {
  const CqemSignatureFieldCounts counts = CountSignatureFields(inputFile.c_str());
  if (counts.empty > 0) return kPdfModeFillVisible;
  if (qem::pdfsealer::GetTemplateValue("Auto", "search", "") == "true") {
    const std::string text = qem::pdfsealer::GetTemplateValue("Auto", "Text", "");
    const bool found = !FindTextPositions(inputFile.c_str(), "", text, -1).empty();
    if (found && counts.all == 0) return kPdfModeFillVisible;
  }
  const std::string visible = qem::pdfsealer::GetTemplateValue("Global", "visible", "");
  if (visible == "true") return kPdfModeCreateVisible;
  if (visible == "false") return kPdfModeCreateInvisible;
  const int answer =
      MessageBoxA(nullptr, VisibleQuestion().c_str(), kPdfProductCaption, MB_YESNO | MB_TOPMOST);
  return answer == IDYES ? kPdfModeCreateVisible : kPdfModeCreateInvisible;
}
