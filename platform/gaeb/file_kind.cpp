// The kind of a GAEB file from its first bytes.
#include "platform/gaeb/file_kind.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::gaeb {

namespace {

// Judges the format of a file from its head alone: XML by its root element, GAEB 2000 by its
// opening tag, GAEB 90 by the fixed columns of its first line. DetectFileKind reads up to this
// many bytes and passes them to DetectFileKindOfBytes, which callers with data in memory use
// directly.
constexpr std::size_t kHeadBytes = 4096;

bool IsGaeb90Record(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.size() < 80) return false;
  const auto type = line.substr(0, 2);
  if (type != "00" && type != "T0") return false;
  // Offsets 74 to 79 are the last six of the 80 columns and must all be digits.
  for (char c : line.substr(74, 6))
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string DetectFileKindOfBytes(std::string_view head) {
  std::string_view text = head;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    // UTF-16 XML: look for the root element's name in either byte order.
    std::string narrow;
    // Dropping the zero bytes turns both 3C 00 and 00 3C into '<', so the byte order does not
    // matter.
    for (char c : text)
      if (c != '\0') narrow.push_back(c);
    return narrow.find("<GAEB") != std::string::npos ? "GAEBDAXML" : "unknown";
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  if (text.starts_with("<")) {
    // The root element: the first '<' that opens neither a declaration nor a comment.
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
      if (text.substr(at).starts_with("<?") || text.substr(at).starts_with("<!")) {
        ++at;
        continue;
      }
      // The fifth character tells GAEB from longer names: "GAEB>" passes, "GAEBI" does not.
      const auto name = text.substr(at + 1, 5);
      return name.starts_with("GAEB") && (name.size() < 5 || !std::isalnum(static_cast<unsigned char>(name[4])))
                 ? "GAEBDAXML"
                 : "unknown";
    }
    return "unknown";
  }
  if (text.starts_with("#begin[GAEB]")) return "GAEB2000";
  // Taken from head, not text, because trimming leading blanks would shift the fixed columns.
  const auto eol = head.find('\n');
  if (IsGaeb90Record(head.substr(0, eol))) return "GAEB90";
  return "unknown";
}

std::string DetectFileKind(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "unknown";
  std::string head(kHeadBytes, '\0');
  ssize_t n;
  do {
    n = ::read(fd, head.data(), head.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return "unknown";
  // Cut to the bytes read, so the zero filling is not judged as content.
  head.resize(static_cast<std::size_t>(n));
  return DetectFileKindOfBytes(head);
}

}  // namespace platform::gaeb
