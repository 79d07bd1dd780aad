// Log lines of the download class, and the masking of credentials in logged header text.
#include "modules/support/download/internal/download_log.h"

#include "core/base/byte_string.h"
#include "core/base/debug_log.h"
#include "core/base/guard.h"
#include "platform/os/ascii_case.h"

#include <cctype>
#include <cstdio>

namespace qem::download {

void Log(std::string_view text, const char* file, int line) {
  try {
    const std::string message(text);
    const char* slash = file;
    for (const char* p = file; *p; ++p)
      if (*p == '/') slash = p + 1;
    CqemString out;
    CqemDebugLog(out, slash, line, message.c_str());
  } catch (...) {
    qem::NoteCaught(__func__);
    // A log line is never worth a failed download.
  }
}

std::string MaskCredentials(std::string_view headers) {
  std::string out;
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find('\n', start);
    end = end == std::string_view::npos ? headers.size() : end + 1;
    std::string_view line = headers.substr(start, end - start);
    const auto colon = line.find(':');
    std::string name(line.substr(0, colon == std::string_view::npos ? 0 : colon));
    name = platform::LowerAsciiText(name);
    if (name == "authorization" || name == "proxy-authorization") {
      out.append(line.substr(0, colon + 1));
      out.append(" ***");
      if (line.ends_with("\r\n"))
        out.append("\r\n");
      else if (line.ends_with("\n"))
        out.append("\n");
    } else {
      out.append(line);
    }
    start = end;
  }
  return out;
}

std::string Hex8(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", value & 0xFFFFFFFFul);
  return text;
}

}  // namespace qem::download
