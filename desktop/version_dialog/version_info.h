// CqemKernelVersionInfo: what the version dialog shows, read from the registry and the files.
//
// Reads HKLM SOFTWARE\Quillbox "InstallDir", the kernel library's version record, the two
// certified versions' companion libraries and Data/qemAlgCat.ini; starts and changes nothing.
// Every failure becomes a text of the dialog.
#pragma once

#include <string>

#include "desktop/version_dialog/version_texts.h"

class CqemKernelVersionInfo final {
 public:
  // Reads everything for the language's texts.
  void Read(qem::version_dialog::Language language);

  // "2.8.0.12" and " Build <text>" when the record carries a build text; "invalid version" when
  // the file or its record is missing.
  static std::string FileVersionText(const std::string& path, std::string* build = nullptr);

  std::string m_installFolder;     // shown: the folder without its trailing separator, or 5003
  std::string m_versionText;       // the kernel's version, build and statement
  std::string m_catalogueText;     // "description\r\nversion", or 5008
  std::string m_installLabel;      // 5001 with the product name
  bool m_bInstalled = false;
};

// The language of the user interface from the locale (LC_ALL, LC_MESSAGES, LANG): German unless
// it names English, French or Italian.
qem::version_dialog::Language InterfaceLanguage();
