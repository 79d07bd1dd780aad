// Language modules by code, with the German one as the fallback every installation has.
#include "platform/suite/lang/language_module.h"

#include "platform/os/ascii_case.h"
#include "platform/os/library.h"
#include "platform/suite/lang/load_string.h"

namespace platform {

LanguageModule::LanguageModule(const std::string& folder, std::string code, const std::string& name) {
  // The modules' names are lower case, as a code from the options need not be.
  code = platform::LowerAsciiText(code);
  for (const std::string& each : {code, std::string("deu")}) {
    if (each.size() != 3) continue;
    m_module = LoadLibraryExA((folder + each + name + ".so").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (m_module) break;
  }
}

LanguageModule::~LanguageModule() {
  if (m_module) FreeLibrary(m_module);
}

std::string LanguageModule::Text(UINT id) const {
  if (!m_module) return {};
  char text[2048];
  const int n = LoadStringA(m_module, id, text, sizeof text);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

std::string LibraryFolderOf(const void* address) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCSTR>(address), &self))
    return {};
  char path[1024];
  const DWORD n = GetModuleFileNameA(self, path, sizeof path);
  const std::string file(path, n < sizeof path ? n : 0);
  const std::size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace platform
