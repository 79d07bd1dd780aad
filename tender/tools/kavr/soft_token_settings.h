// The soft-token module's settings file qem0pfx.ini in the installation folder: the chosen
// PKCS#12 file is the value `Name` of its section [qem0pfx.dll]. Only that value is ever
// changed; the module's PIN line and every other line stay, and the file stays private (0600),
// since it may hold the soft token's PIN.
#pragma once

#include <string>

namespace kavr {

// The installation folder with a trailing '/': the suite's InstallDir (HKLM\SOFTWARE\Quillbox),
// else the folder of the installed platform.
std::string installationFolder();

class SoftTokenSettings {
 public:
  explicit SoftTokenSettings(std::string file) : m_file(std::move(file)) {}
  // qem0pfx.ini in installationFolder().
  static SoftTokenSettings installed();

  const std::string& file() const { return m_file; }
  // The chosen file: the value after the first "=" of `Name`, blanks around it removed; empty
  // when the file, the section or the value is missing.
  std::string currentPath() const;
  // Sets `Name` to path; a missing file is made (mode 0600) with the section and that line.
  // False when the file cannot be written (a missing folder, a path with a line break).
  bool setPath(const std::string& path) const;

 private:
  std::string m_file;
};

}  // namespace kavr
