// Qt's own translations by the suite's language codes: the file dialog's buttons and title read
// German for "deu" and "de_DE", English again for "eng".
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

#include "platform/ui/qt/qt_translations.h"
#include "platform/ui/qt/tests/qt_test_app.h"

namespace {

class QtTranslationsTest : public QtTest {};

// The texts of Qt's own open dialog (its widgets, as the suite's file dialog shows it).
QStringList OpenDialogTexts() {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList texts{dialog.windowTitle()};
  if (auto* box = dialog.findChild<QDialogButtonBox*>())
    for (QAbstractButton* button : box->buttons()) texts << button->text();
  return texts;
}

TEST_F(QtTranslationsTest, TheFileDialogReadsTheChosenLanguage) {
  ASSERT_TRUE(platform::ui::LoadQtTranslations("deu")) << "qt6-translations-l10n is installed";
  QStringList texts = OpenDialogTexts();
  EXPECT_TRUE(texts.contains(QString::fromUtf8("\xC3\x96" "ffnen"))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("&Abbrechen") || texts.contains("Abbrechen")) << texts.join('|').toStdString();

  static_cast<void>(platform::ui::LoadQtTranslations("eng"));
  texts = OpenDialogTexts();
  EXPECT_TRUE(texts.contains("Open")) << "the German one is gone: " << texts.join('|').toStdString();

  EXPECT_TRUE(platform::ui::LoadQtTranslations("de_DE"));
  EXPECT_TRUE(OpenDialogTexts().contains(QString::fromUtf8("\xC3\x96" "ffnen")));
  EXPECT_FALSE(platform::ui::LoadQtTranslations(""));
  EXPECT_FALSE(platform::ui::LoadQtTranslations("xx"));
  EXPECT_TRUE(OpenDialogTexts().contains("Open"));
}

}  // namespace
