// The manager's settings pages CPropPage1 (general, 251), CPropPage2 (folders, 252), CPropPage3
// (PIN query, 253) and CPropPage4 (certificates, 403). Control ids are the widgets' object names.
#pragma once

#include <QString>

#include <vector>

#include "core/base/byte_string.h"
#include "kernel/dialogs/settings_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// Option 0x00010001's signature format as the format combo shows it, and back.
int CqemFormatIndex(DWORD value) noexcept;
DWORD CqemFormatValue(int index) noexcept;

class CPropPage1 final : public CqemSettingsPage {
 public:
  CPropPage1(QWidget* parent, CqemOptionsClient* options, bool timeStampModuleLoaded);
  void OnApply() override;
  void Enable();
  // Button 558: after a Yes, deletes the user's settings (HKCU\Software\Quillbox), asks the
  // server to load the options again and closes the whole sheet without applying it.
  void OnResetConfiguration();
  QCheckBox* Check(int id) const;  // 426, 441, 442, 445
  QComboBox* FormatCombo() const noexcept { return m_format; }
  QComboBox* LanguageCombo() const noexcept { return m_language; }

 private:
  CqemPageOption m_start;           // 0x00000001
  CqemPageOption m_signing;         // 0x00010001
  CqemPageOption m_languageOption;  // 0x00000002, read for its usage only
  QCheckBox* m_autoStart;
  QCheckBox* m_attribute;
  QCheckBox* m_timeStamp;
  QCheckBox* m_ocsp;
  QComboBox* m_format;
  QComboBox* m_language;
  std::vector<int> m_slots;  // the language slot of each combo entry
};

class CPropPage2 final : public CqemSettingsPage {
 public:
  CPropPage2(QWidget* parent, CqemOptionsClient* options);
  void OnApply() override;
  QLineEdit* Edit(int id) const;  // 243 to 247

 private:
  struct Folder {
    CqemPageOption option;
    QLineEdit* edit = nullptr;
    QPushButton* browse = nullptr;
  };
  std::vector<Folder> m_folders;
};

class CPropPage3 final : public CqemSettingsPage {
 public:
  CPropPage3(QWidget* parent, CqemOptionsClient* options);
  void OnApply() override;
  void OnReset();
  void Enable();
  QCheckBox* Check(int id) const;   // 430, 431
  QComboBox* Combo(int id) const;   // 420, 419, 453, 433, 432

 private:
  void Read();
  CqemPageOption m_pinPad;  // 0x22
  CqemPageOption m_open;    // 0x20
  struct Choice {
    CqemPageOption option;
    QComboBox* combo = nullptr;
  };
  std::vector<Choice> m_choices;
  QCheckBox* m_pinPadCheck;
  QCheckBox* m_openCheck;
};

class CPropPage4 final : public CqemSettingsPage {
 public:
  // providerAvailable: a verification context of "Quillbox CSP" can be acquired.
  CPropPage4(QWidget* parent, CqemOptionsClient* options, bool providerAvailable);
  void OnApply() override;
  void OnReset();
  QCheckBox* Check(int id) const;  // 439, 440, 435, 436

 private:
  void Read();
  bool m_bProvider;
  struct Flag {
    CqemPageOption option;
    QCheckBox* check = nullptr;
  };
  std::vector<Flag> m_flags;
};

// Whether the "Quillbox CSP" provider gives a verification-only context.
bool CqemQuillboxProviderAvailable();
