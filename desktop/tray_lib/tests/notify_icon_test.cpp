// Message windows and notification icons: one window per icon, sinks by button, tips, removal,
// and the answer to another process's end-of-session message.
#include "desktop/tray_lib/notify_icon.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "desktop/tray_lib/msg_wnd.h"
#include "desktop/tray_lib/notify_wnd.h"
#include "desktop/tray_lib/tests/tray_test_support.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_sink.h"
#include "platform/ui/message.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/resources.h"
#include "platform/ui/qt/shell_notify.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/tests/peer_process.h"
#include "platform/ui/window.h"

namespace {

// Creates notification icons on their hidden windows and checks them from outside: NotifyIconState
// tells what the shell holds, and callback messages sent to an icon's window take the place of
// mouse clicks. CountingSink notes the mouse message of each call, which shows what sinks a button
// reached. An icon is known to the shell from Update until Remove or its destruction, and a tip
// set earlier is kept until then. The last test has another process send the end-of-session
// message while this one pumps events.
struct CountingSink final : CqemTraySink {
  std::vector<LPARAM> calls;
  void OnNotify(WPARAM, LPARAM lParam) override { calls.push_back(lParam); }
};

// The icons and bitmaps are looked up in the tray module, not in the test program.
HINSTANCE Instance() { return CqemTrayApp::Instance().GetModuleInstance(); }

class NotifyIconTest : public QtTest {};

TEST_F(NotifyIconTest, ModuleIconsAndBitmapsByResourceId) {
  // LoadIconA's icons are shared: one handle per icon, which DestroyIcon leaves alone.
  const HICON shared = LoadIconA(Instance(), MAKEINTRESOURCEA(204));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(LoadIconA(Instance(), MAKEINTRESOURCEA(204)), shared);
  EXPECT_EQ(platform::ui::IconImage(shared).availableSizes().value(0), QSize(32, 32));
  EXPECT_TRUE(DestroyIcon(shared));
  EXPECT_FALSE(platform::ui::IconImage(shared).isNull());
  // LoadImageA without LR_SHARED gives the caller's own icon.
  const auto own = static_cast<HICON>(
      LoadImageA(Instance(), MAKEINTRESOURCEA(204), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);
  EXPECT_TRUE(DestroyIcon(own));
  // Destroying it a second time must fail, which shows that this handle really went away, unlike
  // the shared one above.
  EXPECT_FALSE(DestroyIcon(own));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(platform::ui::IconImage(own).isNull());

  const auto bitmap = static_cast<HBITMAP>(
      LoadImageA(Instance(), MAKEINTRESOURCEA(220), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(bitmap, nullptr);
  // The load asked for 0 by 0, which means the bitmap's own size.
  EXPECT_EQ(platform::ui::BitmapImage(bitmap).size(), QSize(180, 60));
  EXPECT_TRUE(DeleteObject(bitmap));

  struct Case {
    const char* name;
    LPCSTR resource;
  };
  // Icons and bitmaps are looked up by type as well as number: 220 was loaded as a bitmap just
  // above, yet as an icon it is not found.
  const Case kMissing[] = {{"no icon 999", MAKEINTRESOURCEA(999)},
                           {"a named resource", "IDI_TRAY"},
                           {"icon 220 is a bitmap", MAKEINTRESOURCEA(220)}};
  for (const auto& c : kMissing) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadIconA(Instance(), c.resource), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  }
}

TEST_F(NotifyIconTest, TwoIconsTwoWindowsAndSinksByButton) {
  CqemTrayNotifyIcon first(Instance());
  CqemTrayNotifyIcon second(Instance());
  ASSERT_NE(first.GetWindow(), nullptr);
  ASSERT_NE(first.GetWindow(), second.GetWindow());
  char name[32];
  GetClassNameA(second.GetWindow(), name, sizeof name);
  EXPECT_STREQ(name, "SC_WND");

  CountingSink left, right, alsoLeft;
  first.AddSink(WM_LBUTTONDOWN, &left);
  first.AddSink(WM_RBUTTONDOWN, &right);
  // A second sink for the same button joins the first and does not replace it; one click must
  // reach both.
  first.AddSink(WM_LBUTTONDOWN, &alsoLeft);
  first.LoadIcon(201);
  first.Update();
  second.Update();
  EXPECT_TRUE(platform::ui::NotifyIconState(first.GetWindow(), 1, nullptr, nullptr));
  EXPECT_TRUE(platform::ui::NotifyIconState(second.GetWindow(), 1, nullptr, nullptr))
      << "both icons have id 1, each on its own window";

  // wParam is the icon's id, lParam the mouse message that selects the sinks. SendMessageA returns
  // after the window has handled it, so the counts can be read at once.
  EXPECT_EQ(SendMessageA(first.GetWindow(), kTrayCallbackMessage, 1, WM_LBUTTONDOWN), 0);
  EXPECT_EQ(left.calls.size(), 1u);
  EXPECT_EQ(alsoLeft.calls.size(), 1u);
  EXPECT_TRUE(right.calls.empty());
  EXPECT_EQ(SendMessageA(first.GetWindow(), kTrayCallbackMessage, 1, WM_RBUTTONDOWN), 0);
  EXPECT_EQ(right.calls.size(), 1u);
  EXPECT_EQ(left.calls.size(), 1u);
  EXPECT_EQ(SendMessageA(first.GetWindow(), WM_USER + 9, 0, 0), 1) << "other messages answer 1";
}

TEST_F(NotifyIconTest, TipsAreKeptUntilShownAndStayPlainText) {
  CqemTrayNotifyIcon icon(Instance());
  icon.SetTip("<img src=x> Leser <b>1</b>");
  EXPECT_FALSE(platform::ui::NotifyIconState(icon.GetWindow(), 1, nullptr, nullptr))
      << "an icon not shown calls nothing";
  // Removing an icon that was never shown must do no harm and must not lose the tip, which Update
  // brings out below.
  icon.Remove();
  EXPECT_FALSE(platform::ui::NotifyIconState(icon.GetWindow(), 1, nullptr, nullptr));
  icon.Update();
  std::string tip;
  ASSERT_TRUE(platform::ui::NotifyIconState(icon.GetWindow(), 1, &tip, nullptr));
  // The angle brackets come back escaped, so a tool tip that understands markup shows them as
  // characters.
  EXPECT_NE(tip.find("&lt;img src=x&gt;"), std::string::npos) << tip;
  EXPECT_EQ(tip.find("<img"), std::string::npos) << tip;

  // 100 two-byte characters: the shell keeps 63 of them (126 bytes), never half of one.
  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "\xC3\xA4";
  // The icon is shown now, so the new tip takes effect without another Update. The text is 200
  // bytes; a 128-byte field leaves 127 beside the terminator, and the odd last byte would be half
  // a character, hence 63 · 2 = 126.
  icon.SetTip(umlauts.c_str());
  ASSERT_TRUE(platform::ui::NotifyIconState(icon.GetWindow(), 1, &tip, nullptr));
  EXPECT_EQ(tip, umlauts.substr(0, 126));
  icon.Remove();
  EXPECT_FALSE(platform::ui::NotifyIconState(icon.GetWindow(), 1, nullptr, nullptr));
}

TEST_F(NotifyIconTest, DeletedWindowLeavesNoRouteAndEndSessionAnswersOne) {
  // Compared as a difference, since other message windows may already have routes in this process.
  const std::size_t routes = CqemTrayMsgWnd::RouteCount();
  HWND window = nullptr;
  {
    CqemTrayNotifyIcon icon(Instance());
    window = icon.GetWindow();
    EXPECT_EQ(CqemTrayMsgWnd::RouteCount(), routes + 1);

    PeerProcess peer({"send", std::to_string(reinterpret_cast<std::uintptr_t>(window)),
                      std::to_string(WM_ENDSESSION), "1", "0"});
    // ReadLine blocks, so it runs on another thread. The GUI thread has to keep pumping messages:
    // the peer waits for this window's answer and prints its line only afterwards.
    auto line = std::async(std::launch::async, [&] { return peer.ReadLine(); });
    ASSERT_TRUE(PumpUntil([&] {
      return line.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    const auto answer = line.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "sent 1");
  }
  // Destroying the icon must take both the route and the window with it; a route left behind would
  // lead to an object that no longer exists.
  EXPECT_EQ(CqemTrayMsgWnd::RouteCount(), routes);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
