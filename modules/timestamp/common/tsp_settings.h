// CqemTspSettings: qem4TSP0.ini as the time-stamp modules read it.
//
// Two files: the user's own (qem4TSP0.ini in the user's configuration folder, mode 0600, where
// secrets belong) is read first, then the module folder's. Values are read as the profile
// functions give them (a buffer that grows until the value fits); an empty value counts as
// missing. Section names are listed from the module folder's file.
#pragma once

#include <string>
#include <vector>

class CqemTspSettings final {
 public:
  static constexpr const char* kFileName = "qem4TSP0.ini";

  // moduleFolder ends with '/'.
  explicit CqemTspSettings(std::string moduleFolder);

  const std::string& ModuleIni() const noexcept { return m_moduleIni; }
  const std::string& UserIni() const noexcept { return m_userIni; }

  // The value (empty when missing) from the user's file, else from the module's.
  std::string Read(const std::string& section, const char* key) const;
  // The same for a secret (a password): when it comes from a file that other users may read,
  // one log line names that file (never the value).
  std::string ReadSecret(const std::string& section, const char* key) const;
  // The section names of the module folder's file, in file order (the list read into a buffer
  // of 2048 bytes, doubled while it fills it).
  std::vector<std::string> Sections() const;

 private:
  static std::string ReadFrom(const std::string& file, const std::string& section,
                              const char* key);
  std::string m_moduleIni;
  std::string m_userIni;
};
