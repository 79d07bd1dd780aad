// COM registrations by ProgID, and the suite's libraries in the system folders.
#pragma once

#include <string>

namespace setupclean {

// Deletes HKLM\SOFTWARE\Classes\<progId>, the class key its CLSID names, and the AppID and
// type-library keys the class names. Nothing when the ProgID key is missing.
void RemoveComRegistration(const std::string& progId);

// The system folders: the layer's system folder (one here; the 32-bit one is the same).
std::string NativeSystemFolder();

}  // namespace setupclean
