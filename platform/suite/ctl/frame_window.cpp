// The frame window's platform window and its procedure.
#include "platform/suite/ctl/frame_window.h"

#include <QAction>
#include <QCloseEvent>

#include <string_view>

#include "platform/os/last_error.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/window_handle.h"
#include "platform/ui/window.h"

namespace {

// Pairs a QMainWindow with a platform window whose messages end in the frame's virtual WindowProc.
// Create stores the frame's pointer in the window's user data, FrameWindowProc finds the frame
// again through it, and the destructor clears it. Bound actions and WM_COMMAND share OnCommand,
// and both ways to a new title need an enabler scope.
constexpr const char* kFrameClass = "qemCtlFrame";

LRESULT CALLBACK FrameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The frame's pointer is stored at this message, so that the messages after it find their frame;
  // any other answer than TRUE would stop the creation.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return TRUE;
  }
  CqemFrameWnd* frame = CqemFrameWnd::FromHandle(hwnd);
  if (!frame) return DefWindowProcA(hwnd, message, wParam, lParam);
  return frame->WindowProc(message, wParam, lParam);
}

bool RegisterFrameClassOnce() noexcept {
  // The result is kept for the whole process, a failure too: later Create calls then answer -1
  // without another try.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameWindowProc;
    wc.lpszClassName = kFrameClass;
    return RegisterClassA(&wc) != 0;
  }();
  return registered;
}

}  // namespace

CqemFrameWnd::CqemFrameWnd(QWidget* parent) : QMainWindow(parent) {}

CqemFrameWnd::~CqemFrameWnd() {
  if (m_hwnd && IsWindow(m_hwnd)) {
    // Cleared first, because DestroyWindow sends messages while the derived part of the frame is
    // already gone; with 0 stored they go to DefWindowProcA instead of a virtual call.
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
}

int CqemFrameWnd::Create() {
  // A repeated call keeps the existing window and only runs OnCreate again.
  if (!m_hwnd) {
    if (!RegisterFrameClassOnce()) return -1;
    const QByteArray title = windowTitle().toUtf8();
    m_hwnd = CreateWindowExA(0, kFrameClass, title.constData(), WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                             nullptr, nullptr, nullptr, this);
    if (!m_hwnd) return -1;
    // The kernel's dialogs asked for by this handle stack above the frame.
    platform::ui::NameNativeWindow(m_hwnd, *this);
  }
  return OnCreate() == -1 ? -1 : 0;
}

CqemFrameWnd* CqemFrameWnd::FromHandle(HWND hwnd) noexcept {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  char name[32] = {};
  // The class is checked before the user data is read, since a window of another class may keep
  // anything there and the cast would be wrong.
  if (GetClassNameA(hwnd, name, sizeof name) <= 0 || std::string_view(name) != kFrameClass)
    return nullptr;
  SetLastError(0);
  // Another process's window answers 0 here: its frame is not ours to touch.
  return reinterpret_cast<CqemFrameWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

bool CqemFrameWnd::SetWindowText(const QString& text) {
  if (!CqemCtlTextEnabled::Enabled()) return false;
  setWindowTitle(text);
  if (m_hwnd) {
    const QByteArray utf8 = text.toUtf8();
    // The scope is still open during this call, so WindowProc's own check lets the text pass.
    static_cast<void>(SendMessageA(m_hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(utf8.constData())));
  }
  return true;
}

LRESULT CqemFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      close();
      return 0;
    case WM_COMMAND:
      // Only the low word is the command: wParam 0x0001814F gives 0x814F, which is 33103.
      return OnCommand(static_cast<UINT>(wParam & 0xFFFFu)) ? 0 : 1;
    case WM_SETTEXT:
      // The title changes only from this thread's enabled code, never from another process.
      if (!CqemCtlTextEnabled::Enabled()) return -1;
      return DefWindowProcA(m_hwnd, message, wParam, lParam);
    default:
      return DefWindowProcA(m_hwnd, message, wParam, lParam);
  }
}

void CqemFrameWnd::BindCommand(QAction* action, UINT id) {
  action->setObjectName(QString::number(id));
  connect(action, &QAction::triggered, this, [this, id] { static_cast<void>(OnCommand(id)); });
}
