// Loading in-process servers: each library once, kept for the life of the process.
#pragma once

#include <string>

#include "platform/automation/class_registry.h"

namespace platform::automation {

// DllGetClassObject of the library at path (made absolute from the installation folder, '\'
// read as '/'). CO_E_DLLNOTFOUND when no such file, CO_E_ERRORINDLL when it does not load or
// lacks the export.
HRESULT InprocEntryPoint(const std::string& path, LPFNGETCLASSOBJECT* entry);

}  // namespace platform::automation
