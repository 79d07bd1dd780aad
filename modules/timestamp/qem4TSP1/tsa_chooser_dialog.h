// CqemTsaChooserDialog: the Qt face of dialog 1025 over CqemTsaChooser.
//
// Object names: the dialog "1025", combo box "1004", URL text "1005", check box "1008",
// group boxes "1006" and "1007", buttons "IDOK" ("Auswählen") and "IDCANCEL" ("Abbrechen").
#pragma once

#include <QDialog>

class CqemLanguageDlls;
class CqemTsaChooser;
class QCheckBox;
class QComboBox;
class QLabel;

class CqemTsaChooserDialog final : public QDialog {
 public:
  CqemTsaChooserDialog(CqemTsaChooser& chooser, CqemLanguageDlls* languages, QWidget* parent);

  // The selection handler of combo box 1004.
  void OnSelchangeAuthority();

 private:
  void OnOK();

  CqemTsaChooser& m_chooser;
  QComboBox* m_authority = nullptr;
  QLabel* m_url = nullptr;
  QCheckBox* m_default = nullptr;
};

// Shows the dialog modally on the process's GUI thread: true when the user selected (the
// choice is then the chooser's), false on cancel or when the process has no GUI thread.
bool CqemRunTsaChooserDialog(CqemTsaChooser& chooser, CqemLanguageDlls* languages);
