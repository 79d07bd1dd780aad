// Checks of a written report by the real tools: PDFBox Preflight (PDF/A-1b), qpdf --check and
// the poppler utilities.
#pragma once

#include <string>

#include "testing/command.h"

namespace report_test {

// Preflight's verdict on the file; the broken rules are in the output when it fails.
inline qem::testing::CommandResult RunPreflight(const std::string& file) {
  const std::string jars[] = {"preflight", "pdfbox2", "fontbox2", "xmpbox", "commons-logging", "javax.activation",
                              "jaxb-api"};
  std::string classPath;
  for (const std::string& jar : jars) classPath += (classPath.empty() ? "" : ":") + ("/usr/share/java/" + jar + ".jar");
  return qem::testing::RunCommand(
      {"java", "-cp", classPath, "org.apache.pdfbox.preflight.Validator_A1b", file});
}

inline qem::testing::CommandResult Tool(const std::string& tool, const std::string& option, const std::string& file) {
  if (option.empty()) return qem::testing::RunCommand({tool, file});
  return qem::testing::RunCommand({tool, option, file});
}

}  // namespace report_test
