// Folder, file and program-start functions of the cleaners.
#include "tools/setupclean/folder_functions.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/os/library.h"
#include "platform/os/path.h"
#include "platform/os/tree_removal.h"
#include "tools/setupclean/removal_primitives.h"
#include "tools/setupclean/tool_output.h"

namespace setupclean {
namespace {

namespace fs = std::filesystem;

// Lists, tests and removes files and folders for the cleaners, and starts the suite's server
// programs. Listing and removal look at an entry's own type with symlink_status, so a link to a
// folder is never taken for a folder. Deletions pass through DeleteTreeSilently, which asks
// IsProtectedPath before it touches the disk. Lookups that fail give an empty string or list,
// which the callers can test for.
bool Matches(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  // A '*' first tries to stand for nothing, then takes one more character and tries again. With
  // "a*c" and "abc", 'a' matches, '*' fails on "bc", takes 'b', and the final 'c' matches. Letter
  // case counts.
  if (*pattern == '*') return Matches(pattern + 1, text) || (*text && Matches(pattern, text + 1));
  if (*text && (*pattern == '?' || *pattern == *text)) return Matches(pattern + 1, text + 1);
  return false;
}

std::vector<std::string> List(const std::string& folder, const std::string& pattern, bool folders) {
  std::vector<std::string> found;
  if (folder.empty()) return found;
  const std::string native = platform::NormalizeSeparators(folder);
  std::error_code error;
  // A folder that is missing or cannot be read ends the loop through the error code, without an
  // exception; entries found up to then are kept.
  for (fs::directory_iterator it(native, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!Matches(pattern.c_str(), name.c_str())) continue;
    std::error_code ignored;
    const bool isFolder = fs::is_directory(it->symlink_status(ignored));
    if (isFolder == folders) found.push_back(WithSlash(native) + name);
  }
  // Directory order is unspecified, so sorting makes runs repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = "";
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))
             ? std::string(path)
             : std::string();
}

}  // namespace

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

bool DeleteTreeSilently(std::string path, std::optional<unsigned> owner) {
  if (IsProtectedPath(path)) {
    Trace("Refused to remove: " + path);
    return false;
  }
  std::error_code error;
  // A link whose target is missing still exists here and is removed. False also means that there
  // was nothing at the path.
  if (!fs::exists(fs::symlink_status(platform::NormalizeSeparators(path), error))) return false;
  return platform::RemoveTreeNoFollow(path, owner);
}

bool ScheduleTreeDeletion(std::string folder) {
  Trace("No deletion at the next restart here: " + folder);
  return false;
}

bool ScheduleFileDeletion(std::string path) {
  Trace("No deletion at the next restart here: " + path);
  return false;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) {
  return List(folder, pattern, false);
}

std::vector<std::string> ListSubfolders(const std::string& folder, const std::string& pattern) {
  return List(folder, pattern, true);
}

// A folder that cannot be read counts as not empty, so a caller that deletes empty folders leaves
// it alone.
bool IsFolderEmpty(std::string path) {
  std::error_code error;
  const fs::path native(platform::NormalizeSeparators(path));
  return fs::is_directory(fs::symlink_status(native, error)) && fs::is_empty(native, error) &&
         !error;
}

void StartRegisterServer(std::string programPath) {
  // The quotes keep a path with spaces, such as one below "Varentek Middleware Version 3",
  // together as one argument.
  if (!programPath.empty()) RunCommandAndWait("\"" + OurProgram(programPath) + "\" /RegServer");
}

void StartUnregisterServer(std::string programPath) {
  if (!programPath.empty()) RunCommandAndWait("\"" + OurProgram(programPath) + "\" /UnregServer");
}

std::string GetCommonAppDataPath() { return ShellFolder(CSIDL_COMMON_APPDATA); }

std::string GetProgramFilePath() {
  char path[MAX_PATH] = "";
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A length equal to the buffer size means the path was cut off, so the answer is empty rather
  // than a wrong path.
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

std::string GetProgramFolderPath() {
  const std::string file = GetProgramFilePath();
  const auto cut = file.find_last_of("/\\");
  return cut == std::string::npos ? file : file.substr(0, cut);
}

std::vector<std::string> ListProfileFolders() {
  const std::string profiles = ShellFolder(CSIDL_PROFILES);
  return profiles.empty() ? std::vector<std::string>() : ListSubfolders(profiles, "*");
}

}  // namespace setupclean
