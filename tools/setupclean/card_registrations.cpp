// Reader plug-in folders and smart-card registrations (Cleaner slots 6 and 7).
#include "tools/setupclean/card_registrations.h"

#include "platform/os/registry.h"
#include "tools/setupclean/cleaner.h"

namespace setupclean {
namespace {

// Finds the suite's traces in the registry: the plug-in folders below installed reader
// applications, and smart-card entries that name its minidriver. Folders are only computed here,
// while matching card keys are deleted with their subtrees. Both paths list subkeys first and read
// their text values afterwards, through shared helpers that treat an unreadable value as empty.
constexpr const char* kReaderApplications[] = {"SOFTWARE\\Adobe\\Acrobat Reader",
                                               "SOFTWARE\\Adobe\\Adobe Acrobat"};
constexpr const char* kMinidriverValue = "80000001";
// One registry view here: both names of the minidriver are the suite's.
constexpr const char* kSuiteMinidrivers[] = {"qemSCMD.dll", "qemSCMD64.dll"};

std::vector<std::string> Subkeys(HKEY key) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[MAX_PATH] = "";
    // Reset for each call, because the call overwrites it with the length of the name it returned.
    DWORD length = sizeof name;
    const LONG rc = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) names.emplace_back(name, length);
  }
  return names;
}

// A text value of the key (the default value for an empty name), or empty.
std::string ReadText(HKEY root, const std::string& path, const char* valueName) {
  char value[MAX_PATH + 1] = "";
  // One byte is held back so that the zero-filled buffer always ends in a zero. A text too long
  // for it makes the call fail and counts as empty.
  DWORD size = sizeof value - 1;
  if (RegGetValueA(root, path.c_str(), valueName,
                   RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                   &size) != ERROR_SUCCESS)
    return {};
  return value;
}

}  // namespace

bool NamesSuiteMinidriver(const std::string& value) {
  // Case-sensitive substrings: the 64-bit name holds no "qemSCMD.dll", so each is looked for.
  for (const char* name : kSuiteMinidrivers)
    if (value.find(name) != std::string::npos) return true;
  return false;
}

// Goes from application to version to InstallPath, whose default value is the installation folder.
// Versions without that key or with an empty value are passed over.
std::vector<std::string> CollectReaderPluginFolders() {
  std::vector<std::string> keys;
  for (const char* application : kReaderApplications) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, application, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
      continue;
    for (const std::string& version : Subkeys(key))
      keys.push_back(std::string(application) + "\\" + version + "\\InstallPath");
    RegCloseKey(key);
  }
  std::vector<std::string> folders;
  for (const std::string& key : keys) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle) !=
        ERROR_SUCCESS)
      continue;
    RegCloseKey(handle);
    const std::string folder = ReadText(HKEY_LOCAL_MACHINE, key, "");
    // No separator at the end here, unlike GetReaderPluginFolder.
    if (!folder.empty()) folders.push_back(folder + "/plug_ins/Quillbox");
  }
  return folders;
}

// Leaves folder empty when the value is missing. Otherwise it adds a separator where needed:
// "/opt/reader" and "/opt/reader/" both give "/opt/reader/plug_ins/Quillbox/".
void GetReaderPluginFolder(const std::string& installPathKey, std::string& folder) {
  folder = ReadText(HKEY_LOCAL_MACHINE, installPathKey, "");
  if (folder.empty()) return;
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  folder += "plug_ins/Quillbox/";
}

void Cleaner::RemoveSmartCardRegistrations() {
  HKEY cards = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSmartCardsKey, 0, KEY_READ | KEY_WOW64_32KEY, &cards) !=
      ERROR_SUCCESS)
    return;
  // Enumeration goes by index, and deleting a key during it would shift the rest, so that names
  // could be skipped.
  const std::vector<std::string> names = Subkeys(cards);  // all names first, then the deletions
  RegCloseKey(cards);
  for (const std::string& name : names) {
    const std::string key = std::string(kSmartCardsKey).append("\\").append(name);
    // A card without the value reads as empty text, which matches neither driver name, so
    // registrations of others stay.
    if (NamesSuiteMinidriver(ReadText(HKEY_LOCAL_MACHINE, key, kMinidriverValue)))
      RemoveSmartCardKey(name);
  }
}

void Cleaner::RemoveSmartCardKey(const std::string& cardName) {
  // With an empty name the path would end at the parent key, and the tree deletion would be aimed
  // at all the cards.
  if (cardName.empty()) return;
  static_cast<void>(
      RegDeleteTreeA(HKEY_LOCAL_MACHINE,
                     std::string(kSmartCardsKey).append("\\").append(cardName).c_str()));
}

}  // namespace setupclean
