// The credentials form on the offscreen platform: Return accepts from either field, the password
// stays masked, the mnemonics reach their fields, Escape and Cancel reject.
#include "tender/signer/gui_util/credentials_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tender/signer/gui_util/tests/gui_test_app.h"

namespace {

// Runs the dialog with keys typed once it shows; gives exec()'s result.
int execWithKeys(CredentialsDialog& dialog, std::function<void()> keys) {
  // exec() blocks, so the keys are queued first and run from its event loop. They must end the
  // dialog themselves, or exec() would not return. Capturing by reference holds because this
  // function stays on the stack meanwhile.
  QTimer::singleShot(0, &dialog, [&] {
    // Key focus and the Alt mnemonics depend on an active window, which is set here by hand rather
    // than left to the platform.
    QApplication::setActiveWindow(&dialog);
    keys();
  });
  return dialog.exec();
}

TEST(CredentialsDialogTest, ReturnAcceptsAndTheTextsStayReadable) {
  GuiTestApp();
  // A fresh dialog for each field, so that the accepted state and texts of the first round cannot
  // satisfy the second.
  for (const char* field : {"username", "password"}) {
    SCOPED_TRACE(field);
    CredentialsDialog dialog;
    EXPECT_EQ(dialog.objectName(), "CredentialsDialog");
    const int result = execWithKeys(dialog, [&] {
      QTest::keyClicks(dialog.username, "proxyuser");
      QTest::keyClicks(dialog.password, "geheim");
      // The field is found by its object name, so renaming the widget would pass null to keyClick.
      QTest::keyClick(dialog.findChild<QLineEdit*>(field), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.username->text(), "proxyuser");
    EXPECT_EQ(dialog.password->text(), "geheim");
    EXPECT_EQ(dialog.password->echoMode(), QLineEdit::Password);
    // text() gives the real password while displayText() gives what is painted, so the pair shows
    // that masking leaves the stored value intact.
    EXPECT_NE(dialog.password->displayText(), "geheim");
  }
}

TEST(CredentialsDialogTest, CancelEscapeAndCloseReject) {
  GuiTestApp();
  struct Case {
    const char* name;
    std::function<void(CredentialsDialog&)> act;
  };
  // Three ways out, by button, key and window close, that must all reach the caller as Rejected.
  const Case kRejectCases[] = {
      {"Cancel", [](CredentialsDialog& d) { d.cancelButton->click(); }},
      {"Escape", [](CredentialsDialog& d) { QTest::keyClick(d.username, Qt::Key_Escape); }},
      {"close", [](CredentialsDialog& d) { d.close(); }},
  };
  for (const Case& c : kRejectCases) {
    SCOPED_TRACE(c.name);
    CredentialsDialog dialog;
    EXPECT_EQ(execWithKeys(dialog, [&] { c.act(dialog); }), QDialog::Rejected);
  }
}

TEST(CredentialsDialogTest, MnemonicsFocusTheirFieldsAndTheFormHasItsTexts) {
  GuiTestApp();
  // The second argument becomes the object name; the default constructed dialog in the first test
  // is named after its class instead.
  CredentialsDialog dialog(nullptr, "proxyCredentials");
  EXPECT_EQ(dialog.objectName(), "proxyCredentials");
  EXPECT_STREQ(CredentialsDialog::staticMetaObject.className(), "CredentialsDialog");
  EXPECT_EQ(dialog.windowTitle(), "Enter credentials");
  EXPECT_EQ(dialog.okButton->text(), "&OK");
  EXPECT_TRUE(dialog.okButton->isDefault());
  EXPECT_GE(dialog.width(), 222);
  EXPECT_GE(dialog.height(), 128);
  // Focus is noted while the dialog is open, because once exec() returns the dialog is hidden and
  // its fields no longer hold it.
  QWidget* focusAfterN = nullptr;
  QWidget* focusAfterP = nullptr;
  execWithKeys(dialog, [&] {
    // Alt+P goes before Alt+N so that each key has to show its own effect: the second must move
    // focus back out of the password field.
    QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
    focusAfterP = QApplication::focusWidget();
    QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
    focusAfterN = QApplication::focusWidget();
    // Ends exec(); the result is of no interest here.
    dialog.reject();
  });
  EXPECT_EQ(focusAfterP, dialog.password);
  EXPECT_EQ(focusAfterN, dialog.username);
}

}  // namespace
