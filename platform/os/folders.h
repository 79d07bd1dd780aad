// The folders the platform lays its state in: installation, root, Windows folder, user config.
//
// Every folder is returned with a trailing '/'. Tests redirect them with QEM_ROOT and
// XDG_CONFIG_HOME; values are read on each call, so a test may change them as it goes.
#pragma once

#include <string>

#include "platform/os/export.h"

namespace platform {

// The staged installation: the folder holding the platform library itself.
QEM_PLATFORM_API std::string InstallDir();

// $QEM_ROOT when set, else the installation folder. Holds registry/ and windows/.
QEM_PLATFORM_API std::string RootDir();

// The stand-in for the Windows folder, $QEM_ROOT/windows/ (holds Fonts/ and bare-named .ini files).
QEM_PLATFORM_API std::string WindowsDir();

// The user's configuration folder: $XDG_CONFIG_HOME/quillbox/, else ~/.config/quillbox/.
QEM_PLATFORM_API std::string UserConfigDir();

// Per-user runtime folder for sockets and session objects: $XDG_RUNTIME_DIR/quillbox/,
// else /tmp/quillbox-<uid>/. Created (mode 0700) on first use.
QEM_PLATFORM_API std::string RuntimeDir();

// Creates the folder and its parents; true when it exists afterwards.
QEM_PLATFORM_API bool MakeDirectories(const std::string& path, unsigned mode = 0755);

}  // namespace platform
