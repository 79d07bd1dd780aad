// Library holder on the platform's loader.
#include "tender/signer/lib/util/dynamic_library.h"

namespace tenmark {

// Loads a library at construction and unloads it at destruction, so an address obtained from
// entryPoint must not be used after the holder is gone.
DynamicLibrary::DynamicLibrary(const char* fileName) {
  if (!fileName) return;
  m_handle = LoadLibraryA(fileName);
  m_loadFailed = m_handle == nullptr;
}

DynamicLibrary::~DynamicLibrary() {
  if (m_handle) FreeLibrary(m_handle);
}

FARPROC DynamicLibrary::entryPoint(const char* name) const {
  return m_handle && name ? GetProcAddress(m_handle, name) : nullptr;
}

}  // namespace tenmark
