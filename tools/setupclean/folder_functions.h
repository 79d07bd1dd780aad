// Folder, file and program-start functions the cleaners share.
//
// Paths are UTF-8 with '/' or '\'. Trees are removed through RemoveTreeGuarded (never a link
// followed, never a protected folder); restart-time deletions do not exist here, so the
// Schedule functions change nothing and answer false.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace setupclean {

// Removes the file or folder tree; true when it is gone. Refuses protected paths
// (IsProtectedPath) and never follows a link. With an owner, only that user's entries go.
bool DeleteTreeSilently(std::string path, std::optional<unsigned> owner = std::nullopt);
bool ScheduleTreeDeletion(std::string folder);
bool ScheduleFileDeletion(std::string path);

// Full paths of the entries of folder matching pattern ('*' and '?'), files (not folders,
// links to folders included as links) or subfolders (real folders only; never "." and "..").
std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern);
std::vector<std::string> ListSubfolders(const std::string& folder, const std::string& pattern);
// True for a folder (not a link) without entries.
bool IsFolderEmpty(std::string path);

// Start the suite's COM server program with "/RegServer" or "/UnregServer" and wait for it,
// up to the run limit (its files must not go while it still runs). Nothing for an empty path.
void StartRegisterServer(std::string programPath);
void StartUnregisterServer(std::string programPath);

// The common application-data folder (no trailing '/'), or empty.
std::string GetCommonAppDataPath();
// The running program's path and its folder (without trailing '/').
std::string GetProgramFilePath();
std::string GetProgramFolderPath();
// The user profile folders (real folders below the profiles folder), or none.
std::vector<std::string> ListProfileFolders();

// The tool's folders with a trailing '/', for paths formed by appending names.
std::string WithSlash(std::string folder);

}  // namespace setupclean
