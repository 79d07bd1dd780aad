// Appends the recording tray's lines; the file is opened for each line, so two processes (or a
// library and an object in one) interleave whole lines.
#include "testing/tray/tray_log.h"

#include <cstdio>
#include <cstdlib>

namespace qem::testing::tray {

void Record(const std::string& line) {
  const char* path = std::getenv("QEM_TRAY_LOG");
  if (!path || !*path) return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
  }
}

std::string Shown(const char* text) { return text ? text : "(null)"; }

}  // namespace qem::testing::tray
