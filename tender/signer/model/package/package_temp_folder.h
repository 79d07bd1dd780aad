// The package's private working folder: a fresh 0700 folder under the system's temporary folder,
// marked with the owning process, so that a later start removes it only once that process has
// ended and never touches another user's or a running instance's folder.
#pragma once

#include <string>

namespace tenmark {

class PackageTempFolder {
 public:
  // Removes this user's marked "tenmark*" folders below base whose process has ended, then makes
  // a new one. path() is empty when that fails.
  explicit PackageTempFolder(const std::string& base);
  // Removes the folder with everything in it (links are removed, never followed).
  ~PackageTempFolder();
  PackageTempFolder(const PackageTempFolder&) = delete;
  PackageTempFolder& operator=(const PackageTempFolder&) = delete;

  // With a trailing separator.
  const std::string& path() const { return m_path; }

  // The marker file inside every folder: the owning process's id.
  static constexpr const char* kMarkerName = ".tenmark-owner";
  static void removeStaleFolders(const std::string& base);

 private:
  std::string m_path;
};

}  // namespace tenmark
