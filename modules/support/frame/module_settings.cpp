// CqemModuleSettings: the user's file, then the module's; the section-name wildcards.
#include "modules/support/frame/module_settings.h"

#include <cctype>

#include "core/base/byte_string.h"
#include "core/base/ini_read.h"
#include "core/base/result_codes.h"
#include "core/cert/der_value_text.h"
#include "modules/support/frame/module_frame.h"
#include "platform/os/ascii_case.h"
#include "platform/os/folders.h"
#include "platform/os/ownership.h"
#include "platform/os/profile.h"

namespace qem::frame {

namespace {
std::string Lower(std::string_view text) { return platform::LowerAsciiText(text); }
}  // namespace

bool MatchesSectionPattern(std::string_view patternIn, std::string_view textIn) {
  const std::string pattern = Lower(patternIn), text = Lower(textIn);
  std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string SectionKeyOfName(const CqemString& nameDer) {
  CqemString text;
  if (!CqemSucceeded(CqemSetDerText(text, nameDer))) return {};
  std::string line(text.GetText(), text.GetLength());
  for (std::size_t at; (at = line.find("\r\n")) != std::string::npos;) line.replace(at, 2, ",");
  for (char& c : line)
    if (c == '\n') c = ',';
  while (!line.empty() && line.back() == ',') line.pop_back();
  return line;
}

}  // namespace qem::frame

CqemModuleSettings::CqemModuleSettings(std::string moduleFolder, const char* fileName,
                                       const char* logPrefix)
    : m_moduleIni(std::move(moduleFolder) + fileName),
      m_userIni(platform::UserConfigDir() + fileName),
      m_logPrefix(logPrefix) {}

std::string CqemModuleSettings::ReadFrom(const std::string& file, const std::string& section,
                                         const char* key) {
  CqemString value;
  if (!CqemSucceeded(CqemReadIniString(file.c_str(), section.c_str(), key, value, nullptr)))
    return {};
  return std::string(value.GetText(), value.GetLength());
}

std::string CqemModuleSettings::Read(const std::string& section, const char* key) const {
  std::string value = ReadFrom(m_userIni, section, key);
  if (value.empty()) value = ReadFrom(m_moduleIni, section, key);
  return value;
}

std::string CqemModuleSettings::ReadSecret(const std::string& section, const char* key) const {
  for (const std::string* file : {&m_userIni, &m_moduleIni}) {
    std::string value = ReadFrom(*file, section, key);
    if (value.empty()) continue;
    if (platform::FileReadableByOthers(*file))
      qem::frame::Log(std::string(m_logPrefix) + ": a secret (" + key + ") lies in " + *file +
                      ", which other users may read");
    return value;
  }
  return {};
}

std::vector<std::string> CqemModuleSettings::Sections() const {
  std::vector<std::string> names;
  std::string buffer(2048, '\0');
  DWORD count = 0;
  for (;;) {
    count = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()),
                                           m_moduleIni.c_str());
    if (count != buffer.size() - 2) break;
    buffer.assign(buffer.size() * 2, '\0');  // the list was cut
  }
  for (std::size_t at = 0; at < count && buffer[at];) {
    const std::string name(buffer.c_str() + at);
    names.push_back(name);
    at += name.size() + 1;
  }
  return names;
}
