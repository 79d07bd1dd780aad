// The machine hive's installation-relative paths.
#include "platform/os/internal/install_relative.h"

namespace platform::internal {
namespace {

// Characters that may stand before a path in a value: its start, a quote, a separator of a
// command line or list, a NUL between the strings of a multi-string.
bool StartsAName(std::string_view text, std::size_t at) {
  if (at == 0) return true;
  const char before = text[at - 1];
  return before == '"' || before == '\'' || before == ' ' || before == '\0' || before == ';' ||
         before == ',' || before == '=' || before == '\t';
}

// After the folder: a path below it, or its end.
bool EndsTheFolder(std::string_view text, std::size_t at) {
  return at == text.size() || text[at] == '/' || text[at] == '\\' || text[at] == '\0' ||
         text[at] == '"' || text[at] == ' ' || text[at] == ';';
}

std::string Replaced(std::string_view text, std::string_view from, std::string_view to,
                     bool checkBounds) {
  std::string out;
  if (from.empty()) return std::string(text);
  std::size_t done = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, at + 1)) {
    if (at < done) continue;
    if (checkBounds && !(StartsAName(text, at) && EndsTheFolder(text, at + from.size()))) continue;
    out.append(text.substr(done, at - done));
    out.append(to);
    done = at + from.size();
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace

std::string ToInstallRelative(std::string_view text, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.size() <= 1) return std::string(text);  // "/" names every path
  return Replaced(text, folder, kInstallFolderToken, true);
}

std::string FromInstallRelative(std::string_view text, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return Replaced(text, kInstallFolderToken, folder, false);
}

}  // namespace platform::internal
