// Loading in-process servers: each library once, kept for the life of the process.
#pragma once

#include <string>

#include "platform/automation/class_registry.h"

namespace platform::automation {

// DllGetClassObject of the library at path, found and named as LoadLibraryA does.
// CO_E_DLLNOTFOUND when there is no such library (or a dependency of it is missing),
// CO_E_ERRORINDLL when it is no library of this machine or lacks the export.
HRESULT InprocEntryPoint(const std::string& path, LPFNGETCLASSOBJECT* entry);

}  // namespace platform::automation
