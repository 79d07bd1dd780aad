// The class registry's only access to HKEY_CLASSES_ROOT: string values by key path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os/types.h"

namespace platform::automation {

// The string value (the default one for an empty name) of HKCR\<key>; nullopt when the key
// or the value is missing or is not a string.
std::optional<std::string> ReadClassValue(std::string_view key, std::string_view valueName = {});

// Creates HKCR\<key> as needed and sets the string value.
HRESULT WriteClassValue(std::string_view key, std::string_view valueName, std::string_view value);

// Removes HKCR\<key> with its subkeys; S_OK when it did not exist, E_INVALIDARG for "".
HRESULT DeleteClassKey(std::string_view key);

}  // namespace platform::automation
