// The print dialog offscreen: the page range, selection and print-to-file offers by flags, the
// page limits, the setup-only form, and the answer of its buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintDialog>
#include <QTimer>

#include <functional>

#include "platform/suite/ctl/print_dialog.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/tests/qt_test_app.h"

namespace {

using PrintDialogTest = QtTest;

// Runs the dialog; while it is shown, look is called with it and then accept or reject ends it.
int RunPrintDialog(CqemPrintDialog& dialog, const std::function<void(QPrintDialog&)>& look, bool accept) {
  // Queued before DoModal blocks, this runs inside the dialog's own event loop. The captures by
  // reference hold, because this function does not return until the dialog has ended.
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* shown = qobject_cast<QPrintDialog*>(widget);
      // Other top-level widgets may exist, hidden ones too; the visible print dialog is the one
      // DoModal is running.
      if (!shown || !shown->isVisible()) continue;
      // Has to come before accept or reject, as the dialog is a local of DoModal and is gone once
      // that returns.
      look(*shown);
      if (accept) {
        shown->accept();
      } else {
        shown->reject();
      }
      return;
    }
    ADD_FAILURE() << "no print dialog shown";
  });
  return dialog.DoModal();
}

TEST_F(PrintDialogTest, FlagsLimitWhatIsOfferedAndTheButtonsAnswer) {
  struct Case {
    const char* what;
    DWORD flags;
    bool range, selection, toFile;
  };
  // The expected offers are the flags reversed: 0 offers all three, and PD_NOPAGENUMS alone
  // removes only the range. PD_USEDEVMODECOPIES affects none of them and is only read back through
  // GetFlags.
  const Case kCases[] = {
      {"no flags", 0, true, true, true},
      {"the viewer's flags", PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_NOSELECTION, false, false, false},
      {"no page numbers only", PD_NOPAGENUMS, false, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CqemPrintDialog dialog(false, c.flags);
    dialog.SetMinMaxPage(1, 7);
    EXPECT_EQ(dialog.GetFlags(), c.flags);
    // The checks inside the callback prove nothing unless it ran, so that is recorded and tested
    // separately.
    bool looked = false;
    const int answer = RunPrintDialog(
        dialog,
        [&](QPrintDialog& shown) {
          looked = true;
          EXPECT_EQ(shown.objectName(), "qemPrintDialog");
          EXPECT_EQ(shown.testOption(QAbstractPrintDialog::PrintPageRange), c.range);
          EXPECT_EQ(shown.testOption(QAbstractPrintDialog::PrintSelection), c.selection);
          EXPECT_EQ(shown.testOption(QAbstractPrintDialog::PrintToFile), c.toFile);
          EXPECT_EQ(shown.minPage(), 1);
          EXPECT_EQ(shown.maxPage(), 7);
        },
        false);
    EXPECT_TRUE(looked);
    EXPECT_EQ(answer, IDCANCEL);
  }
  // With flags 0 the normal form would offer a page range, so its absence here comes from
  // setupOnly.
  CqemPrintDialog setup(true, 0);
  EXPECT_EQ(RunPrintDialog(
                setup, [](QPrintDialog& shown) { EXPECT_FALSE(shown.testOption(QAbstractPrintDialog::PrintPageRange)); },
                true),
            IDOK);
}

TEST_F(PrintDialogTest, PageLimitsStayOrdered) {
  CqemPrintDialog dialog(false, 0);
  // The minimum 0 is raised to 1 first, then -3 is raised to that minimum.
  dialog.SetMinMaxPage(0, -3);
  EXPECT_EQ(dialog.GetMinPage(), 1);
  EXPECT_EQ(dialog.GetMaxPage(), 1);
  // When the two are in the wrong order the minimum wins: 2 is raised to 3, and the range is one
  // page.
  dialog.SetMinMaxPage(3, 2);
  EXPECT_EQ(dialog.GetMinPage(), 3);
  EXPECT_EQ(dialog.GetMaxPage(), 3);
}

}  // namespace
