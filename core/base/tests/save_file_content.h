// What the SaveFile kill test's writer saves, and the check that a file holds one whole save.
#pragma once

#include <string>
#include <string_view>

namespace qem::testing {

constexpr std::size_t kSaveFileFiller = 256 * 1024;  // large enough that kills land mid-write

// "QEMSAVE <round>\n", a filler of one letter, "END\n".
inline std::string SaveFileContent(unsigned round) {
  return "QEMSAVE " + std::to_string(round) + "\n" +
         std::string(kSaveFileFiller, char('a' + round % 26)) + "END\n";
}

// Whether text is exactly one round's content: never empty, never cut, never mixed.
inline bool IsWholeSave(std::string_view text) {
  const auto newline = text.find('\n');
  if (text.rfind("QEMSAVE ", 0) != 0 || newline == std::string_view::npos) return false;
  unsigned round = 0;
  for (const char c : text.substr(8, newline - 8)) {
    if (c < '0' || c > '9') return false;
    round = round * 10 + unsigned(c - '0');
  }
  return text == SaveFileContent(round);
}

}  // namespace qem::testing
