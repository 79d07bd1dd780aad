// Test windows whose procedure is a lambda; destroyed (on their thread) with the object.
#pragma once

#include <functional>
#include <optional>

#include "platform/ui/message.h"
#include "platform/ui/window.h"

// Lets a test state a window procedure as a lambda instead of registering a class of its own.
// TestWindow keeps the lambda on the heap and passes its address to CreateWindowExA;
// TestWindowProc stores that address in the window at WM_NCCREATE and calls the lambda from then
// on. A lambda that returns nullopt leaves the message to DefWindowProcA.
inline constexpr const char* kTestClass = "QemTestWindow";

using WindowHandler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

inline LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* handler = reinterpret_cast<WindowHandler*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Windows made without a creation parameter or with an empty handler fall through to the
  // default; a result of 0 still counts as an answer.
  if (handler && *handler)
    if (auto result = (*handler)(hwnd, message, wParam, lParam)) return *result;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Registers kTestClass once per process (with 16 extra bytes per window).
inline void EnsureTestClass() {
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestWindowProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = kTestClass;
    return RegisterClassA(&wc);
  }();
  (void)atom;
}

class TestWindow final {
 public:
  explicit TestWindow(WindowHandler handler = {}, HWND parent = nullptr,
                      DWORD style = WS_OVERLAPPEDWINDOW, const char* title = "test window")
      : m_handler(std::make_unique<WindowHandler>(std::move(handler))) {
    EnsureTestClass();
    m_hwnd = CreateWindowExA(0, kTestClass, title, style, 0, 0, 100, 100, parent, nullptr, nullptr,
                             m_handler.get());
  }
  ~TestWindow() {
    // A test may have destroyed the window already, or creation may have failed. m_handler
    // outlives this call, so WM_DESTROY still reaches the lambda.
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND Get() const { return m_hwnd; }

 private:
  std::unique_ptr<WindowHandler> m_handler;
  HWND m_hwnd = nullptr;
};

// Dispatches everything already queued for the calling thread.
inline void Pump() {
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}
