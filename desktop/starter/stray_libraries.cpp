// Finding and noting stray library copies.
#include "desktop/starter/stray_libraries.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/base/byte_string.h"
#include "core/base/debug_log.h"
#include "desktop/starter/product_folder.h"
#include "platform/os/library.h"
#include "platform/os/path.h"

namespace qem::starter {

namespace {

constexpr const char* kSystemFolders[] = {"/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/",
                                          "/usr/local/lib/"};

bool InSystemFolder(const std::string& path) {
  for (const char* folder : kSystemFolders)
    if (path.rfind(folder, 0) == 0) return true;
  return false;
}

}  // namespace

std::vector<std::string> StrayLibraryNames() {
  std::vector<std::string> names{"libpcsclite.so.1"};
  for (const char* name : {"SPECHY.dll", "ChyCTApiSp.dll", "CT32.dll", "scardspen.dll",
                           "spr532.dll", "CTPCSC32.dll", "ctrsct32.dll"})
    names.push_back(platform::ModuleFile(name));
  names.push_back("libc.so.6");
  return names;
}

std::vector<std::string> NoteStrayLibraries(const std::string& ownFolder) {
  std::vector<std::string> folders{ownFolder};
  if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, ':');)
      if (!part.empty()) folders.push_back(part.back() == '/' ? part : part + "/");
  }
  std::vector<std::string> found;
  for (const auto& name : StrayLibraryNames()) {
    for (const auto& folder : folders) {
      const std::string candidate = platform::CanonicalPath(folder + name);
      if (!FileExists(candidate)) continue;
      if (!InSystemFolder(candidate)) {
        found.push_back(candidate);
        std::string note = "starter: a stray copy of ";
        note.append(name).append(" lies at ").append(candidate);
        CqemString line;
        static_cast<void>(CqemDebugLog(line, __FILE__, __LINE__, note.c_str()));
        // The debug log is off unless a caller turns it on; the session's error log keeps the
        // note for whoever looks after the installation.
        std::fprintf(stderr, "%s\n", note.c_str());
      }
      break;
    }
  }
  return found;
}

}  // namespace qem::starter
