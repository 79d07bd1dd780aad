// Loading the crypto service through the dynamic loader directly, until the platform's
// LoadLibraryA, GetProcAddress and FreeLibrary are on main; then these three become calls of
// those (with the name "qemSEMc.dll" mapped by platform::ModuleFile).
#include "core/crypto/internal/service_library.h"

#include <dlfcn.h>

#include "platform/os/folders.h"

namespace qem::crypto {

std::string DefaultServiceFile() { return platform::InstallDir() + "qemSEMc.so"; }

void* LoadServiceLibrary(const std::string& path) noexcept { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* ServiceEntry(void* library, const char* name) noexcept { return library ? dlsym(library, name) : nullptr; }

bool FreeServiceLibrary(void* library) noexcept { return !library || dlclose(library) == 0; }

}  // namespace qem::crypto
