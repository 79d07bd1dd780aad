// Reader plug-in folders of the PDF readers, and the registry's smart-card registrations.
#pragma once

#include <string>
#include <vector>

namespace setupclean {

// The plug-in folders ("<install path>/plug_ins/Quillbox") of every version key of Acrobat
// Reader, then of Adobe Acrobat; a folder twice when two versions name it.
std::vector<std::string> CollectReaderPluginFolders();

// The plug-in folder of one version's "InstallPath" key (with a trailing '/'), or empty.
void GetReaderPluginFolder(const std::string& installPathKey, std::string& folder);

// HKLM\SOFTWARE\Microsoft\Cryptography\Calais\SmartCards\.
inline constexpr const char* kSmartCardsKey =
    "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards";

// Does the minidriver value name one of the suite's minidrivers (qemSCMD.dll or qemSCMD64.dll)?
bool NamesSuiteMinidriver(const std::string& value);

}  // namespace setupclean
