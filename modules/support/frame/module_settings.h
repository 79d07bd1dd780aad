// CqemModuleSettings: a module's settings file as the validation and time-stamp modules read it,
// and the wildcard match of its section names.
//
// Two files of the same name: the user's own (in the user's configuration folder, mode 0600,
// where secrets belong) is read first, then the module folder's. Values are read as the profile
// functions give them (a buffer that grows until the value fits); an empty value counts as
// missing. Section names are listed from the module folder's file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CqemString;

namespace qem::frame {

// Wildcards of section names: '*' any run, '?' one character; both sides compared in lower case.
bool MatchesSectionPattern(std::string_view pattern, std::string_view text);

// A DER Name as the key of its section: the name rendered as text (one "type=value" line per
// element), line ends replaced by ',' and trailing commas removed. Empty when it cannot be read.
std::string SectionKeyOfName(const CqemString& nameDer);

}  // namespace qem::frame

class CqemModuleSettings {
 public:
  // moduleFolder ends with '/'; fileName is the bare name (e.g. "qem4OCSP0.ini"); logPrefix
  // starts the log line about a secret found in a file others may read.
  CqemModuleSettings(std::string moduleFolder, const char* fileName, const char* logPrefix);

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
  const char* m_logPrefix;
};
