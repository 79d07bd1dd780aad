// Registry key names of the class registry: "CLSID\{...}" and ProgID checks.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/types.h"

namespace platform::automation {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidText(const GUID& guid);
// "CLSID\{...}" under HKEY_CLASSES_ROOT.
std::string ClassKey(const CLSID& clsid);
// A ProgID names one key directly under HKCR: not empty, no '\', at most 255 characters.
bool IsValidProgId(std::string_view progId);

}  // namespace platform::automation
