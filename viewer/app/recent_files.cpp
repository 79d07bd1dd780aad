// The recent-file list in the registry profile.
#include "viewer/app/recent_files.h"

#include <algorithm>

#include "platform/os/registry.h"

namespace {

// Stores the list as numbered string values under one key of the current user. Add starts from
// what Load returns, reorders it in memory and writes all the slots back, so slot order is the
// list order.
constexpr const char* kRecentKey = "Software\\Quillbox\\Varentek Quillbox Viewer\\Recent File List";

std::string ValueName(std::size_t index) { return "File" + std::to_string(index + 1); }

}  // namespace

std::vector<std::string> CqemRecentFiles::Load() {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < kMaxFiles; ++i) {
    char buffer[4096] = {};
    DWORD size = sizeof buffer;
    // A value that is missing, not a string or too long for the buffer is skipped, and later
    // entries move up in the result.
    if (RegGetValueA(HKEY_CURRENT_USER, kRecentKey, ValueName(i).c_str(), RRF_RT_REG_SZ, nullptr,
                     buffer, &size) != ERROR_SUCCESS)
      continue;
    if (buffer[0]) files.emplace_back(buffer);
  }
  return files;
}

bool CqemRecentFiles::Add(const std::string& path) {
  const std::vector<std::string> before = Load();
  std::vector<std::string> files = before;
  // Erasing before inserting keeps a path from appearing twice. With A, B, C, D stored, adding C
  // gives C, A, B, D; adding E gives E, A, B, C after the cut. The comparison is exact, so case
  // matters.
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  files.insert(files.begin(), path);
  if (files.size() > kMaxFiles) files.resize(kMaxFiles);
  // Each value written rewrites the profile file: the list of the file opened last stays as it is.
  if (files == before) return true;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kRecentKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  bool written = true;
  for (std::size_t i = 0; i < kMaxFiles && written; ++i) {
    // Slots past the end of the list are overwritten with empty text, which Load skips. With two
    // files, "File3" and "File4" become empty and no stale entry survives there.
    const std::string value = i < files.size() ? files[i] : std::string();
    written = RegSetValueExA(key, ValueName(i).c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  }
  static_cast<void>(RegCloseKey(key));
  return written;
}
