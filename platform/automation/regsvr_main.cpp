// qemregsvr [/u] [/s] library: registers or unregisters one COM library, as regsvr32 does.
//
// No dialogs exist here, so /s changes nothing; a failure is told on standard error unless /s.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/automation/dll_registration.h"

int main(int argc, char** argv) {
  bool unregister = false;
  bool silent = false;
  std::string library;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "/u" || arg == "-u")
      unregister = true;
    else if (arg == "/s" || arg == "-s")
      silent = true;
    else if (library.empty())
      library = arg;
    else
      return platform::kRegsvrBadArguments;
  }
  const HRESULT hr = platform::CallDllRegistration(library, unregister);
  const int code = platform::RegsvrExitCode(hr);
  if (code != platform::kRegsvrOk && !silent)
    std::fprintf(stderr, "qemregsvr: %s of \"%s\" failed: 0x%08x\n",
                 unregister ? "DllUnregisterServer" : "DllRegisterServer", library.c_str(),
                 static_cast<unsigned>(hr));
  return code;
}
