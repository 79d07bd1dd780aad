// The information window: size, taskbar edges, and what the user's hide box does.
#include "desktop/tray_lib/info_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "desktop/tray_lib/tests/tray_test_support.h"
#include "desktop/tray_lib/tray_app.h"
#include "platform/ui/qt/tests/qt_test_app.h"

namespace {

// The layout tests feed plain rectangles to static functions; the others drive a real window and
// find its text label and hide box by the object names 202 and 203. Layout and Hide return when
// the slide has ended, whereas BeginLayout and BeginHide only start or queue a move, which plays
// while events are pumped. IsShown tells where the window is heading and isVisible what is on the
// screen now, so the two can differ during a slide.
TEST(InfoDlgLayout, NarrowTextTakesTheBoxWidth) {
  EXPECT_EQ(CqemTrayInfoDlg::NoteSize(QSize(10, 13), QSize(80, 20)), QSize(100, 57));
  EXPECT_EQ(CqemTrayInfoDlg::NoteSize(QSize(150, 13), QSize(80, 20)), QSize(185, 57));
}

TEST(InfoDlgLayout, FourTaskbarEdges) {
  constexpr int kWidth = 1000, kHeight = 800, kW = 100, kH = 50;
  struct Case {
    const char* name;
    RECT taskbar;
    CqemTrayInfoDlg::Edge edge;
    RECT target;
  };
  // The note touches the taskbar's inner edge: 960 - 100 = 860 on the right, 770 - 50 = 720 at the
  // bottom. Beside an upright taskbar it ends 2 pixels above the screen's bottom, at 798.
  const Case kCases[] = {
      {"right", {960, 0, 1000, 800}, CqemTrayInfoDlg::kRight, {860, 748, 960, 798}},
      {"bottom", {0, 770, 1000, 800}, CqemTrayInfoDlg::kBottom, {900, 720, 1000, 770}},
      {"top", {0, 0, 1000, 30}, CqemTrayInfoDlg::kTop, {900, 30, 1000, 80}},
      {"left", {0, 0, 40, 800}, CqemTrayInfoDlg::kLeft, {40, 748, 140, 798}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RECT target{};
    EXPECT_EQ(CqemTrayInfoDlg::ChooseEdge(c.taskbar, kWidth, kHeight, kW, kH, &target), c.edge);
    EXPECT_EQ(target.left, c.target.left);
    EXPECT_EQ(target.top, c.target.top);
    EXPECT_EQ(target.right, c.target.right);
    EXPECT_EQ(target.bottom, c.target.bottom);
  }
  // No taskbar known: a 34-pixel strip along the bottom, so the note sits above it.
  const RECT strip = CqemTrayInfoDlg::TaskbarRect({0, 0, 8, 8}, kWidth, kHeight);
  // The 8 by 8 rectangle passed in counts as no taskbar. The strip then starts at 766, and the
  // 50-pixel note above it ends there.
  EXPECT_EQ(strip.top, kHeight - 34);
  EXPECT_EQ(strip.right, kWidth);
  RECT target{};
  EXPECT_EQ(CqemTrayInfoDlg::ChooseEdge(strip, kWidth, kHeight, kW, kH, &target),
            CqemTrayInfoDlg::kBottom);
  EXPECT_EQ(target.bottom, kHeight - 34);
}

TEST(InfoDlgLayout, SlidesStepFromTheEdge) {
  const QRect r(900, 720, 100, 50);
  // The top is 720 + d, so the slide starts at 770 and its last step is 725. The resting place 720
  // is not in the list.
  const auto in = CqemTrayInfoDlg::SlideInSteps(CqemTrayInfoDlg::kBottom, r, 100, 50);
  ASSERT_EQ(in.size(), 10u);  // d = 50, 45, ..., 5
  EXPECT_EQ(in.front(), QRect(900, 770, 100, 50));
  EXPECT_EQ(in.back(), QRect(900, 725, 100, 50));
  // Towards the right edge the note gets narrower as it moves: at d = 90 the left is 900 + 90 =
  // 990 and the width 100 - 90 + 3 = 13.
  const auto out = CqemTrayInfoDlg::SlideOutSteps(CqemTrayInfoDlg::kRight, r, 100, 50);
  ASSERT_EQ(out.size(), 10u);  // d = 0, 10, ..., 90
  EXPECT_EQ(out.back(), QRect(990, 720, 13, 50));
}

class InfoDlgTest : public QtTest {};

TEST_F(InfoDlgTest, EmptyTextShowsNothingAndTheHideBoxIsFinal) {
  CqemTrayInfoDlg dialog;
  dialog.Create();
  EXPECT_FALSE(dialog.isVisible()) << "empty text";
  EXPECT_FALSE(dialog.IsShown());

  dialog.SetText("<b>Karte</b> wird gelesen");
  dialog.Layout();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.IsShown());
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("202"));
  ASSERT_NE(label, nullptr);
  // With the plain format Qt shows the tags as characters instead of reading them as markup.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text().toStdString(), "<b>Karte</b> wird gelesen");

  auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("203"));
  ASSERT_NE(box, nullptr);
  // From here on the user's choice wins: neither a new text nor Layout may bring the window back,
  // and a further Hide must do no harm.
  box->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.IsClosedByUser());
  dialog.SetText("Die Datei wird signiert");
  dialog.Layout();
  EXPECT_FALSE(dialog.isVisible()) << "hidden for the life of the process";
  dialog.Hide(false);
  EXPECT_FALSE(dialog.isVisible());
}

// The text the first note slides in with, and the hide box, in the tray's language; the
// built-in German without modules.
TEST_F(InfoDlgTest, TheTemplateTextAndTheHideBoxSpeakTheTraysLanguage) {
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  // Unloads the modules on the way out, also when an assertion ends the test early, so that later
  // tests find the built-in German again.
  struct Unloaded {
    ~Unloaded() { TrayLanguages().Unload(); }
  } unloaded;
  // The row without modules has to come first, because modules loaded for a later row stay loaded
  // until the test ends.
  const struct {
    const char* code;  // nullptr: no modules
    const char* text;
    const char* hideBox;
  } kLanguages[] = {{nullptr, "Die Datei wird signiert", "&ausblenden"},
                    {"deu", "Die Datei wird signiert", "&ausblenden"},
                    {"eng", "The file is being signed", "&hide"}};
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.code ? language.code : "none");
    if (language.code) {
      // Both modules are loaded together on the first row that names a language. The row after it
      // finds slot 1 filled and only switches the selection.
      if (!TrayLanguages().GetSlotModule(1)) {
        ASSERT_TRUE(CqemSucceeded(TrayLanguages().LoadModule((stage + "/deuSEMk.so").c_str(), 1)));
        ASSERT_TRUE(CqemSucceeded(TrayLanguages().LoadModule((stage + "/engSEMk.so").c_str(), 2)));
      }
      ASSERT_TRUE(CqemSucceeded(TrayLanguages().SelectLanguage(language.code)));
    }
    CqemTrayInfoDlg dialog;
    // The label has its text before SetText and Create are called, so the constructor must already
    // use the selected language.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("202"))->text().toStdString(),
              language.text);
    dialog.SetText("x");
    dialog.Create();
    EXPECT_EQ(dialog.findChild<QCheckBox*>(QStringLiteral("203"))->text().toStdString(),
              language.hideBox);
    dialog.Hide(true);
  }
}

TEST_F(InfoDlgTest, HideSlidesOutAndEndsHidden) {
  CqemTrayInfoDlg dialog;
  dialog.SetText("x");
  dialog.Create();
  ASSERT_TRUE(dialog.IsShown());
  EXPECT_EQ(dialog.GetEdge(), CqemTrayInfoDlg::kBottom) << "no taskbar: the bottom strip";
  const QRect shown = dialog.geometry();
  auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("203"));
  EXPECT_EQ(shown.width(), box->sizeHint().width() + 20) << "narrow text: box width + 20";
  // With false the call plays the slide-out and returns when the window is hidden; with true,
  // further down, it hides without a slide. After either, unlike after the hide box, Layout may
  // show the window again.
  dialog.Hide(false);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.IsShown());
  dialog.Layout();
  EXPECT_TRUE(dialog.IsShown());
  dialog.Hide(true);
  EXPECT_FALSE(dialog.isVisible());
}

// The moves without waiting: the calls return while the note slides, and what the user sees
// keeps the order asked for.
TEST_F(InfoDlgTest, BegunMovesReturnAtOnceAndPlayInOrder) {
  CqemTrayInfoDlg dialog;
  dialog.SetText("Die Datei wird signiert");
  QElapsedTimer asked;
  asked.start();
  // No events are pumped between the two calls, so the slide-in has only begun when the hide is
  // requested, and the hide has to wait for its turn.
  dialog.BeginLayout();
  dialog.BeginHide();
  EXPECT_LT(asked.elapsed(), 100) << "a slide takes about 300 ms; neither call waits for it";
  EXPECT_TRUE(dialog.IsMoving());
  EXPECT_FALSE(dialog.IsShown()) << "a hide is asked for: it heads for hidden";
  EXPECT_TRUE(dialog.isVisible()) << "the slide-in has begun";

  // Sample the tops while it plays: it rises to its place, then sinks, then hides. (It shows at
  // its place just before the first step, as the blocking slide does.)
  std::vector<int> tops;
  const int placed = dialog.geometry().top();
  // Waits for the first step away from the resting place. A sample taken before it would be the
  // highest point at the very start and spoil the rise check below.
  PumpUntil([&] { return dialog.geometry().top() != placed; });
  PumpUntil([&] {
    // Equal neighbours are dropped, so the list holds only real changes of position.
    if (dialog.isVisible() && (tops.empty() || tops.back() != dialog.geometry().top()))
      tops.push_back(dialog.geometry().top());
    return !dialog.IsMoving();
  });
  ASSERT_FALSE(dialog.IsMoving());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.IsShown());
  ASSERT_GE(tops.size(), 3u);
  // Screen coordinates grow downwards, so the smallest top is the highest position.
  const auto highest = std::min_element(tops.begin(), tops.end());
  EXPECT_NE(highest, tops.begin()) << "it rose first";
  EXPECT_NE(highest, tops.end() - 1) << "and sank after";
  EXPECT_TRUE(std::is_sorted(tops.begin(), highest, std::greater<int>())) << "rising only";
  EXPECT_TRUE(std::is_sorted(highest, tops.end())) << "sinking only";
}

TEST_F(InfoDlgTest, OnlyTheNewestWaitingMoveIsKeptAndAnImmediateHideDropsThem) {
  CqemTrayInfoDlg dialog;
  dialog.SetText("first");
  dialog.BeginLayout();
  dialog.BeginHide();
  dialog.SetText("second, longer than the first");
  // This request replaces the waiting hide. The running slide-in finishes first and the window
  // then takes the new text.
  dialog.BeginLayout();
  EXPECT_TRUE(dialog.IsShown()) << "the newest move shows it again";
  ASSERT_TRUE(PumpUntil([&] { return !dialog.IsMoving(); }));
  EXPECT_TRUE(dialog.isVisible()) << "no slide-out between: it stays and takes the new text";
  EXPECT_TRUE(dialog.IsShown());
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("202"));
  EXPECT_EQ(label->text().toStdString(), "second, longer than the first");

  // Hidden at once in the middle of a slide: nothing plays afterwards.
  dialog.BeginHide();
  // Now a slide-out is running, and the BeginLayout below waits behind it. The immediate hide has
  // to drop both.
  ASSERT_TRUE(dialog.IsMoving());
  dialog.BeginLayout();
  dialog.Hide(true);
  EXPECT_FALSE(dialog.IsMoving());
  EXPECT_FALSE(dialog.isVisible());
  // The condition never holds, so this just runs events for 100 ms, in which a leftover step would
  // show itself.
  PumpUntil([] { return false; }, 100);
  EXPECT_FALSE(dialog.isVisible());

  // A blocking Layout during a slide plays that slide first and ends shown.
  dialog.BeginLayout();
  dialog.BeginHide();
  // Finishes the slide that has begun, drops the waiting hide and returns with the window at rest.
  dialog.Layout();
  EXPECT_FALSE(dialog.IsMoving());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.IsShown());
}

TEST_F(InfoDlgTest, TheHideBoxDuringASlideEndsIt) {
  CqemTrayInfoDlg dialog;
  dialog.SetText("x");
  dialog.BeginLayout();
  dialog.findChild<QCheckBox*>(QStringLiteral("203"))->click();
  EXPECT_FALSE(dialog.IsMoving());
  EXPECT_FALSE(dialog.isVisible());
  // The user's choice binds the calls that do not wait as well: no move is even started.
  dialog.BeginLayout();
  EXPECT_FALSE(dialog.IsMoving()) << "closed by the user: nothing moves again";
  EXPECT_FALSE(dialog.IsShown());
}

}  // namespace
