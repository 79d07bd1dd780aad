// traydemo: two tray icons, a bitmap menu with a submenu, and the information window, for
// trying the tray by hand and for the desktop tests that drive it with xdotool.
//
// A press on the first icon (either button) opens the menu at the pointer; the second icon's
// left button slides the information window in, its right button slides it out. Lines on
// stdout: "docked <n> <left> <top> <right> <bottom>" once both icons sit still, "menu <left>
// <top> <right> <bottom>" while the menu shows, "command <hex>" for a chosen command, "info
// <left> <top> <right> <bottom>" once the note is in place, "info hidden" when it is not shown
// after a request, "ended" when it ends. "Beenden" ends the demo.
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "desktop/tray_lib/bmp_menu.h"
#include "desktop/tray_lib/info_dlg.h"
#include "desktop/tray_lib/notify_icon.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_lib_mgr.h"
#include "desktop/tray_lib/tray_sink.h"
#include "platform/os/process.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/shell_notify.h"
#include "platform/ui/qt/system_metrics.h"
#include "platform/ui/window.h"

namespace {

void Say(const char* format, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
  std::printf(format, a, b, c, d, e);
  std::printf("\n");
  std::fflush(stdout);
}

// The window that stands for the kernel: it receives the chosen commands.
LRESULT CALLBACK KernelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    Say("command %lx", static_cast<long>(wParam));
    if (wParam == kTrayExitCommand) QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HMENU DemoMenu() {
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 0x1601, "Leser &1");
  AppendMenuA(sub, MF_STRING, 0x1602, "Leser &2");
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 0x1400, "&Kartenverwaltung");
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Leser");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, 0x1700, "&Einstellungen");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 0x2100, "&Hilfe");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, kTrayExitCommand, "&Beenden");
  return menu;
}

struct MenuSink final : CqemTraySink {
  void OnNotify(WPARAM, LPARAM) override {
    auto menu = std::make_unique<CBmpMenu>(30, false);
    menu->SetGradientStartColor(RGB(0x00, 0x40, 0xB2));
    menu->SetGradientEndColor(RGB(0x00, 0xB2, 0x40));
    menu->Attach(DemoMenu());
    CBmpMenu* shown = menu.get();
    CqemTrayLibMgr::Get().SetCurrentMenu(std::move(menu));
    POINT at{};
    GetCursorPos(&at);
    QTimer::singleShot(100, [] {
      if (CBmpMenu* open = CBmpMenu::ActiveTopLevel()) {
        const QRect r = open->geometry();
        Say("menu %ld %ld %ld %ld", r.left(), r.top(), r.right() + 1, r.bottom() + 1);
      }
    });
    shown->TrackPopupMenu(at.x, at.y, CqemTrayLibMgr::Get().GetParentWindow());
  }
};

struct InfoSink final : CqemTraySink {
  CqemTrayInfoDlg* dialog = nullptr;
  void OnNotify(WPARAM, LPARAM lParam) override {
    if (lParam == WM_RBUTTONDOWN) {
      dialog->Hide(false);
      Say("info hidden");
      return;
    }
    dialog->SetText("Die Datei wird signiert");
    dialog->Layout();
    if (!dialog->IsShown()) {
      Say("info hidden");
      return;
    }
    const QRect r = dialog->geometry();
    Say("info %ld %ld %ld %ld", r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!platform::ui::InstallQtMessagePump()) return 2;
  const HINSTANCE instance = CqemTrayApp::Instance().GetModuleInstance();

  WNDCLASSA wc{};
  wc.lpfnWndProc = KernelProc;
  wc.lpszClassName = "TrayDemoKernel";
  RegisterClassA(&wc);
  const HWND kernel = CreateWindowExA(0, "TrayDemoKernel", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                      nullptr, nullptr);
  CqemTrayLibMgr& manager = CqemTrayLibMgr::Get();
  manager.SetKernelWindow(kernel, true);  // no kernel host to watch
  manager.EnsureMessageWindow();

  CqemTrayNotifyIcon menuIcon(instance);
  CqemTrayNotifyIcon infoIcon(instance);
  MenuSink menuSink;
  InfoSink infoSink;
  CqemTrayInfoDlg dialog;
  dialog.SetTaskbarWindow(platform::ui::TaskbarWindow());
  infoSink.dialog = &dialog;
  menuIcon.AddSink(WM_LBUTTONDOWN, &menuSink);
  menuIcon.AddSink(WM_RBUTTONDOWN, &menuSink);
  infoIcon.AddSink(WM_LBUTTONDOWN, &infoSink);
  infoIcon.AddSink(WM_RBUTTONDOWN, &infoSink);
  menuIcon.LoadIcon(203);
  menuIcon.SetTip("Menü");
  infoIcon.LoadIcon(202);
  infoIcon.SetTip("Information");
  menuIcon.Update();
  infoIcon.Update();

  // Report where the icons sit once the panel has stopped moving them.
  QTimer poll;
  RECT last[2] = {};
  int still = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const HWND windows[2] = {menuIcon.GetWindow(), infoIcon.GetWindow()};
    bool same = true;
    for (int i = 0; i < 2; ++i) {
      const RECT r = platform::ui::NotifyIconRect(windows[i], 1);
      if (r.right <= r.left) {
        still = 0;
        return;
      }
      same = same && r.left == last[i].left && r.top == last[i].top;
      last[i] = r;
    }
    if (!same || ++still < 6) return;
    poll.stop();
    for (int i = 0; i < 2; ++i)
      Say("docked %ld %ld %ld %ld %ld", i, last[i].left, last[i].top, last[i].right, last[i].bottom);
  });
  poll.start(50);
  const int rc = app.exec();
  // The manager is static: the menu it keeps (a widget) must go while the application lives.
  manager.SetCurrentMenu(nullptr);
  manager.Release();
  Say("ended");
  // The platform's way out: no static destructors run while its threads still work.
  ExitProcess(static_cast<UINT>(rc));
}
