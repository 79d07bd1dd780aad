// Peer process for the window layer's tests: owns windows, reports what reaches them on stdout.
//
//   ui_peer serve <class> [refuse]   a top-level window of <class> titled "peer window" and a
//                                    message-only window of <class>-msg; prints
//                                    "ready <top> <message-only> <thread id>", then one line per
//                                    message of note; "refuse" answers WM_QUERYENDSESSION FALSE.
//   ui_peer atom <name>...           prints RegisterWindowMessageA of each name, one per line.
//   ui_peer post <hwnd> <sender> <n> posts kPosted(sender, 0 .. n-1) to the window, prints
//                                    "posted <accepted> <refused for quota> <other failures>"
//                                    and ends at once.
//   ui_peer send <hwnd> <msg> <w> <l> sends the message (numbers in decimal), prints "sent <result>"
//                                    and ends.
//   ui_peer churn <class>            creates and destroys top-level windows of <class> as fast as
//                                    it can, answering what was sent to each between the two;
//                                    prints "churning" once the first is up, runs until killed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/tests/peer_protocol.h"
#include "platform/ui/window.h"

namespace {

bool g_refuseEnd = false;

void Say(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n <= 0) return;
  std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 2);
  line[length++] = '\n';
  [[maybe_unused]] auto w = write(1, line, length);
}

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace peer;
  switch (message) {
    case kAdd:
      return static_cast<LRESULT>(wParam) + lParam;
    case kCallBack:
      return SendMessageA(reinterpret_cast<HWND>(wParam), kAnswerBack, 0, lParam) + 1;
    case kPostBack:
      return PostMessageA(reinterpret_cast<HWND>(wParam), kAnswerBack, 0, lParam);
    case kNameNative:
      return SetWindowNativeId(hwnd, wParam);
    case kHang:
      std::this_thread::sleep_for(std::chrono::milliseconds(wParam));
      return 0;
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      Say("copydata %lu %.*s", static_cast<unsigned long>(data->dwData),
          static_cast<int>(data->cbData), static_cast<const char*>(data->lpData));
      return static_cast<LRESULT>(data->cbData);
    }
    case WM_QUERYENDSESSION:
      Say("query %lx", static_cast<unsigned long>(lParam));
      return g_refuseEnd ? FALSE : TRUE;
    case WM_ENDSESSION:
      Say("end %lu", static_cast<unsigned long>(wParam));
      return 0;
    case WM_COMMAND:
      Say("command %lx %ld", static_cast<unsigned long>(wParam), static_cast<long>(lParam));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(kExitCode);
      return 0;
    default:
      if (message >= WM_USER) {
        Say("msg %x %lu %ld", message, static_cast<unsigned long>(wParam),
            static_cast<long>(lParam));
        return 0;
      }
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

int Serve(const std::string& className) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = className.c_str();
  const std::string messageClass = className + "-msg";
  WNDCLASSA mc = wc;
  mc.lpszClassName = messageClass.c_str();
  if (!RegisterClassA(&wc) || !RegisterClassA(&mc)) return 3;
  HWND top = CreateWindowExA(0, className.c_str(), peer::kTitle, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                             nullptr, nullptr, nullptr, nullptr);
  HWND hidden = CreateWindowExA(0, messageClass.c_str(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  if (!top || !hidden) return 4;
  Say("ready %lu %lu %lu", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(top)),
      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(hidden)),
      static_cast<unsigned long>(gettid()));
  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (!msg.hwnd && msg.message >= WM_USER)
      Say("thread %x %lu %ld", msg.message, static_cast<unsigned long>(msg.wParam),
          static_cast<long>(msg.lParam));
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

int Churn(const std::string& className) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = className.c_str();
  if (!RegisterClassA(&wc)) return 3;
  bool announced = false;
  for (unsigned round = 0;; ++round) {
    HWND window = CreateWindowExA(0, className.c_str(), "churn", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!window) return 4;
    if (!announced) {
      Say("churning");
      announced = true;
    }
    // A varying number of looks: sends arrive before, during and after the destruction.
    MSG msg{};
    for (unsigned look = 0; look < round % 4; ++look)
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    DestroyWindow(window);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message != WM_QUIT) DispatchMessageA(&msg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "churn") == 0) return Churn(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "serve") == 0) {
    g_refuseEnd = argc >= 4 && std::strcmp(argv[3], "refuse") == 0;
    return Serve(argv[2]);
  }
  if (argc == 5 && std::strcmp(argv[1], "post") == 0) {
    const HWND target = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoul(argv[2])));
    const WPARAM sender = std::stoul(argv[3]);
    const long count = std::stol(argv[4]);
    long accepted = 0, refused = 0, other = 0;
    for (long i = 0; i < count; ++i) {
      if (PostMessageA(target, peer::kPosted, sender, i))
        ++accepted;
      else if (GetLastError() == ERROR_NOT_ENOUGH_QUOTA)
        ++refused;
      else
        ++other;
    }
    Say("posted %ld %ld %ld", accepted, refused, other);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "settext") == 0) {
    // WM_SETTEXT from another process: the window's answer.
    const HWND target = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoul(argv[2])));
    Say("settext %ld",
        static_cast<long>(SendMessageA(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]))));
    return 0;
  }
  if (argc == 6 && std::strcmp(argv[1], "send") == 0) {
    const HWND target = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoul(argv[2])));
    const LRESULT result = SendMessageA(target, static_cast<UINT>(std::stoul(argv[3])),
                                        std::stoul(argv[4]), std::stol(argv[5]));
    Say("sent %ld", static_cast<long>(result));
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "atom") == 0) {
    for (int i = 2; i < argc; ++i) Say("%u", RegisterWindowMessageA(argv[i]));
    return 0;
  }
  return 2;
}
