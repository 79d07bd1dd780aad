// The support tool's two ways of handing on its report: the report file that "Speichern" writes,
// and the support page of "Online-Support", whose form posts the report to the maker's support.
#pragma once

#include <string>

namespace diagkit {

// The edition's support settings: values of HKLM\SOFTWARE\Quillbox\DiagKit (the form target
// only when it is an https address), else the edition's defaults.
struct SupportSettings {
  std::string formTarget;
  std::string hotline;
  std::string mail;
  static SupportSettings forEdition(bool morvaneEdition);
};

// The report into path, replacing what the file held; false when it cannot be written (then the
// file is as it was).
bool saveReport(const std::string& path, const std::string& report);

// The page, lines ended by a line feed, the report in the hidden field escaped for an attribute.
std::string supportPage(const std::string& report, const SupportSettings& settings);

// How long the opening of the page waits for the desktop's handler to say it failed.
inline constexpr unsigned kHandlerWaitMs = 3000;

// Writes support.html into a folder of its own made anew (0700) in the temporary folder and
// opens it with the desktop's handler; the page's path, "" when it could not be written.
// handlerAnswer, when given, learns platform::OpenWithDesktopHandler's answer (0: opened or
// opening; -1 also when the page was not written).
std::string openSupportPage(const std::string& report, const SupportSettings& settings,
                            int* handlerAnswer = nullptr);

// What the user is told when no browser showed the page: that none could be started and why,
// the page's address to open in a browser, and the hotline and mail address; empty for
// handlerAnswer 0 with a page.
std::string browserFailureText(const std::string& page, int handlerAnswer,
                               const SupportSettings& settings);

}  // namespace diagkit
