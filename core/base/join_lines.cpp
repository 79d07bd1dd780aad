// Multi-line display texts put on one line for list views.
#include "core/base/join_lines.h"

#include <algorithm>
#include <string>
#include <string_view>

std::string CqemJoinedLines(std::string_view text, bool skipBlankLines) {
  std::string out;
  for (std::size_t pos = 0;;) {
    const std::size_t end = text.find("\r\n", pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (skipBlankLines && line.empty() && pos > 0) {
      // nothing: a blank line separates no further
    } else if (pos > 0) {
      if (!out.empty() && out.back() == ':') {
        // A label's value on its own indented line stays beside the label.
        out += ' ';
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
      } else {
        out += ", ";
      }
    }
    out += line;
    if (end == std::string_view::npos) break;
    pos = end + 2;
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, ", ") == 0) out.resize(out.size() - 2);
  return out;
}

void CqemJoinLines(CqemString& text) {
  const std::string joined = CqemJoinedLines(
      std::string_view(reinterpret_cast<const char*>(text.GetData()), text.GetLength()));
  (void)text.SetBytes(joined.data(), static_cast<DWORD>(joined.size()));
}
