// CKAVRDlg: the question whether to clean the system, and its plain logic for tests.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

class QLabel;
class QPushButton;

namespace setupclean {

// The prompts, exactly as the system shows them ('\n' breaks the line).
inline constexpr const char* kInstalledPrompt =
    "Software ist installiert, wollen sie das System bereinigen?\n"
    "Falls sie die Software deinstalliert haben, könnte es sein, dass sie das System neustarten "
    "sollen";
inline constexpr const char* kNotInstalledPrompt =
    "Software ist nicht installiert, wollen sie das System trotzdem bereinigen?\n"
    "(Falls, zum Beispiel, die Adobe Plugins vorher nicht gelöscht wurden)";
inline constexpr const char* kDialogCaption = "Varentek Einrichtung & Konfiguration";

// The dialog's logic without a screen.
class CKAVRDlgLogic final {
 public:
  // clean runs the full clean-up (CleanAllGenerations in the program).
  explicit CKAVRDlgLogic(std::function<void()> clean) : m_clean(std::move(clean)) {}

  // Looks at generation 2, then the Quorel edition (generation 3 is not looked at).
  void OnInitDialog();
  bool IsInstalled() const { return m_bInstalled; }
  const std::string& Prompt() const { return m_prompt; }
  // OK: the clean-up, then the dialog closes as OK. Cancel cleans nothing.
  void OnClickedOk() { m_clean(); }

 private:
  std::function<void()> m_clean;
  bool m_bInstalled = false;
  std::string m_prompt;
};

class CKAVRDlg final : public QDialog {
 public:
  explicit CKAVRDlg(CKAVRDlgLogic& logic, QWidget* parent = nullptr);

 private:
  CKAVRDlgLogic& m_logic;
  QLabel* m_prompt;
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

}  // namespace setupclean
