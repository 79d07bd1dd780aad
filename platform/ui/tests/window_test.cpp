// Window classes and windows within one process: creation, destruction, slots, texts, look-up.
#include "platform/ui/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/tests/test_window.h"
#include "platform/ui/window_poster.h"

namespace {

using Log = std::vector<std::pair<HWND, UINT>>;

// Records the lifecycle messages a window gets.
WindowHandler Recording(Log& log, std::optional<LRESULT> onNcCreate = std::nullopt,
                        std::optional<LRESULT> onCreate = std::nullopt) {
  // The log is captured by reference and must outlive the window, so tests declare it before their
  // TestWindow: its destructor can still send WM_DESTROY and WM_NCDESTROY, which append to the
  // log. The two replies are copied.
  return [&log, onNcCreate, onCreate](HWND hwnd, UINT message, WPARAM,
                                      LPARAM) -> std::optional<LRESULT> {
    if (message == WM_NCCREATE || message == WM_CREATE || message == WM_DESTROY ||
        message == WM_NCDESTROY)
      log.emplace_back(hwnd, message);
    // Logging comes before the reply, so a refused WM_NCCREATE or WM_CREATE still appears in the
    // log. With no reply given, nullopt hands the message to DefWindowProcA.
    if (message == WM_NCCREATE && onNcCreate) return onNcCreate;
    if (message == WM_CREATE && onCreate) return onCreate;
    return std::nullopt;
  };
}

std::vector<HWND> OwnTopLevelWindows() {
  std::vector<HWND> result;
  // EnumWindows is not limited to this process, so the process id filters out windows of others.
  // The lambda captures nothing, as a plain callback pointer requires, and gets the vector through
  // its LPARAM.
  EnumWindows(
      [](HWND hwnd, LPARAM out) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == static_cast<DWORD>(getpid()))
          reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&result));
  return result;
}

class WindowTest : public ::testing::Test {
 protected:
  // Runs after the test body's locals are gone, so each TestWindow there has already destroyed its
  // window. Child and message-only windows escape this check, since EnumWindows lists top-level
  // ones.
  void TearDown() override {
    EXPECT_TRUE(OwnTopLevelWindows().empty()) << "a test left a window behind";
  }
};

TEST_F(WindowTest, LifecycleMessagesComeInOrderAndChildrenGoWithTheirParent) {
  Log log;
  TestWindow parent(Recording(log));
  ASSERT_TRUE(parent.Get()) << GetLastError();
  TestWindow child(Recording(log), parent.Get(), WS_CHILD);
  ASSERT_TRUE(child.Get()) << GetLastError();
  EXPECT_EQ(log, (Log{{parent.Get(), WM_NCCREATE},
                      {parent.Get(), WM_CREATE},
                      {child.Get(), WM_NCCREATE},
                      {child.Get(), WM_CREATE}}));
  const auto handle = reinterpret_cast<std::uintptr_t>(parent.Get());
  EXPECT_TRUE(handle <= 0xFFFFFFFFu && handle % 2 == 0) << "handles are even 32-bit numbers";

  log.clear();
  ASSERT_TRUE(DestroyWindow(parent.Get()));
  // Destruction nests: the parent hears WM_DESTROY first, then the child goes completely, and
  // WM_NCDESTROY reaches the parent last. Both TestWindow destructors later find IsWindow false
  // and do nothing.
  EXPECT_EQ(log, (Log{{parent.Get(), WM_DESTROY},
                      {child.Get(), WM_DESTROY},
                      {child.Get(), WM_NCDESTROY},
                      {parent.Get(), WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(parent.Get()));
  EXPECT_FALSE(IsWindow(child.Get()));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(parent.Get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, ProcedureCanRefuseCreation) {
  struct Case {
    const char* name;
    std::optional<LRESULT> onNcCreate, onCreate;
    std::vector<UINT> expected;
  };
  // A window refused at WM_NCCREATE gets no destroy messages, while one refused at WM_CREATE goes
  // through WM_DESTROY and WM_NCDESTROY before the constructor of TestWindow ends.
  const Case cases[] = {
      {"WM_NCCREATE FALSE", FALSE, std::nullopt, {WM_NCCREATE}},
      {"WM_CREATE -1", std::nullopt, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    TestWindow window(Recording(log, c.onNcCreate, c.onCreate));
    EXPECT_FALSE(window.Get());
    std::vector<UINT> got;
    for (const auto& [hwnd, message] : log) got.push_back(message);
    EXPECT_EQ(got, c.expected);
    ASSERT_FALSE(log.empty());
    EXPECT_FALSE(IsWindow(log.front().first)) << "the half-made window is gone";
  }
}

TEST_F(WindowTest, ClassRegistrationAndCreationErrors) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "QemErrorsClass";
  const ATOM atom = RegisterClassA(&wc);
  ASSERT_NE(atom, 0);
  EXPECT_GE(atom, 0xC000) << "class atoms come from the session's atom table";

  const std::string tooLong(256, 'x');
  // Names compare without regard to case, so this duplicates the class registered above, which
  // must still be registered when the cases run.
  WNDCLASSA sameOtherCase = wc;
  sameOtherCase.lpszClassName = "qemerrorsCLASS";
  WNDCLASSA unnamed = wc;
  unnamed.lpszClassName = nullptr;
  WNDCLASSA longName = wc;
  longName.lpszClassName = tooLong.c_str();
  WNDCLASSA noProc = wc;
  // A fresh name leaves the null procedure as the only reason to fail; under the old name the
  // class would also be a duplicate.
  noProc.lpszClassName = "QemNoProc";
  noProc.lpfnWndProc = nullptr;
  struct Case {
    const char* name;
    const WNDCLASSA* wc;
    DWORD error;
  };
  const Case cases[] = {
      {"same name, other case", &sameOtherCase, ERROR_CLASS_ALREADY_EXISTS},
      {"no name", &unnamed, ERROR_INVALID_PARAMETER},
      {"name of 256 bytes", &longName, ERROR_INVALID_PARAMETER},
      {"no procedure", &noProc, ERROR_INVALID_PARAMETER},
      {"no class", nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Four cases in a row expect the same error, so without the reset a value left by the previous
    // case could pass for a new one.
    SetLastError(0);
    EXPECT_EQ(RegisterClassA(c.wc), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  WNDCLASSEXA wrongSize{};
  wrongSize.cbSize = sizeof wrongSize - 1;
  wrongSize.lpfnWndProc = DefWindowProcA;
  wrongSize.lpszClassName = "QemWrongSize";
  EXPECT_EQ(RegisterClassExA(&wrongSize), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  EXPECT_FALSE(
      CreateWindowExA(0, "QemNoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  EXPECT_FALSE(CreateWindowExA(0, "QemErrorsClass", "", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));

  HWND byAtom = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  ASSERT_TRUE(byAtom) << "MAKEINTATOM names the class";
  EXPECT_FALSE(UnregisterClassA("QemErrorsClass", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  EXPECT_TRUE(DestroyWindow(byAtom));
  EXPECT_TRUE(UnregisterClassA("QEMERRORSCLASS", nullptr));
  EXPECT_FALSE(UnregisterClassA("QemErrorsClass", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(WindowTest, LongPtrSlotsHoldValuesAndRejectBadIndexes) {
  TestWindow window;
  HWND hwnd = window.Get();
  ASSERT_TRUE(hwnd);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_STYLE), static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));

  // The test class has 16 extra bytes: offsets 0..8 hold a LONG_PTR, 9 does not.
  EXPECT_EQ(SetWindowLongPtrA(hwnd, 0, 0x1122334455667788), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS))
      << "0 is the old value, not a failure";
  // Offset 8 is the last that fits: 8 + 8 = 16 bytes. Reading offset 0 back afterwards shows that
  // the two slots do not overlap.
  EXPECT_EQ(SetWindowLongPtrA(hwnd, 8, -5), 0);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, 0), 0x1122334455667788);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, 8), -5);
  // 9 fails because its 8 bytes would end at 17, 16 because it starts beyond the extra bytes, and
  // -100 because it is no predefined index. 0 is also a legal slot value, so the last error tells
  // the failure apart.
  for (int bad : {9, 16, -100}) {
    SCOPED_TRACE(bad);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, bad), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(SetWindowLongPtrA(hwnd, bad, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  }

  // Subclassing: the new procedure sees the message first and passes the rest on.
  static WNDPROC previous = nullptr;
  // previous is static because a lambda converts to a WNDPROC only without captures. It has to be
  // set before the subclass is installed, since the lambda calls it for the messages it does not
  // answer.
  previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
  ASSERT_EQ(previous, &TestWindowProc);
  WNDPROC subclass = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) return 99;
    return CallWindowProcA(previous, h, m, w, l);
  };
  EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass)),
            reinterpret_cast<LONG_PTR>(&TestWindowProc));
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 99);
  // The path is the subclass, CallWindowProcA, TestWindowProc with its empty handler, then
  // DefWindowProcA, whose answer is TRUE.
  EXPECT_EQ(SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE) << "reaches DefWindowProcA";

  const HWND bogus = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7FFFFFF0));
  EXPECT_EQ(GetWindowLongPtrA(bogus, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, TextsAreStoredThroughSetTextAndCutOnWholeCharacters) {
  TestWindow window({}, nullptr, WS_OVERLAPPEDWINDOW, "first");
  HWND hwnd = window.Get();
  char buffer[64];
  EXPECT_EQ(GetWindowTextA(hwnd, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "first");
  // The literal is split because a hex escape takes in the hex digits that follow and would
  // swallow the e. In UTF-8 the text is 7 bytes: G, r, two for ü, two for ß, and e.
  ASSERT_TRUE(SetWindowTextA(hwnd,
                             "Gr\xC3\xBC\xC3\x9F"
                             "e"));  // "Grüße"
  // A size of 4 leaves 3 bytes beside the terminator. G and r take two, and the third would hold
  // only the first half of ü, so the copy stops at 2.
  EXPECT_EQ(GetWindowTextA(hwnd, buffer, 4), 2) << "ü is not cut in half";
  EXPECT_STREQ(buffer, "Gr");
  EXPECT_EQ(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0), 7);
  const std::string longTitle(300, 't');
  ASSERT_TRUE(SetWindowTextA(hwnd, longTitle.c_str()));
  char big[400];
  EXPECT_EQ(GetWindowTextA(hwnd, big, sizeof big), 300) << "the owner keeps the whole title";
  EXPECT_EQ(GetClassNameA(hwnd, buffer, sizeof buffer), static_cast<int>(std::strlen(kTestClass)));
  EXPECT_STREQ(buffer, kTestClass);
  EXPECT_EQ(GetClassNameA(hwnd, buffer, 4), 3);
  EXPECT_STREQ(buffer, "Qem");

  // A procedure that takes WM_SETTEXT itself keeps the text from being stored, as on Windows.
  TestWindow stubborn(
      [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_SETTEXT) return TRUE;
        return std::nullopt;
      },
      nullptr, WS_OVERLAPPEDWINDOW, "kept");
  // The call reports success because the handler answered TRUE, yet the message never reaches
  // DefWindowProcA, so the title given at creation stays.
  ASSERT_TRUE(SetWindowTextA(stubborn.Get(), "ignored"));
  EXPECT_EQ(GetWindowTextA(stubborn.Get(), buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "kept");
}

TEST_F(WindowTest, FindWindowLooksAtTopLevelWindowsAndFindWindowExAtTheOthers) {
  TestWindow first({}, nullptr, WS_OVERLAPPEDWINDOW, "Alpha");
  TestWindow second({}, nullptr, WS_OVERLAPPEDWINDOW, "Beta");
  TestWindow child({}, first.Get(), WS_CHILD, "Gamma");
  TestWindow hidden({}, HWND_MESSAGE, 0, "Delta");
  ASSERT_TRUE(first.Get() && second.Get() && child.Get() && hidden.Get());

  EXPECT_EQ(FindWindowA("qemtestwindow", "ALPHA"), first.Get());
  EXPECT_EQ(FindWindowA(nullptr, "beta"), second.Get());
  // The search order is left open, so either window may come first. Passing the one found as the
  // starting point gives the next, and a search after the second finds none.
  const HWND one = FindWindowA(kTestClass, nullptr);
  const HWND other = FindWindowExA(nullptr, one, kTestClass, nullptr);
  EXPECT_TRUE((one == first.Get() && other == second.Get()) ||
              (one == second.Get() && other == first.Get()));
  EXPECT_FALSE(FindWindowExA(nullptr, other, kTestClass, nullptr));
  // Starting from a non-zero error shows that a search without a match sets ERROR_SUCCESS itself,
  // so null there means not found rather than failed.
  SetLastError(5);
  EXPECT_FALSE(FindWindowA(nullptr, "Gamma")) << "children are not top-level";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(FindWindowA(nullptr, "Delta")) << "message-only windows are not top-level";
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, nullptr, "delta"), hidden.Get());
  EXPECT_EQ(FindWindowExA(first.Get(), nullptr, kTestClass, nullptr), child.Get());
  EXPECT_FALSE(FindWindowExA(second.Get(), nullptr, kTestClass, nullptr));

  const auto own = OwnTopLevelWindows();
  EXPECT_EQ(own.size(), 2u) << "EnumWindows sees the two top-level windows only";
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(child.Get(), &pid), static_cast<DWORD>(gettid()));
  EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
}

TEST_F(WindowTest, OnlyTheOwningThreadDestroysAWindow) {
  TestWindow window;
  std::thread([&] {
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(window.Get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }).join();
  EXPECT_TRUE(IsWindow(window.Get()));
}

// The native window named for a window is that window's alone: it goes with the window, and a
// window made next (in whatever slot) starts with none.
TEST_F(WindowTest, ANamedNativeWindowGoesWithItsWindow) {
  HWND gone = nullptr;
  {
    TestWindow window;
    EXPECT_EQ(GetWindowNativeId(window.Get()), 0u);
    ASSERT_TRUE(SetWindowNativeId(window.Get(), 0x3c00011));
    EXPECT_EQ(GetWindowNativeId(window.Get()), 0x3c00011u);
    gone = window.Get();
  }
  SetLastError(0);
  EXPECT_EQ(GetWindowNativeId(gone), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(SetWindowNativeId(gone, 1));
  // Each window is destroyed at the end of its round, so a later one may get the same slot; a
  // native id left there would show up here.
  for (int i = 0; i < 3; ++i) {
    TestWindow next;
    EXPECT_EQ(GetWindowNativeId(next.Get()), 0u) << "a later window inherits nothing";
  }
}

TEST_F(WindowTest, WindowsOfAnEndedThreadAreRemoved) {
  HWND made = nullptr;
  std::thread([&] {
    EnsureTestClass();
    // Created directly, since a local TestWindow would destroy its window before the thread ended.
    // With no creation parameter the window has no handler and takes the defaults.
    made = CreateWindowExA(0, kTestClass, "orphan", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                           nullptr, nullptr, nullptr);
  }).join();
  // Without this check a failed creation would pass too, as IsWindow is false for null.
  ASSERT_TRUE(made);
  EXPECT_FALSE(IsWindow(made));
  EXPECT_FALSE(FindWindowA(nullptr, "orphan"));
}

// A thread remembers the procedure it last called for a window; the procedure set since, or
// the window's end, must win over that memory.
TEST_F(WindowTest, DispatchFollowsAChangedProcedureAndAnEndedWindow) {
  // Static so that the captureless replacement can reach it, and cleared because it keeps its
  // contents if the test is repeated in one process.
  static std::vector<std::pair<char, WPARAM>> seen;
  seen.clear();
  std::vector<UINT> handled;
  auto window = std::make_unique<TestWindow>([&](HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_USER) handled.push_back(message);
    return std::optional<LRESULT>{};
  });
  const HWND hwnd = window->Get();
  ASSERT_TRUE(hwnd);
  MSG msg{hwnd, WM_USER, 1, 0, 0, {0, 0}};
  DispatchMessageA(&msg);
  // The second dispatch is the one that can use the remembered procedure.
  DispatchMessageA(&msg);
  EXPECT_EQ(handled.size(), 2u);

  const WNDPROC replacement = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) seen.emplace_back('r', w);
    return DefWindowProcA(h, m, w, l);
  };
  const auto original = SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacement));
  // wParam numbers the messages: 2 is dispatched by hand and 3 goes through the queue, so both
  // ways must reach the replacement while handled stays at 2 entries.
  msg.wParam = 2;
  DispatchMessageA(&msg);
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER, 3, 0));
  Pump();
  EXPECT_EQ(seen, (std::vector<std::pair<char, WPARAM>>{{'r', 2}, {'r', 3}}));
  EXPECT_EQ(handled.size(), 2u) << "the old procedure was called after the change";

  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, original);
  msg.wParam = 4;
  DispatchMessageA(&msg);
  EXPECT_EQ(handled.size(), 3u);

  // msg still carries the old handle. Dispatching it must not call the handler, whose lambda is
  // freed with the TestWindow.
  window.reset();  // destroyed
  SetLastError(0);
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(handled.size(), 3u);
}

TEST_F(WindowTest, APosterQueuesLikePostMessageUntilItsWindowEnds) {
  std::vector<WPARAM> order;
  auto window = std::make_unique<TestWindow>([&](HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_USER) order.push_back(wParam);
    return std::optional<LRESULT>{};
  });
  const HWND hwnd = window->Get();
  ASSERT_TRUE(hwnd);
  // Made here because this thread owns the window; the poster is then used from another thread,
  // where ForOwnWindow itself gives no working poster.
  const platform::WindowPoster poster = platform::WindowPoster::ForOwnWindow(hwnd);

  // From another thread, in turn with PostMessageA: one queue, one order.
  std::thread([&] {
    EXPECT_TRUE(poster.Post(WM_USER, 1, 0));
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER, 2, 0));
    EXPECT_TRUE(poster.Post(WM_USER, 3, 0));
    SetLastError(0);
    EXPECT_FALSE(poster.Post(WM_COPYDATA, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
    // A window of another thread makes no poster.
    SetLastError(0);
    EXPECT_FALSE(platform::WindowPoster::ForOwnWindow(hwnd).Post(WM_USER, 9, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }).join();
  // The other thread has been joined, so everything is queued by now, and the queue belongs to
  // this thread. 1 and 3 came through the poster, 2 through PostMessageA; the refused 9 must not
  // appear.
  Pump();
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3}));

  window.reset();
  SetLastError(0);
  EXPECT_FALSE(poster.Post(WM_USER, 4, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  Pump();
  EXPECT_EQ(order.size(), 3u);
  EXPECT_FALSE(platform::WindowPoster{}.Post(WM_USER, 5, 0));
}

TEST_F(WindowTest, DefWindowProcClosesAndAgreesToSessionEnd) {
  TestWindow window;
  EXPECT_EQ(DefWindowProcA(window.Get(), WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(DefWindowProcA(window.Get(), WM_USER + 7, 1, 2), 0);
  // The handler is empty, so WM_CLOSE reaches DefWindowProcA, which destroys the window; the
  // destructor then has nothing left to do.
  SendMessageA(window.Get(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window.Get()));
}

}  // namespace
