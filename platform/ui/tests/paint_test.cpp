// RedrawWindow and SetForegroundWindow reach the window's procedure; the desktop takes nothing.
#include "platform/ui/paint.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/os/last_error.h"
#include "platform/ui/tests/test_window.h"

namespace {

// Checks that a repaint and an activation run the window's handler at once, without a message
// loop, and that bad handles are refused. The handler records WM_PAINT and WM_ACTIVATE, so their
// order in seen is the order of the two calls.
TEST(Paint, RedrawAndForegroundReachTheProcedureAndRefuseDeadWindows) {
  std::vector<UINT> seen;
  TestWindow window([&seen](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_PAINT) seen.push_back(message);
    if (message == WM_ACTIVATE && wParam == WA_ACTIVE) seen.push_back(message);
    return std::nullopt;
  });
  ASSERT_TRUE(window.Get());
  EXPECT_TRUE(RedrawWindow(window.Get(), nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE));
  EXPECT_TRUE(SetForegroundWindow(window.Get()));
  EXPECT_EQ(seen, (std::vector<UINT>{WM_PAINT, WM_ACTIVATE}));

  // A null window means the desktop: the call succeeds, yet the test window is not painted.
  EXPECT_TRUE(RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE));
  EXPECT_EQ(seen.size(), 2u);

  SetLastError(0);
  EXPECT_FALSE(RedrawWindow(reinterpret_cast<HWND>(0x7FFFFFF0), nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(SetForegroundWindow(nullptr));
}

}  // namespace
