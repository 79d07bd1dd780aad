// The resizer on real widgets under the offscreen platform.
#include "core/dialog/dlg_resizer.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTextEdit>
#include <memory>

#include "platform/ui/qt/tests/qt_test_app.h"

namespace {

// The dialog owns both controls as Qt children, so the raw pointers are valid only while it lives
// and they are not deleted.
class DlgResizerTest : public QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    m_dialog = std::make_unique<QDialog>();
    m_dialog->resize(400, 300);
    m_text = new QTextEdit(m_dialog.get());
    // AddControl searches by object name, so these names must equal the ids the tests pass.
    m_text->setObjectName("IDC_TEXT");
    m_text->setGeometry(10, 10, 380, 240);  // margins 10 all round
    m_ok = new QPushButton(m_dialog.get());
    m_ok->setObjectName("IDOK");
    m_ok->setGeometry(310, 260, 80, 30);
  }

  std::unique_ptr<QDialog> m_dialog;
  QTextEdit* m_text = nullptr;
  QPushButton* m_ok = nullptr;
};

TEST_F(DlgResizerTest, AnchoredControlsFollowTheirCorners) {
  CqemDlgResizer resizer(m_dialog.get());
  resizer.AddControl("IDC_TEXT", qemAnchorTopLeft, qemAnchorBottomRight);
  // The button's offsets are 310 - 400 = -90 and 260 - 300 = -40, so at 600 by 500 it lands on
  // 510, 460.
  resizer.AddControl("IDOK", qemAnchorBottomRight, qemNoAnchor);
  ASSERT_EQ(resizer.GetCount(), 2u);

  m_dialog->resize(600, 500);
  resizer.Layout();
  EXPECT_EQ(m_text->geometry(), QRect(10, 10, 580, 440));  // grows, margins kept
  EXPECT_EQ(m_ok->geometry(), QRect(510, 460, 80, 30));    // moves, size kept

  // Going back to the first size must give the first rectangles exactly, since the offsets are not
  // measured again.
  m_dialog->resize(400, 300);
  resizer.Layout();
  EXPECT_EQ(m_text->geometry(), QRect(10, 10, 380, 240));
  EXPECT_EQ(m_ok->geometry(), QRect(310, 260, 80, 30));
}

TEST_F(DlgResizerTest, HalfAnchorsUseIntegerPercentages) {
  CqemDlgResizer resizer(m_dialog.get());
  // Left edge at the centre, right edge at the right: the control takes the right half.
  resizer.AddControl("IDOK", 50, 100, 100, 100);
  // The odd width makes the division round down: 200.5 becomes 200, so the left edge stays while
  // the right edge moves by one pixel and the width grows from 80 to 81.
  m_dialog->resize(401, 300);
  resizer.Layout();
  // x = (310 - 200) + 401*50/100 = 310; right = 401 + (390 - 400) = 391.
  EXPECT_EQ(m_ok->geometry(), QRect(310, 260, 81, 30));
}

TEST_F(DlgResizerTest, UnknownControlsAndNoDialogAreIgnored) {
  CqemDlgResizer resizer(m_dialog.get());
  resizer.AddControl("IDC_MISSING", qemAnchorTopLeft, qemAnchorBottomRight);
  EXPECT_EQ(resizer.GetCount(), 0u);

  CqemDlgResizer empty;
  empty.AddControl("IDOK", qemAnchorTopLeft, qemAnchorBottomRight);
  empty.Layout();
  EXPECT_EQ(empty.GetCount(), 0u);
}

TEST_F(DlgResizerTest, NestedControlsAndDeletedControls) {
  auto* group = new QWidget(m_dialog.get());
  group->setGeometry(20, 20, 200, 100);
  auto* inner = new QPushButton(group);
  inner->setObjectName("IDC_INNER");
  inner->setGeometry(5, 5, 50, 20);  // at (25, 25) in the dialog
  CqemDlgResizer resizer(m_dialog.get());
  // The left offset is 25 - 400 = -375. At width 500 the control stands at 125 in the dialog,
  // which is 105 inside the group at 20.
  resizer.AddControl("IDC_INNER", qemAnchorTopRight, qemNoAnchor);
  resizer.AddControl("IDOK", qemAnchorBottomRight, qemNoAnchor);
  // Deleting the button clears the resizer's QPointer, but its item stays in the list until
  // DeleteItems.
  delete m_ok;
  m_ok = nullptr;
  m_dialog->resize(500, 300);
  resizer.Layout();  // the deleted control is skipped
  EXPECT_EQ(inner->geometry(), QRect(105, 5, 50, 20));
  resizer.DeleteItems();
  EXPECT_EQ(resizer.GetCount(), 0u);
}

}  // namespace
