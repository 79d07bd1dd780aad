// qemregedit [/s] file.reg: merges a registry file into this installation's registry, as
// `regedit /s` does for set-up programs.
//
// No dialogs exist here, so /s changes nothing; a failure is told on standard error unless /s.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/os/registry.h"

int main(int argc, char** argv) {
  bool silent = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "/s" || arg == "-s")
      silent = true;
    else if (file.empty())
      file = arg;
    else
      return 2;
  }
  if (file.empty()) return 2;
  if (platform::RegImportFile(file)) return 0;
  if (!silent) std::fprintf(stderr, "qemregedit: \"%s\" not imported\n", file.c_str());
  return 1;
}
