// What a test needs to know of the sanitizer build. Test bodies are compiled alike for the normal
// and the sanitizer build (the sanitizer build links the normal build's test objects), so a test
// asks the running program which build it is part of, not the compiler.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace qem::testing {

// True in the sanitizer build: its programs carry the sanitizer runtime.
inline bool SanitizedBuild() { return ::dlsym(RTLD_DEFAULT, "__asan_init") != nullptr; }

// The path of the loaded library whose file name begins with `stem` ("libasan.so"), or "".
inline std::string LoadedLibrary(const char* stem) {
  struct Search {
    const char* stem;
    std::string path;
  } search{stem, {}};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* wanted = static_cast<Search*>(data);
        const char* name = info->dlpi_name ? info->dlpi_name : "";
        const char* slash = std::strrchr(name, '/');
        const char* file = slash ? slash + 1 : name;
        if (std::strncmp(file, wanted->stem, std::strlen(wanted->stem)) != 0) return 0;
        wanted->path = name;
        return 1;
      },
      &search);
  return search.path;
}

// A tool the test starts (java, pkcs11-tool, a helper program) that loads an instrumented module:
// in the sanitizer build its process gets the sanitizer runtime first, as the module needs, with
// the C++ runtime where the module's exceptions pass through the tool (the sanitizer intercepts
// them), and the tool's own leaks stay out of the report. Elsewhere the command as it is.
inline std::vector<std::string> WithSanitizerRuntime(std::vector<std::string> command,
                                                     bool withCxxRuntime = false) {
  if (!SanitizedBuild()) return command;
  std::string preload = LoadedLibrary("libasan.so");
  if (withCxxRuntime) preload += ":" + LoadedLibrary("libstdc++.so");
  command.insert(command.begin(), {"env", "LD_PRELOAD=" + preload, "ASAN_OPTIONS=detect_leaks=0"});
  return command;
}

}  // namespace qem::testing
