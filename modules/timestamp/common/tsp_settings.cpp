// CqemTspSettings: the user's file, then the module's.
#include "modules/timestamp/common/tsp_settings.h"

#include "core/base/byte_string.h"
#include "core/base/ini_read.h"
#include "core/base/result_codes.h"
#include "modules/support/frame/module_frame.h"
#include "platform/os/folders.h"
#include "platform/os/ownership.h"
#include "platform/os/profile.h"

// Reads time-stamp settings from two ini files of the same name, the user's and the module
// folder's, whose paths the constructor fixes. Lookups go key by key: the user's value wins, and
// an empty or failed read falls through to the module's file. Section names come from the module's
// file alone, so a section found only in the user's file is not listed.
CqemTspSettings::CqemTspSettings(std::string moduleFolder)
    : m_moduleIni(std::move(moduleFolder) + kFileName),
      m_userIni(platform::UserConfigDir() + kFileName) {}

std::string CqemTspSettings::ReadFrom(const std::string& file, const std::string& section,
                                      const char* key) {
  CqemString value;
  if (!CqemSucceeded(CqemReadIniString(file.c_str(), section.c_str(), key, value, nullptr)))
    return {};
  return std::string(value.GetText(), value.GetLength());
}

std::string CqemTspSettings::Read(const std::string& section, const char* key) const {
  std::string value = ReadFrom(m_userIni, section, key);
  if (value.empty()) value = ReadFrom(m_moduleIni, section, key);
  return value;
}

std::string CqemTspSettings::ReadSecret(const std::string& section, const char* key) const {
  // Same order as Read, but the loop keeps hold of the file that gave the value, which the check
  // of its permissions needs.
  for (const std::string* file : {&m_userIni, &m_moduleIni}) {
    std::string value = ReadFrom(*file, section, key);
    if (value.empty()) continue;
    if (platform::FileReadableByOthers(*file))
      qem::frame::Log("TSP: a secret (" + std::string(key) + ") lies in " + *file +
                      ", which other users may read");
    return value;
  }
  return {};
}

std::vector<std::string> CqemTspSettings::Sections() const {
  std::vector<std::string> names;
  std::string buffer(2048, '\0');
  DWORD count = 0;
  for (;;) {
    count = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()),
                                           m_moduleIni.c_str());
    // A list that did not fit returns the size less 2: 2046 from the 2048-byte buffer means cut,
    // so the next try has 4096.
    if (count != buffer.size() - 2) break;
    buffer.assign(buffer.size() * 2, '\0');  // the list was cut
  }
  // Each name ends in a zero byte: with TSP1 and Default the names start at 0 and 5, and the loop
  // stops at 13.
  for (std::size_t at = 0; at < count && buffer[at];) {
    const std::string name(buffer.c_str() + at);
    names.push_back(name);
    at += name.size() + 1;
  }
  return names;
}
