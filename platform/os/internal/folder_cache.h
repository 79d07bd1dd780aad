// The platform folders, asked again only when the environment variables they follow change.
#pragma once

#include <string>

namespace platform::internal {

enum class Folder { Root, Windows, UserConfig };

// platform::RootDir(), WindowsDir() or UserConfigDir(). Those look up the installation folder
// (dladdr, realpath) on every call, which would cost more than a registry or profile read;
// this keeps each answer per thread while QEM_ROOT, XDG_CONFIG_HOME and HOME stay as they were.
// A copy, since a caller may be a destructor that runs after the thread's cache has ended; then
// the folder is looked up again.
std::string CachedFolder(Folder which);

}  // namespace platform::internal
