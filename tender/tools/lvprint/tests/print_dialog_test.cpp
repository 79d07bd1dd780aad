// The options dialog on the offscreen platform: what -term hides, the names d83NameChanged
// fills in and when "Drucken" is enabled.
#include "tender/tools/lvprint/print_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "tender/tools/lvprint/file_name_edit.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

QApplication& LvprintOffscreenApp() {
  static int argc = 1;
  static char name[] = "lvprint_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

QPushButton* PrintButton(const lvprint::PrintDialog& dialog) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text() == "Drucken") return button;
  return nullptr;
}

QLineEdit* FieldEdit(const lvprint::PrintDialog& dialog, const char* name) {
  auto* field = dialog.findChild<lvprint::FileNameEdit*>(name);
  return field ? field->lineEdit() : nullptr;
}

TEST(LvprintDialog, TermHidesTheFilesAndChecksClosing) {
  LvprintOffscreenApp();
  lvprint::PrintJob job;
  job.term = true;
  job.deckblatt = true;
  lvprint::PrintDialog dialog;
  dialog.setJob(job);
  EXPECT_EQ(dialog.objectName(), "PrintOptions");
  EXPECT_EQ(dialog.windowTitle(), "LV-Druck Optionen");
  QGroupBox* files = nullptr;
  for (QGroupBox* box : dialog.findChildren<QGroupBox*>())
    if (box->title() == "Dateien") files = box;
  ASSERT_NE(files, nullptr);
  EXPECT_TRUE(files->isHidden());
  int checked = 0;
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
    if (box->isChecked()) checked += box->text() == "nach Druck beenden" || box->text() == "Deckblatt" ? 1 : 100;
  EXPECT_EQ(checked, 2);
}

TEST(LvprintDialog, TenderNameFillsBidAndPdfAndEnablesPrinting) {
  LvprintOffscreenApp();
  const fs::path dir = qem::testing::FreshTempPath("dialog");
  fs::create_directories(dir);
  qem::testing::WriteWholeFile(dir / "t.x83", "<GAEB/>");
  qem::testing::WriteWholeFile(dir / "t.d84", "x");
  lvprint::PrintJob job;
  job.tenderFile = QString::fromStdString((dir / "t.x83").string());
  lvprint::PrintDialog dialog;
  dialog.setJob(job);
  QPushButton* print = PrintButton(dialog);
  ASSERT_NE(print, nullptr);
  // The starting names do not pass through d83NameChanged: no bid and no PDF yet.
  EXPECT_EQ(FieldEdit(dialog, "d84")->text(), "");
  EXPECT_FALSE(print->isEnabled());

  FieldEdit(dialog, "d83")->setText(QString::fromStdString((dir / "missing.x83").string()));
  EXPECT_EQ(FieldEdit(dialog, "pdf")->text(), "");
  FieldEdit(dialog, "d83")->setText(QString::fromStdString((dir / "t.x83").string()));
  EXPECT_EQ(FieldEdit(dialog, "d84")->text().toStdString(), (dir / "t.d84").string());
  EXPECT_EQ(FieldEdit(dialog, "pdf")->text().toStdString(), (dir / "t.pdf").string());
  EXPECT_TRUE(print->isEnabled());

  FieldEdit(dialog, "d84")->setText(QString::fromStdString((dir / "gone.d84").string()));
  EXPECT_FALSE(print->isEnabled());
  FieldEdit(dialog, "d84")->setText(QString());
  EXPECT_TRUE(print->isEnabled());
}

// A person typing a tender's name key by key: the partial names pass existing folders ("/",
// "/tmp") and end at an existing file; every key lands in the field, the focus stays there and
// the PDF field gets the tender's PDF name only once the whole name names the file.
TEST(LvprintDialog, TypingANameKeyByKeyKeepsEveryKeyInTheField) {
  LvprintOffscreenApp();
  const fs::path dir = qem::testing::FreshTempPath("typing");
  fs::create_directories(dir);
  qem::testing::WriteWholeFile(dir / "x.d83", "<GAEB/>");
  const QString typed = QString::fromStdString((dir / "x.d83").string());
  lvprint::PrintDialog dialog;
  dialog.setJob(lvprint::PrintJob{});
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QLineEdit* d83 = FieldEdit(dialog, "d83");
  ASSERT_EQ(QApplication::focusWidget(), d83);
  for (const QChar c : typed) {
    QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    if (c == '/' && FieldEdit(dialog, "pdf")->text().isEmpty()) continue;
    EXPECT_EQ(FieldEdit(dialog, "pdf")->text().toStdString(), d83->text() == typed ? (dir / "x.pdf").string() : "")
        << "after " << d83->text().toStdString();
  }
  EXPECT_EQ(d83->text(), typed);
  EXPECT_EQ(QApplication::focusWidget(), d83);
  EXPECT_EQ(FieldEdit(dialog, "pdf")->text().toStdString(), (dir / "x.pdf").string());
  EXPECT_TRUE(PrintButton(dialog)->isEnabled());

  // The same name chosen through "Durchsuchen..." hands the focus to "Drucken".
  d83->clear();
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!files || !files->isVisible()) return;
    answer.stop();
    // The name typed into the dialog as a person would; the dialog's folder listing loads late.
    files->setDirectory(QString::fromStdString(dir.string()));
    if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) name->setText(typed);
    static_cast<QDialog*>(files)->done(QDialog::Accepted);
  });
  answer.start(20);
  dialog.findChild<lvprint::FileNameEdit*>("d83")->browseButton()->click();
  EXPECT_EQ(d83->text(), typed);
  EXPECT_EQ(dialog.focusWidget(), PrintButton(dialog));
}

}  // namespace
