// The login and get-file dialogs: names, hidden password, OK's enabled state and the file choice.
#include "tender/signer/service/get_file_dlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/qt/dialog_script.h"
#include "tender/signer/service/lerf_soap.h"
#include "tender/signer/service/login_dlg.h"
#include "tender/signer/ui/tests/ui_test_app.h"

namespace {

TEST(LerfDialogs, LoginDialogHidesThePasswordAndGivesItsFields) {
  UiTestApp();
  tenmark::LoginDlgImpl dialog;
  EXPECT_EQ(dialog.objectName(), QStringLiteral("LoginDlg"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("LoginDlg"));
  EXPECT_EQ(dialog.lineEditPwd->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dialog.buttonOk->isDefault());
  dialog.lineEditName->setText(QStringLiteral("bieter"));
  dialog.lineEditPwd->setText(QStringLiteral("geheim"));
  EXPECT_EQ(dialog.userName(), QByteArray("bieter"));
  EXPECT_EQ(dialog.password(), QByteArray("geheim"));
  dialog.setOkText(QStringLiteral("Retry"));
  EXPECT_EQ(dialog.buttonOk->text(), QStringLiteral("Retry"));
  EXPECT_GE(dialog.width(), 243);
}

TEST(LerfDialogs, GetFileOkNeedsAllThreeFields) {
  UiTestApp();
  tenmark::GetFileDlgImpl dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Webservice \"GetFile\""));
  struct Case {
    const char *number, *item, *path;
    bool enabled;
  };
  const Case cases[] = {
      {"", "", "", false},       {"4711", "", "", false},         {"4711", "2", "", false},
      {"4711", "2", "/tmp/x", true}, {"", "2", "/tmp/x", false}, {"4711", "2", "/tmp/x", true},
      {"4711", "", "/tmp/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + "|" + c.item + "|" + c.path);
    dialog.lineEditNumber->setText(QString::fromLatin1(c.number));
    dialog.lineEditItem->setText(QString::fromLatin1(c.item));
    dialog.lineEditFilePath->setText(QString::fromLatin1(c.path));
    EXPECT_EQ(dialog.buttonOk->isEnabled(), c.enabled);
  }
}

TEST(LerfDialogs, CancelledFileChoiceEmptiesThePathAndDisablesOk) {
  UiTestApp();
  tenmark::GetFileDlgImpl dialog;
  dialog.lineEditNumber->setText(QStringLiteral("4711"));
  dialog.lineEditItem->setText(QStringLiteral("2"));
  dialog.lineEditFilePath->setText(QStringLiteral("/tmp/x"));
  ASSERT_TRUE(dialog.buttonOk->isEnabled());
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({{"", {}, "IDCANCEL"}}));
  dialog.pushButtonDir->click();
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
  platform::ui::DialogScript::Deactivate();
  EXPECT_TRUE(dialog.lineEditFilePath->text().isEmpty());
  EXPECT_FALSE(dialog.buttonOk->isEnabled());
}

// The signals and slots the application's classes connect by signature.
TEST(LerfDialogs, MetaObjectsCarryTheirSignalsAndSlots) {
  struct Row {
    const QMetaObject* meta;
    std::vector<const char*> signatures;
  };
  const Row rows[] = {
      {&tenmark::LerfSoapInterface::staticMetaObject,
       {"progress(int)", "stateChanged(QString)", "errorTextChanged(QString)", "getFileResponsed(QString&,QString&)",
        "putLebResponsed(QString&,QString&,void*&)", "checkUpdateResponsed(QString&,QString&,void*&)", "login()",
        "logout()", "setEntryPoint(QString)"}},
      {&tenmark::LerfSoap::staticMetaObject, {"handleProcess()", "login()"}},
      {&tenmark::LoginDlg::staticMetaObject, {"languageChange()"}},
      {&tenmark::GetFileDlg::staticMetaObject, {"languageChange()"}},
      {&tenmark::GetFileDlgImpl::staticMetaObject, {"setFilePath()", "setOkEnabled()"}},
  };
  for (const Row& row : rows)
    for (const char* signature : row.signatures)
      EXPECT_GE(row.meta->indexOfMethod(QMetaObject::normalizedSignature(signature)), 0)
          << row.meta->className() << "::" << signature;
}

}  // namespace
