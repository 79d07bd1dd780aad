// The zoom and go-to-page dialogs on the offscreen platform: what they start with, how they
// clamp, and what OK hands back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QSlider>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QTimer>

#include <functional>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "viewer/ui/page_dialogs.h"
#include "viewer/ui/tests/staged_texts.h"

namespace {

// Runs the dialog; act runs once it is shown and ends it.
template <class Dialog>
int RunDialog(Dialog& dialog, const std::function<void()>& act) {
  QTimer::singleShot(0, &dialog, act);
  return dialog.DoModal();
}

class PageDialogsTest : public QtTest {};

TEST_F(PageDialogsTest, ZoomStartsClampedAndOkReadsTheText) {
  CDlgZoom dialog(viewer_test::StagedTexts("deuView.so"));
  dialog.m_nZoom = 5000;
  dialog.m_nResolution = 150;
  const int result = RunDialog(dialog, [&] {
    EXPECT_FALSE(dialog.windowTitle().isEmpty());
    for (const char* label : {"1000", "1003"}) {
      const QLabel* shown = dialog.findChild<QLabel*>(label);
      ASSERT_NE(shown, nullptr) << label;
      EXPECT_TRUE(shown->text().endsWith(':')) << label;
    }
    EXPECT_EQ(dialog.Combo()->currentText(), "2000");
    EXPECT_EQ(dialog.Combo()->count(), 15);
    EXPECT_TRUE(dialog.Radio96()->isChecked());
    EXPECT_FALSE(dialog.Radio200()->isEnabled()) << "until the dialog is expanded";
    dialog.Combo()->setEditText("3000");
    dialog.OnEditChange();
    EXPECT_EQ(dialog.Combo()->currentText(), "2000");
    dialog.Combo()->setEditText("150 %");
    dialog.OnExpand();
    EXPECT_FALSE(dialog.ExpandButton()->isEnabled());
    dialog.Radio200()->setChecked(true);
    dialog.OnOK();
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dialog.m_nZoom, 150);
  EXPECT_EQ(dialog.m_nResolution, 200);
  EXPECT_EQ(CDlgZoom::ZoomOfText("0"), 1);
  EXPECT_EQ(CDlgZoom::ZoomOfText("abc"), 1);

  CDlgZoom zero(viewer_test::StagedTexts("deuView.so"));
  zero.m_nZoom = 0;
  RunDialog(zero, [&] {
    EXPECT_EQ(zero.Combo()->currentText(), "100");
    zero.reject();
  });
}

TEST_F(PageDialogsTest, GotoPageOffersEveryPage) {
  CDlgGotoPage dialog(viewer_test::StagedTexts("deuView.so"));
  dialog.m_nPageCount = 5;
  dialog.m_nCurrentPage = 3;
  EXPECT_EQ(RunDialog(dialog, [&] {
              EXPECT_FALSE(dialog.windowTitle().isEmpty());
              const auto labels = dialog.findChildren<QLabel*>();
              ASSERT_EQ(labels.size(), 1);
              EXPECT_EQ(labels[0]->buddy(), dialog.Combo()) << "the combo box is labelled";
              EXPECT_EQ(dialog.Combo()->count(), 5);
              EXPECT_EQ(dialog.Combo()->currentIndex(), 2);
              dialog.Combo()->setCurrentIndex(4);
              dialog.OnOK();
            }),
            1);
  EXPECT_EQ(dialog.m_nCurrentPage, 5);

  CDlgGotoPage outside(viewer_test::StagedTexts("deuView.so"));
  outside.m_nPageCount = 2;
  outside.m_nCurrentPage = 7;
  RunDialog(outside, [&] {
    EXPECT_EQ(outside.Combo()->currentIndex(), -1);
    outside.OnOK();
  });
  EXPECT_EQ(outside.m_nCurrentPage, 0) << "nothing chosen";
}

// The slider has its name beside it, with the value it stands at.
TEST_F(PageDialogsTest, ThresholdSliderIsNamedWithItsValue) {
  CDlgThreshold dialog(nullptr, QStringLiteral("Schwellwert:"));
  dialog.m_nThreshold = 40;
  const int result = RunDialog(dialog, [&] {
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("1024"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Schwellwert: 40");
    EXPECT_EQ(label->buddy(), dialog.Slider());
    dialog.Slider()->setValue(-126);
    EXPECT_EQ(label->text(), "Schwellwert: -126");
    dialog.OnOK();
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dialog.m_nThreshold, -126);
}

// Without a title of its own the dialog shows the program's name, which fits in its title bar
// beside the bar's buttons (a narrow dialog had it cut to "Varen... Viewer").
TEST_F(PageDialogsTest, ThresholdDialogIsWideEnoughForTheProgramsName) {
  const QString name = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Varentek Quillbox Viewer"));
  CDlgThreshold dialog(nullptr, QStringLiteral("Schwellwert:"));
  QFont bold = dialog.font();
  bold.setBold(true);
  int width = 0;
  RunDialog(dialog, [&] {
    width = dialog.width();
    dialog.reject();
  });
  EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(QStringLiteral("Varentek Quillbox Viewer")) + 100);
  QGuiApplication::setApplicationDisplayName(name);
}

}  // namespace
