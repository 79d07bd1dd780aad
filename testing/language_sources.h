// The texts of a language module's source file, as the tests compare a road's words with the
// modules' (number TAB text; '#' lines and blank lines skipped; the escapes \n, \r, \t and \\).
#pragma once

#include <map>
#include <sstream>
#include <string>

#include "platform/os/types.h"
#include "testing/files.h"

namespace qem::testing {

inline std::map<DWORD, std::string> LanguageSourceTexts(const std::string& path) {
  std::map<DWORD, std::string> texts;
  std::istringstream lines(ReadWholeFile(path));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    std::string text;
    for (std::size_t i = tab + 1; i < line.size(); ++i) {
      if (line[i] != '\\' || i + 1 == line.size()) {
        text += line[i];
        continue;
      }
      const char escaped = line[++i];
      text += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
    }
    texts[static_cast<DWORD>(std::stoul(line.substr(0, tab), nullptr, 0))] = text;
  }
  return texts;
}

}  // namespace qem::testing
