// The password dialog offscreen: hidden input, OK hands the text back, Cancel an empty one.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "viewer/ui/password_dialog.h"

namespace {

class PasswordDialogTest : public QtTest {};

TEST_F(PasswordDialogTest, OkGivesTheTextCancelNothing) {
  CDlgPassword dialog;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.Edit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.Edit()->text().isEmpty());
    dialog.Edit()->setText("user-secret");
    dialog.OnOK();
  });
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_EQ(dialog.m_strPassword, "user-secret");

  CDlgPassword cancelled;
  QTimer::singleShot(0, &cancelled, [&] {
    cancelled.Edit()->setText("typed");
    cancelled.reject();
  });
  EXPECT_EQ(cancelled.DoModal(), 2);
  EXPECT_TRUE(cancelled.m_strPassword.empty());
}

}  // namespace
