// The dialog tests' surroundings: the German texts loaded once, a file-mode options client.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/config/options_client.h"
#include "platform/ui/qt/tests/qt_test_app.h"

class CqemOptionsClient;

// The staged German module in slot 1 of the kernel's language set (once per process).
void LoadGermanTexts();

// QtTest with the German texts. The user's "My" store lives as long as the program's folder,
// so whatever a case put there goes when it ends.
class DialogTest : public QtTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// An options client in file mode over the options given (id, registry type and value text as a
// .reg file writes it: "dword:00000001"), in a folder of its own under the test's folder.
std::unique_ptr<CqemOptionsClient> FileOptions(
    const std::vector<std::pair<unsigned, std::string>>& booleans,
    const std::string& name = "options");

// The text of a language number as the dialogs show it.
QString German(unsigned number);

// The kernel's language chosen while it lives ("deu", or "eng" from the staged English module
// in slot 2), German again when it goes.
class ChosenLanguage {
 public:
  explicit ChosenLanguage(const char* code);
  ~ChosenLanguage();
  ChosenLanguage(const ChosenLanguage&) = delete;
  ChosenLanguage& operator=(const ChosenLanguage&) = delete;
};

// The texts of the message boxes shown while it lives.
struct BoxTexts final : QObject {
  QStringList texts;
  BoxTexts() { qApp->installEventFilter(this); }
  ~BoxTexts() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) texts << box->text();
    return false;
  }
};
