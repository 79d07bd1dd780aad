// Loading the crypto service library; internal to core/crypto.
#pragma once

#include <string>

namespace qem::crypto {

// Where the process-wide binding looks: the installation folder's qemSEMc (the Windows name
// qemSEMc.dll mapped to ours).
std::string DefaultServiceFile();
// The library at path, with its own symbols bound first; null when it cannot be loaded.
void* LoadServiceLibrary(const std::string& path) noexcept;
// An export of that library, null when missing.
void* ServiceEntry(void* library, const char* name) noexcept;
// True when the system released it.
bool FreeServiceLibrary(void* library) noexcept;

}  // namespace qem::crypto
