// The p11-kit module file through which PKCS#11 applications find the suite's module qemP11:
// what the set-up's copies of the PKCS#11 module and the minidriver into the system folders
// achieve on Windows (-sip11, -siscmd), and their removal (-sup11, -suscmd).
#pragma once

#include <string>

namespace setupclean {

inline constexpr const char* kP11KitModuleFile = "qemP11.module";

// As root the system's registry of modules, /usr/share/p11-kit/modules/ ($QEM_ROOT/p11-kit/
// modules/ under a private root); any other user's own, $XDG_CONFIG_HOME/pkcs11/modules/ when
// XDG_CONFIG_HOME is an absolute path, else ~/.config/pkcs11/modules/, where p11-kit looks
// (p11-kit reads no user configuration for root, and the system folder is root's alone).
std::string P11KitModuleFolder();

// Writes the module file that names modulePath, whole or not at all (a temporary file renamed
// into place). An existing file stays as it is unless replace. Each outcome is said in
// verbose mode; false when nothing was written.
bool WriteP11KitModule(const std::string& modulePath, bool replace);

// Deletes the module file (DeleteFileOrSchedule); true when it is gone, also when it was not
// there.
bool RemoveP11KitModule();

}  // namespace setupclean
