// The folders the platform lays its state in: installation, root, Windows folder, user config.
//
// Every folder is returned with a trailing '/'. Tests redirect them with QEM_ROOT and
// XDG_CONFIG_HOME; values are read on each call, so a test may change them as it goes.
#pragma once

#include <sys/un.h>

#include <string>

#include "platform/os/export.h"
#include "platform/os/unique_fd.h"

namespace platform {

// The staged installation: the folder holding the platform library itself.
QEM_PLATFORM_API std::string InstallDir();

// $QEM_ROOT when set, else the installation folder. Holds registry/ and windows/.
QEM_PLATFORM_API std::string RootDir();

// The machine's XDG autostart folder: $QEM_ROOT/xdg/autostart/ when QEM_ROOT is set, else
// /etc/xdg/autostart/. The set-up writes "<kStarterAutostartName>.desktop" there, which starts the
// component starter (qemSEMr -a) at every log-on.
QEM_PLATFORM_API std::string MachineAutostartFolder();
inline constexpr const char* kStarterAutostartName = "Varentek_SEMr";

// The stand-in for the Windows folder, $QEM_ROOT/windows/ (holds Fonts/ and bare-named .ini files).
QEM_PLATFORM_API std::string WindowsDir();

// The user's configuration folder: $XDG_CONFIG_HOME/quillbox/, else ~/.config/quillbox/.
QEM_PLATFORM_API std::string UserConfigDir();

// The exit code of every program that meets a runtime folder, file or socket it cannot trust:
// ERROR_ACCESS_DENIED.
inline constexpr int kRuntimeRefusedExitCode = 5;

// Refusals of the runtime folder and of what lies in it say one line on standard error (a
// started server's log) and end the program with kRuntimeRefusedExitCode: a program never runs
// on beside a session file it could not use. Tests of the layer itself turn the ending off, and
// a program that is not the suite's (no version record: another vendor's program that loads the
// connector or the PKCS#11 module) is never ended: the refusing call then answers its failure
// (ERROR_ACCESS_DENIED, errno EACCES). A call here chooses for the process either way.
QEM_PLATFORM_API void SetRuntimeRefusalEndsProcess(bool ends);

// Refuses path, a file or socket of the runtime folder: "quillbox: <path> <why>: refused".
QEM_PLATFORM_API void RefuseRuntimeFile(const std::string& path, const std::string& why);

// Per-user runtime folder for sockets and session objects: $XDG_RUNTIME_DIR/quillbox/,
// else /tmp/quillbox-<uid>/. Created (mode 0700) on first use. A folder there that is not this
// user's own with mode 0700 (made beforehand by another user, say) is refused: the answer is
// empty, with ERROR_ACCESS_DENIED and one line on standard error naming the folder and the fault.
// The first use of a folder in a process also looks at what it holds: an entry of another
// user or a link is refused the same way, before the program uses any of it; a process that
// goes on after the refusal gets the empty answer on every call until that entry has gone.
QEM_PLATFORM_API std::string RuntimeDir();

// What is wrong with dir (with its trailing '/') as a runtime folder, empty when nothing is.
QEM_PLATFORM_API std::string RuntimeDirProblem(const std::string& dir);

// Opens RuntimeDir()/name (open(2) flags; created mode 0600 with O_CREAT; links not followed)
// and keeps it only when it is a plain file of this user: another user's file planted there is
// never used. The descriptor, or -1 with errno (EACCES for a refused folder or file).
QEM_PLATFORM_API int OpenRuntimeFile(const std::string& name, int flags);

// The address of the socket at path, a file of the runtime folder. A path longer than sun_path
// holds (a deep XDG_RUNTIME_DIR) is reached through a descriptor of its folder,
// /proc/self/fd/<n>/<name>: *folder gets that descriptor, to close once the address was used
// (-1 when none was needed). false, with the folder refused by a line naming the limit, when
// neither fits.
QEM_PLATFORM_API bool RuntimeSocketAddress(const std::string& path, sockaddr_un& address,
                                           int* folder);
// The same, the folder's descriptor owned by folder.
inline bool RuntimeSocketAddress(const std::string& path, sockaddr_un& address, UniqueFd& folder) {
  int fd = -1;
  const bool filled = RuntimeSocketAddress(path, address, &fd);
  folder.Reset(fd);
  return filled;
}

// Creates the folder and its parents; true when it exists afterwards.
QEM_PLATFORM_API bool MakeDirectories(const std::string& path, unsigned mode = 0755);

}  // namespace platform
