// The recently used files of the viewer's profile (at most four, newest first).
#pragma once

#include <string>
#include <vector>

// HKCU\Software\Quillbox\Varentek Quillbox Viewer\Recent File List, values "File1" to "File4".
class CqemRecentFiles final {
 public:
  static constexpr std::size_t kMaxFiles = 4;

  // The list as the profile holds it (empty values skipped).
  static std::vector<std::string> Load();
  // Puts path first (an equal entry moves up), keeps four and writes the list back; false when
  // the profile cannot be written (the list in the profile is then the old one).
  static bool Add(const std::string& path);
};
