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

// Writes support.html into a folder of its own made anew (0700) in the temporary folder and
// opens it with the desktop's handler; the page's path, "" when it could not be written.
std::string openSupportPage(const std::string& report, const SupportSettings& settings);

}  // namespace diagkit
