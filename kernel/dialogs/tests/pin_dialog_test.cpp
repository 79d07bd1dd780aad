// The PIN dialog under QTest keys: length rule, mask, keys that change nothing, the PIN pad.
#include "kernel/dialogs/pin_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "core/config/options_client.h"
#include "kernel/cards/card_layer.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

using PinDialogTest = DialogTest;

TEST_F(PinDialogTest, OkFollowsTheLengthLimitsAndOnlyStarsAreShown) {
  // Option 0x22 is off, because together with a PIN pad it would answer without a window, as the
  // PIN pad test below shows.
  auto options = FileOptions({{0x22, "dword:00000000"}}, "pin-limits");
  CqemPinEntry entry;
  entry.m_lMinLength = 6;
  entry.m_lMaxLength = 8;
  CqemPinDialog dialog(nullptr, nullptr, options.get());
  dialog.m_pPinEntry = &entry;
  ASSERT_TRUE(dialog.OnInitDialog());
  CqemPinEdit* edit = dialog.PinEdit();
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  EXPECT_FALSE(dialog.PinPadButton()->isEnabled()) << "no PIN pad";

  // The steps add up to 5, 6, 8 and 9 characters. With limits of 6 and 8, both inclusive, OK is
  // enabled for the middle two.
  const struct {
    const char* typed;  // appended to what was typed before
    bool ok;
  } kSteps[] = {{"12345", false}, {"6", true}, {"78", true}, {"9", false}};
  std::string all;
  for (const auto& step : kSteps) {
    QTest::keyClicks(edit, step.typed);
    all += step.typed;
    SCOPED_TRACE(all);
    EXPECT_EQ(dialog.OkButton()->isEnabled(), step.ok);
    EXPECT_EQ(edit->text(), QString(static_cast<qsizetype>(all.size()), '*'));
    // In a password echo mode text() would return the PIN itself. Here the stars are the line's
    // real text, and the typed characters are reachable through Secret() instead.
    EXPECT_EQ(edit->displayText(), edit->text());
  }
  // The maximum governs the OK button, not the field: the ninth character is kept.
  EXPECT_EQ(edit->Secret(), "123456789");

  // Keys and mouse presses that edit a normal line change nothing here.
  QApplication::clipboard()->setText("000");
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Left);
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete);
  // On a normal line, Ctrl+A and Ctrl+X would empty the text, and the click followed by Delete
  // would remove a character near the start. Either would leave the stars and the secret out of
  // step.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->Secret(), "123456789");
  EXPECT_EQ(edit->text(), "*********");
  // The cursor is still behind the last of the nine stars, so neither Left, Home nor the click has
  // moved it.
  EXPECT_EQ(edit->cursorPosition(), 9);

  // Backspace is the one editing key that works. It takes the last character off the secret, and
  // the eight that remain are within the maximum again, so OK is enabled further down.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->Secret(), "12345678");
  {
    CqemPinEdit other(nullptr, nullptr);
    QTest::keyClicks(&other, "4711");
    other.clear();  // the line's own clear takes the secret along
    EXPECT_TRUE(other.Secret().empty());
    EXPECT_TRUE(other.text().isEmpty());
  }
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  dialog.OnOK();
  CqemString pin;
  dialog.TakeResult(pin);
  EXPECT_STREQ(pin.GetText(), "12345678");
  CqemString again;
  // A second take shows that the first one handed the PIN over and left no copy behind, either in
  // the result or in the field.
  dialog.TakeResult(again);
  EXPECT_TRUE(again.IsEmpty()) << "the result is wiped once taken";
  EXPECT_TRUE(edit->Secret().empty());
}

TEST_F(PinDialogTest, WithoutAPinEntryAnyPinWillDoAndBackspaceOnNothingIsHarmless) {
  auto options = FileOptions({{0x22, "dword:00000000"}}, "pin-free");
  CqemPinDialog dialog(nullptr, nullptr, options.get());
  // No PIN entry is set, so there are no length limits; the capability bit alone enables the PIN
  // pad button.
  dialog.m_dwCapabilities = CqemPinDialog::kHasPinPad;
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_TRUE(dialog.PinPadButton()->isEnabled());
  EXPECT_EQ(dialog.OkButton()->text(), German(101));
  EXPECT_EQ(dialog.PinPadButton()->text(), German(4122));
  EXPECT_EQ(dialog.windowTitle(), "Varentek Quillbox");
  // Backspace on an empty field must leave it empty. OK stays disabled at zero characters and is
  // enabled from the first one.
  QTest::keyClick(dialog.PinEdit(), Qt::Key_Backspace);
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  QTest::keyClicks(dialog.PinEdit(), "1");
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
}

TEST_F(PinDialogTest, APinPadReaderAnswersStarWithoutAWindow) {
  struct Case {
    const char* name;
    const char* option22;
    const char* option23;
    DWORD selection;
    DWORD capabilities;
    bool star;
  };
  // Bit 0 of the selection decides which option counts: clear reads 0x22, set reads 0x23. The star
  // also needs capability bit 0x2. The third row has 0x22 on but reads 0x23, which is off, so a
  // window comes up despite the PIN pad.
  const Case kCases[] = {
      {"0x22 set, PIN pad", "dword:00000001", "dword:00000000", 0, 0x2, true},
      {"0x22 set, no PIN pad", "dword:00000001", "dword:00000000", 0, 0x1, false},
      {"selection bit 0 reads 0x23", "dword:00000001", "dword:00000000", 1, 0x2, false},
      {"0x23 set for that entry", "dword:00000000", "dword:00000001", 1, 0x2, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto options = FileOptions({{0x22, c.option22}, {0x23, c.option23}}, c.name);
    CqemPinEntry entry;
    entry.m_dwSelection = c.selection;
    CqemPinDialog dialog(nullptr, nullptr, options.get());
    dialog.m_pPinEntry = &entry;
    dialog.m_dwCapabilities = c.capabilities;
    // The window, when it comes, is cancelled by the script.
    platform::ui::DialogStep cancel;
    cancel.button = "IDCANCEL";
    platform::ui::DialogScript::Activate(platform::ui::DialogScript({cancel}));
    const int answer = dialog.DoModal();
    CqemString result;
    dialog.TakeResult(result);
    EXPECT_EQ(answer, c.star ? kDialogOk : kDialogCancel);
    // The unused cancel step proves that no window appeared: one step is left when the star was
    // returned directly, none when the script had to cancel a window.
    EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), c.star ? 1u : 0u) << "a window was shown";
    EXPECT_STREQ(result.GetText(), c.star ? "*" : "");
  }
}

TEST_F(PinDialogTest, AScriptAnswersThePinFieldByItsStarsAndNeverLogsThePin) {
  auto options = FileOptions({{0x22, "dword:00000000"}}, "pin-script");
  struct Case {
    const char* typed;
    int answer;
    const char* pin;
  };
  // Nine characters: the field takes them all, but OK stays disabled above the maximum.
  const Case kCases[] = {{"123456", kDialogOk, "123456"}, {"123456789", kDialogCancel, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    CqemPinEntry entry;
    entry.m_lMinLength = 6;
    entry.m_lMaxLength = 8;
    CqemPinDialog dialog(nullptr, nullptr, options.get());
    dialog.m_pPinEntry = &entry;
    platform::ui::DialogStep step;
    // The step names no button, so the script goes for IDOK after filling in field 234.
    step.entries = {{"234", c.typed}};
    platform::ui::DialogScript::Activate(platform::ui::DialogScript({step}));
    // The capture must enclose DoModal, since the script writes its log to stderr while the dialog
    // runs.
    testing::internal::CaptureStderr();
    const int answer = dialog.DoModal();
    const std::string log = testing::internal::GetCapturedStderr();
    CqemString result;
    dialog.TakeResult(result);
    EXPECT_EQ(answer, c.answer);
    EXPECT_STREQ(result.GetText(), c.pin);
    // One search covers both rows, because the longer PIN begins with the same six digits.
    EXPECT_EQ(log.find("123456"), std::string::npos) << log;
    if (c.answer == kDialogOk) {
      EXPECT_NE(log.find("234=***"), std::string::npos) << log;
      EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
    } else {
      // With nine characters IDOK is disabled. The script records that as its single failure, and
      // the dialog ends as cancelled with an empty result. The size is asserted first because the
      // next line reads element 0.
      ASSERT_EQ(platform::ui::DialogScript::Failures().size(), 1u);
      const std::string failure = platform::ui::DialogScript::Failures()[0];
      EXPECT_NE(failure.find("IDOK cannot be pressed"), std::string::npos) << failure;
    }
  }
}

}  // namespace
