// Dialog 1000: which kinds of request it answers, when it asks, and the length rule of its OK
// on the offscreen platform with the dialog script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/language_dlls.h"
#include "modules/support/proxy_auth/proxy_auth_dialog.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"

namespace {

// What the fake dialog answers, and how often it was asked.
struct Asked {
  int count = 0;
  bool confirm = true;
  std::string user = "proxyuser", password = "proxysecret";
};

// Keeps a reference to asked, so a test can change the answer between calls, and asked must
// outlive every call of the Show. The entries are filled in even when confirm is false, which a
// real cancel does not do.
CqemProxyAuthDialog::Show Fake(Asked& asked) {
  return [&asked](const CqemProxyAuthDialog::Texts&, std::string& user, std::string& password) {
    ++asked.count;
    user = asked.user;
    password = asked.password;
    return asked.confirm;
  };
}

// One dialog object runs through all the steps, so each step starts from what the one before left
// behind and their order matters.
TEST(ProxyAuthDialog, KindsAndHeldCredentials) {
  CqemProxyAuthDialog dialog;
  Asked asked;
  dialog.SetShow(Fake(asked));
  // 127 characters and the NUL.
  char user[128], password[128];
  struct Step {
    const char* name;
    DWORD kind;
    bool confirm;
    int answer;
    int shows;  // dialogs shown so far
  };
  // The show count tells whether the dialog was opened: kinds 2 and 18 leave it at 0, the first
  // kind 1 makes it 1, and the second takes the held entries and leaves it at 1. Kind 17 asks
  // although credentials are held, and the cancelled one drops them, so the last kind 1 has to ask
  // again and reaches 4.
  const Step steps[] = {
      {"a server's 401", 2, true, CqemProxyAuthDialog::kNoCredentials, 0},
      {"a server's repeated 401", 18, true, CqemProxyAuthDialog::kNoCredentials, 0},
      {"first proxy request", 1, true, 0, 1},
      {"again: held", 1, true, 0, 1},
      {"proxy refused them", 17, true, 0, 2},
      {"cancelled", 17, false, CqemProxyAuthDialog::kNoCredentials, 3},
      {"forgotten: asked again", 1, true, 0, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    asked.confirm = s.confirm;
    EXPECT_EQ(dialog.Credentials(user, password, s.kind), s.answer);
    EXPECT_EQ(asked.count, s.shows);
    // The buffers are written only when the answer is 0; before the first success they hold
    // nothing that could be compared.
    if (s.answer == 0) {
      EXPECT_STREQ(user, "proxyuser");
      EXPECT_STREQ(password, "proxysecret");
    }
  }
  EXPECT_TRUE(dialog.Holds());
}

// The dialog's texts come from the chosen language module, else they are the German built in.
TEST(ProxyAuthDialog, TextsInTheChosenLanguage) {
  // The language modules are loaded from this folder, so the variable must be set for the test to
  // run.
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  // In the order in which the comparison below lists the fields. The umlauts are spelled as UTF-8
  // bytes, so the result does not depend on the encoding of this source.
  const std::vector<std::string> german = {
      "Proxy-Authentifikation",
      "Bitte geben Sie Ihren Benutzernamen und das zugeh\xC3\xB6rige Passwort f\xC3\xBCr den "
      "Proxy-Server ein.",
      "Benutzername",
      "Passwort",
      "Der Benutzername bzw. das Passwort ist zu lang.\nErlaubt sind maximal jeweils 127 Zeichen.",
      "Abbrechen"};
  const struct {
    const char* module;  // none: the built-in texts
    std::vector<std::string> texts;
  } kCases[] = {
      {nullptr, german},
      {"deuSEMk.so", german},
      {"engSEMk.so",
       {"Proxy authentication", "Please enter your user name and password for the proxy server.",
        "User name", "Password",
        "The user name or the password is too long.\nAt most 127 characters each are allowed.",
        "Cancel"}},
  };
  CqemProxyAuthDialog dialog;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.module ? c.module : "built in");
    // New for each case, so no module of an earlier case can supply a text.
    CqemLanguageDlls languages;
    if (c.module) {
      // Has to stop the test: with deuSEMk.so not loaded, the built-in texts would be the same
      // German and the case could pass without the module.
      ASSERT_EQ(languages.LoadModule((stage + "/" + c.module).c_str(), 1), 0x21000001u);
    }
    const CqemProxyAuthDialog::Texts t = dialog.TextsFrom(c.module ? &languages : nullptr);
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // of its arguments.
    EXPECT_EQ((std::vector<std::string>{t.caption, t.prompt, t.userLabel, t.passwordLabel,
                                        t.tooLong, t.cancel}),
              c.texts);
  }
}

class ProxyAuthWidgetTest : public QtTest {};

TEST_F(ProxyAuthWidgetTest, OkWith128CharactersShowsTheMessageAndStays) {
  // Driven by hand: the dialog script takes a dialog that stays open after OK for a failure.
  enum class Phase { TooLong, Message, Fits, Done } phase = Phase::TooLong;
  bool stayed = false;
  QTimer poll;
  // CqemShowProxyAuthDialog blocks in exec() until the dialog closes, so the steps are driven by a
  // timer that ticks inside the modal loops, the message box's included.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* open = QApplication::activeModalWidget();
    // A tick may come before the dialog is open or between two windows.
    if (!open) return;
    const QString name = open->objectName();
    // Phase and window name must both match, and the phase moves on before the step acts, so a
    // later tick cannot repeat a step.
    if (phase == Phase::TooLong && name == "1000") {
      phase = Phase::Message;
      open->findChild<QLineEdit*>("1020")->setText(QString(128, 'u'));
      open->findChild<QLineEdit*>("1022")->setText("pw");
      // Clicked outside this slot: the message box runs a loop inside the click.
      QTimer::singleShot(0, open->findChild<QPushButton*>("IDOK"), &QPushButton::click);
    } else if (phase == Phase::Message && name == "12311") {
      phase = Phase::Fits;
      // Ends the exec() of the message box inside Confirm, which gives control back to the dialog.
      qobject_cast<QDialog*>(open)->accept();
    } else if (phase == Phase::Fits && name == "1000") {
      phase = Phase::Done;
      // Reached only when dialog 1000 is the active modal window again after the message.
      stayed = open->isVisible();
      open->findChild<QLineEdit*>("1020")->setText(QString(127, 'u'));
      // Clicked directly, since 127 characters bring up no message box and the click just closes
      // the dialog.
      open->findChild<QPushButton*>("IDOK")->click();
    }
  });
  poll.start(20);
  std::string user, password;
  // Empty texts will do, because the steps find the controls by object name.
  EXPECT_TRUE(CqemShowProxyAuthDialog(CqemProxyAuthDialog::Texts{}, user, password));
  EXPECT_TRUE(stayed) << "the dialog stays open after the length message";
  EXPECT_EQ(user, std::string(127, 'u'));
  // Typed before the refused OK and not entered again, so this also shows that the refusal kept
  // the entries.
  EXPECT_EQ(password, "pw");
}

// The dialog script presses the named button by itself, so no timer is needed here.
TEST_F(ProxyAuthWidgetTest, CancelGivesNothing) {
  platform::ui::DialogStep cancel;
  cancel.button = "IDCANCEL";
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({cancel}));
  std::string user, password;
  EXPECT_FALSE(CqemShowProxyAuthDialog(CqemProxyAuthDialog::Texts{}, user, password));
  EXPECT_TRUE(user.empty());
}

}  // namespace
