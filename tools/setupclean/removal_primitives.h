// Removal primitives: files, registry keys, shared folders, started programs with a time limit,
// and the guard that keeps tree removal off the system's and the users' own folders.
#pragma once

#include <optional>
#include <string>

#include "platform/os/types.h"
#include "tools/setupclean/setupclean_ids.h"

namespace setupclean {

// Empty, "/", a system folder (/usr, /etc, /var/lib, ...), the layer's own folders (root,
// program files, common application data, Windows folder), the profiles folder, any user's home
// or the caller's $HOME: never removed as a tree. Compared as canonical paths.
bool IsProtectedPath(const std::string& path);

// The folder may be removed as an installation: not protected, and either it is expectedRoot
// itself (canonical paths) or it holds kInstallationMarker.
bool IsInstallationFolder(const std::string& path, const std::string& expectedRoot);

// 1 when the file is gone (also when it was missing), else 0. A file in use is deleted here
// all the same (Linux unlinks open files), so no side name is needed.
DWORD DeleteFileOrSchedule(const std::string& path);
// 1 when the file exists and can be read.
DWORD CanOpenFile(const std::string& path);
// CopyFile; 0 for an empty path or a failed copy.
DWORD CopyFileTo(const std::string& source, const std::string& target, bool failIfExists);
// The access of shared configuration: root-owned, 0755 for a folder, 0644 for a file. Users
// get no write access (qemSOL.ini holds a proxy password).
void GrantFullAccess(const std::string& path);
// Deletes root\base\relative\name with everything below it; failures ignored.
void DeleteRegistryKey(HKEY root, const std::string& base, const std::string& relative,
                       const std::string& name);
// The "Common AppData" shell-folder value, else the layer's common application-data folder.
bool GetCommonAppDataFolder(std::string& folder);

// Starts the command line (Windows' quoting, no shell) and waits for it, polling every
// kPollIntervalMs; a program still running at the limit is killed. The exit code, or none
// when it did not start or was killed.
std::optional<DWORD> RunCommandAndWait(const std::string& commandLine, DWORD limitMs = kRunLimitMs);

// The run-and-wait family. Windows' names map to ours: "x.exe" to the program x, "x.dll" to
// the library x.so, regsvr32 to the layer's registration helper qemregsvr and regedt32's
// import to the registry's own import.
void RunServiceSetup(const std::string& programPath);
void RunAndWait(const std::string& programPath);
void RegisterServerAndWait(const std::string& programPath);
void ImportRegFile(const std::string& systemFolder, const std::string& regFile);
void RegisterDll(const std::string& systemFolder, const std::string& dllPath);
// As RegisterDll with "/u" (unregistration), waiting within the limit.
void UnregisterDllAndWait(const std::string& dllPath);

// The command line of the registration helper for a library (a Windows name maps to ours).
std::string RegistrationCommand(const std::string& dllPath, bool unregister);
// Our path of a program or library named the Windows way ("P/qemCFGo.exe" -> "P/qemCFGo").
std::string OurProgram(const std::string& windowsPath);
std::string OurLibrary(const std::string& windowsPath);

}  // namespace setupclean
