// The viewer's bases in the control library: the frame window's platform window, the dialog
// base's name and modal answer, and the file dialog's filter text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

#include "platform/suite/ctl/dialog.h"
#include "platform/suite/ctl/file_dialog.h"
#include "platform/suite/ctl/frame_window.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/window.h"

namespace {

using FrameWindowTest = QtTest;

// Checks the frame's platform window from creation to closing, then the dialog base's answers and
// the file dialog's filter text. CountingFrame records what reaches its virtual methods, so a test
// can send messages to the handle and see them arrive. Its OnCreate succeeds only the first time,
// which lets a second Create show the failing path. The modal dialog is ended by a script prepared
// beforehand.
class CountingFrame final : public CqemFrameWnd {
 public:
  int created = 0;
  std::vector<UINT> commands;
  bool closed = false;

 protected:
  int OnCreate() override { return ++created == 1 ? 0 : -1; }
  bool OnCommand(UINT id) override {
    commands.push_back(id);
    return true;
  }
  void closeEvent(QCloseEvent* event) override {
    closed = true;
    // The base accepts the event; without that the frame would not be sure to hide, which the test
    // checks after WM_CLOSE.
    CqemFrameWnd::closeEvent(event);
  }
};

TEST_F(FrameWindowTest, PlatformWindowCarriesCloseCommandsAndGuardedTitles) {
  CountingFrame frame;
  EXPECT_EQ(frame.GetSafeHwnd(), nullptr);
  ASSERT_EQ(frame.Create(), 0);
  const HWND hwnd = frame.GetSafeHwnd();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(CqemFrameWnd::FromHandle(hwnd), &frame);
  EXPECT_EQ(CqemFrameWnd::FromHandle(nullptr), nullptr);
  char name[32] = {};
  EXPECT_GT(GetClassNameA(hwnd, name, sizeof name), 0);
  EXPECT_STREQ(name, "qemCtlFrame");

  // Both ways to a title are tried without a scope: the method answers false, the message -1.
  EXPECT_FALSE(frame.SetWindowText("weg"));
  EXPECT_EQ(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("fremd")), -1);
  {
    CqemCtlTextEnabler enabler;
    EXPECT_TRUE(frame.SetWindowText("Viewer"));
  }
  EXPECT_EQ(frame.windowTitle(), "Viewer");
  char title[32] = {};
  // SetWindowText has to change two texts, Qt's title and the platform window's, so each is read
  // on its own.
  GetWindowTextA(hwnd, title, sizeof title);
  EXPECT_STREQ(title, "Viewer");

  // Shown first, because a frame that was never visible would pass the isVisible check after
  // closing.
  frame.show();
  // 0 means handled, since this OnCommand returns true; the base class's false would give 1.
  EXPECT_EQ(SendMessageA(hwnd, WM_COMMAND, 33103, 0), 0);
  ASSERT_EQ(frame.commands.size(), 1u);
  EXPECT_EQ(frame.commands[0], 33103u);
  EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(frame.closed);
  EXPECT_FALSE(frame.isVisible());
  // The window already exists, so this call only runs OnCreate again, whose counter is now 2.
  EXPECT_EQ(frame.Create(), -1) << "OnCreate's -1 stops the creation";
}

TEST_F(FrameWindowTest, DialogBaseIsNamedByItsTemplateAndAnswersOkOrCancel) {
  CqemDialog dialog(135);
  EXPECT_EQ(dialog.objectName(), "135");
  EXPECT_EQ(dialog.TemplateId(), 135u);
  auto* okButton = new QPushButton("OK", &dialog);
  okButton->setObjectName("IDOK");
  QObject::connect(okButton, &QPushButton::clicked, &dialog, &QDialog::accept);
  auto* cancelButton = new QPushButton("Abbrechen", &dialog);
  cancelButton->setObjectName("IDCANCEL");
  QObject::connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
  platform::ui::DialogStep ok;
  ok.match = "135";
  platform::ui::DialogStep cancel;
  cancel.match = "135";
  // The first step leaves its button unset and ends the dialog by OK; this one has to name its
  // button to get the other answer.
  cancel.button = "IDCANCEL";
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({ok, cancel}));
  // Each run uses up one step in order: the first gives 1, the second 2.
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_EQ(dialog.DoModal(), 2);
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
  platform::ui::DialogScript::Deactivate();
}

TEST(FileDialogFilter, PairsBecomeQtFilters) {
  // The text splits into six parts, the last two empty; the loop stops at the empty description
  // after two pairs.
  EXPECT_EQ(CqemFileDialog::QtFilter("All documents|*.tif;*.pdf|All files|*||"),
            "All documents (*.tif *.pdf);;All files (*)");
  EXPECT_EQ(CqemFileDialog::QtFilter("||"), "");
  // One "|" gives the parts "Odd" and "", which is a full pair, so it stays with empty patterns.
  EXPECT_EQ(CqemFileDialog::QtFilter("Odd|"), "Odd ()");
}

}  // namespace
