// The version dialog's texts from the registry, the version records and the catalogue file.
#include "desktop/version_dialog/version_info.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/base/byte_string.h"
#include "core/base/ini_read.h"
#include "core/base/result_codes.h"
#include "platform/os/library.h"
#include "platform/os/path.h"
#include "platform/os/registry.h"
#include "platform/os/version_record.h"

using namespace qem::version_dialog;

namespace {

// The limit is in bytes as the registry counts them, so a terminating zero stored with the value
// counts too. A longer value is treated as no installation at all.
constexpr DWORD kMaxFolderBytes = 258;

// The format needs exactly one %s, since one argument is passed. The result is cut at 511
// characters plus the zero.
std::string Format(const char* format, const char* value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

Language InterfaceLanguage() {
  const char* locale = nullptr;
  // The first variable that is set and not empty wins; an empty LC_ALL lets LC_MESSAGES decide.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) {
      locale = value;
      break;
    }
  // Just the first two characters count: "fr_CA.UTF-8" gives "fr", while "C" or no locale at all
  // matches nothing below and ends in German.
  const std::string_view code = locale ? std::string_view(locale).substr(0, 2) : "";
  if (code == "en") return Language::English;
  if (code == "fr") return Language::French;
  if (code == "it") return Language::Italian;
  return Language::German;
}

// Sizes the version record, loads it into a local block and queries that block. The build text is
// cleared first, so a caller gets an empty one on each early return.
std::string CqemKernelVersionInfo::FileVersionText(const std::string& path, std::string* build) {
  if (build) build->clear();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return kInvalidVersion;
  std::string block(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return kInvalidVersion;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", &value, &length) || !value) return kInvalidVersion;
  // The queried pointers point into block, so both results must be copied out before it goes out
  // of scope.
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed->dwFileVersionMS >> 16,
                fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                fixed->dwFileVersionLS & 0xFFFF);
  // A length of 1 covers nothing but the terminating zero, so such a build text counts as absent.
  if (build && VerQueryValueA(block.data(), "\\StringFileInfo\\040704b0\\KAVRBuild", &value,
                              &length) &&
      value && length > 1)
    build->assign(static_cast<const char*>(value));
  return text;
}

void CqemKernelVersionInfo::Read(Language language) {
  const StringTable& table = Table(language);
  // Set before the registry is read, because the dialog needs the label with or without an
  // installation.
  m_installLabel = Format(table.installPath, kProductName);
  m_bInstalled = false;
  std::string folder;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    // The zeroed buffer is offered one byte short, so the text ends in a zero even when the
    // registry value was stored without one.
    char buffer[1024] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer - 1;
    if (RegQueryValueExA(key, "InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) == ERROR_SUCCESS &&
        size <= kMaxFolderBytes && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      folder.assign(buffer);
      m_bInstalled = !folder.empty();
    }
    RegCloseKey(key);
  }
  // Without a folder there is nothing to look up, so the three texts are filled from the table and
  // no file is touched.
  if (!m_bInstalled) {
    m_installFolder = Format(table.noInstallPath, kProductName);
    m_versionText = kInvalidVersion;
    m_catalogueText = table.notFound;
    return;
  }
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  m_installFolder = folder;
  const std::string working = folder + "/";

  std::string build;
  // An unreadable kernel library gives "invalid version" with an empty build, which then matches
  // neither comparison below.
  m_versionText = FileVersionText(working + platform::ModuleFile("qemSEMk.dll"), &build);
  if (!build.empty()) m_versionText += " Build " + build;
  // The companion library is opened after the kernel's own version has matched. A statement
  // appended here changes the text, so the next comparison cannot add a second one.
  if (m_versionText == "2.5.1.2" &&
      FileVersionText(working + platform::ModuleFile("qem2ds3.dll")) == "2.5.1.4")
    m_versionText += kStatementB;
  // German has its own wording; the other three languages share the English one.
  if (m_versionText == "2.5.0.2" &&
      FileVersionText(working + platform::ModuleFile("qem0cthyc32.dll")) == "2.5.0.3")
    m_versionText += language == Language::German ? kStatementAGerman : kStatementAEnglish;

  const std::string catalogue = working + "Data/qemAlgCat.ini";
  CqemString description;
  CqemString version;
  // Description and version are shown together or not at all: if either read fails, the text is
  // the table's "not found".
  if (CqemSucceeded(CqemReadIniString(catalogue.c_str(), "General", "Description", description,
                                      nullptr)) &&
      CqemSucceeded(CqemReadIniString(catalogue.c_str(), "General", "Version", version, nullptr)))
    m_catalogueText = std::string(description.GetText()) + "\r\n" + version.GetText();
  else
    m_catalogueText = table.notFound;
}
