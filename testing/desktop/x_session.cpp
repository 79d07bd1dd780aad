// Xvfb, trayer and the X helpers, started as child processes and stopped by pid.
#include "testing/desktop/x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testing/command.h"
#include "testing/desktop/png_file.h"

namespace qem::testing {
namespace {

// Starts argv with stdout/stderr to /dev/null (or stdout to outFd); the pid.
int Spawn(const std::vector<std::string>& args, int keepFd = -1) {
  // A program that cannot be executed still yields a valid pid here, since only the child learns
  // of it and exits with 127. Callers therefore wait for a sign of life from the program: a
  // display number, a window or a root property.
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Descriptors inherited from the test process are closed so that the child does not hold its
    // files and pipes open. keepFd keeps its number across exec, which is why the caller can name
    // it in the arguments.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keepFd) close(fd);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit, not exit: the forked copy must not run the test process's exit handlers or flush its
    // copied stdio buffers a second time.
    _exit(127);
  }
  return pid;
}

// Ends and reaps a child: SIGTERM, then up to 50 polls 20 ms apart (about a second), then SIGKILL.
// The pid is reset to -1 so that a second call does nothing. The guard at the top matters, since
// kill with -1 signals every process the user may signal and with 0 the caller's own group.
void Stop(int& pid) noexcept {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// A window gone in the meantime is no reason to end the test process (Xlib's default handler
// exits).
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// For helpers whose failure must end the test step: a nonzero exit code becomes an exception that
// carries the command's output.
void Run(const std::vector<std::string>& args) {
  const CommandResult result = RunCommand(args);
  if (result.exitCode != 0)
    throw std::runtime_error(args.front() + " failed: " + result.output);
}

}  // namespace

XSession::XSession(int width, int height) : m_width(width), m_height(height) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -noreset: without it the server resets whenever its last client leaves, and a program
  // started in that moment (the next case of a test) cannot connect.
  m_xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                  "-nolisten", "tcp", "-noreset"},
                 fds[1]);
  // The parent's copy of the write end has to go before the reading starts. Then an Xvfb that dies
  // early gives end of file at once; otherwise the poll below would run its full 10 seconds.
  close(fds[1]);
  std::string number;
  // The number arrives as text ended by a newline, read byte by byte: "99\n" gives number "99" and
  // display ":99". The 10 second limit applies to each byte, not to the whole answer.
  pollfd wait{fds[0], POLLIN, 0};
  char c;
  while (poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    // The destructor does not run for an object whose constructor throws, so the server is stopped
    // here.
    Stop(m_xvfb);
    throw std::runtime_error("Xvfb did not report a display");
  }
  m_display = ":" + number;
  // Set before any helper starts: xdotool, trayer and openbox get no display argument and find the
  // server through the inherited environment.
  setenv("DISPLAY", m_display.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillbox-no-bus", 1);
  // Toolkits that prefer Wayland would otherwise open their windows on the user's own desktop
  // instead of this server.
  unsetenv("WAYLAND_DISPLAY");
}

// The server goes last, so that the panel and the window manager end while their display still
// exists.
XSession::~XSession() {
  StopTray();
  StopWindowManager();
  Stop(m_xvfb);
}

// Does nothing while a panel is held. Otherwise it searches up to 100 times with 50 ms pauses, so
// a panel that never shows costs at least 5 seconds. On failure StopTray resets the pid, and a
// later call can try again.
void XSession::StartTray() {
  if (m_trayer > 0) return;
  m_trayer = Spawn({"trayer", "--edge", "bottom", "--widthtype", "percent", "--width", "100",
                    "--height", std::to_string(kTrayHeight), "--SetDockType", "true",
                    "--transparent", "false", "--tint", "0x808080"});
  // The panel owns _NET_SYSTEM_TRAY_S0 once it is up; xdotool finds its window by class.
  for (int i = 0; i < 100; ++i) {
    const CommandResult found = RunCommand({"xdotool", "search", "--classname", "panel"});
    if (found.exitCode == 0 && !found.output.empty()) {
      // The window can be found slightly before the panel is ready to dock icons, hence the short
      // extra wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  StopTray();
  throw std::runtime_error("trayer did not come up");
}

void XSession::StopTray() noexcept { Stop(m_trayer); }

namespace {

// The window property `name` of format 32 as a list of windows (empty when it is not set).
std::vector<unsigned long> WindowListProperty(::Display* display, Window window, const char* name) {
  // Xlib hands out format 32 items as an array of longs, 8 bytes each on 64-bit Linux, so the data
  // is read as unsigned long and not as 32-bit integers. The length of 4096 caps the list at that
  // many windows. A missing property leaves format 0 and so gives an empty list.
  std::vector<unsigned long> windows;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    windows.assign(values, values + count);
  }
  if (data) XFree(data);
  return windows;
}

// An Xlib connection for one question, closed by the destructor.
class OneDisplay final {
 public:
  // The error handler is process-wide and stays installed after the connection closes. If the open
  // fails, the throw keeps the destructor from running, so XCloseDisplay never sees a null
  // display.
  explicit OneDisplay(const std::string& name) : m_display(XOpenDisplay(name.c_str())) {
    XSetErrorHandler(IgnoreXError);
    if (!m_display) throw std::runtime_error("cannot open display " + name);
  }
  ~OneDisplay() { XCloseDisplay(m_display); }
  OneDisplay(const OneDisplay&) = delete;
  OneDisplay& operator=(const OneDisplay&) = delete;
  ::Display* get() const noexcept { return m_display; }

 private:
  ::Display* m_display;
};

}  // namespace

void XSession::StartWindowManager() {
  if (m_windowManager > 0) return;
  // A private home for openbox: no autostart, no session, the packaged rc.xml.
  char folder[] = "/tmp/qem-openbox-XXXXXX";
  // mkdtemp writes the final name into the array, so it must be a writable buffer and not a string
  // literal.
  if (!mkdtemp(folder)) throw std::runtime_error("cannot make a folder for openbox");
  m_windowManagerHome = folder;
  const std::string config = m_windowManagerHome + "/rc.xml";
  std::error_code ignored;
  std::filesystem::copy_file("/etc/xdg/openbox/rc.xml", config, ignored);
  // env replaces itself with openbox by exec, so the stored pid is openbox's own and Stop signals
  // the right process.
  m_windowManager = Spawn({"env", "HOME=" + m_windowManagerHome,
                           "XDG_CONFIG_HOME=" + m_windowManagerHome,
                           "XDG_CONFIG_DIRS=" + m_windowManagerHome, "openbox", "--sm-disable",
                           "--config-file", config});
  {
    // The inner block closes this connection before StopWindowManager runs. Polling takes up to
    // 200 rounds of 50 ms, about 10 seconds.
    OneDisplay display(m_display);
    for (int i = 0; i < 200; ++i) {
      if (!WindowListProperty(display.get(), DefaultRootWindow(display.get()),
                              "_NET_SUPPORTING_WM_CHECK")
               .empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  StopWindowManager();
  throw std::runtime_error("openbox did not come up");
}

// The folder is removed only after openbox has ended, as it is the home openbox runs in. Clearing
// the name makes repeated calls harmless, the destructor's included.
void XSession::StopWindowManager() noexcept {
  Stop(m_windowManager);
  if (!m_windowManagerHome.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_windowManagerHome, ignored);
    m_windowManagerHome.clear();
  }
}

unsigned long XSession::ActiveWindow() const {
  OneDisplay display(m_display);
  const auto active =
      WindowListProperty(display.get(), DefaultRootWindow(display.get()), "_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : active.front();
}

std::vector<unsigned long> XSession::StackingOrder() const {
  OneDisplay display(m_display);
  return WindowListProperty(display.get(), DefaultRootWindow(display.get()),
                            "_NET_CLIENT_LIST_STACKING");
}

// Compares positions in the bottom-to-top list: with {A, B, C}, C above A is 2 > 0, true. A window
// not in the list keeps -1 and makes the answer false, as does asking about the same window twice.
bool XSession::StackedAbove(unsigned long upper, unsigned long lower) const {
  const auto order = StackingOrder();
  int upperAt = -1, lowerAt = -1;
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    if (order[static_cast<std::size_t>(i)] == upper) upperAt = i;
    if (order[static_cast<std::size_t>(i)] == lower) lowerAt = i;
  }
  return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

unsigned long XSession::FocusWindow() const {
  OneDisplay display(m_display);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display.get(), &focus, &revert);
  // X reports "no focus" as None, which is already 0, or as PointerRoot, which is 1 and no window
  // id; both become 0.
  return focus == PointerRoot ? 0 : focus;
}

// A window that is gone gives all zeros, because the error handler swallows the X error and the
// attribute call returns 0.
XSession::Geometry XSession::WindowGeometry(unsigned long window) const {
  OneDisplay display(m_display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display.get(), window, &attributes)) return {};
  int x = 0, y = 0;
  Window child = None;
  // attributes.x and y are relative to the parent, which is the decoration frame under a
  // reparenting window manager. Translating the window's own (0, 0) to the root gives its place on
  // the screen.
  XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &x, &y,
                        &child);
  return {x, y, attributes.width, attributes.height};
}

// For a client area at (100, 150) that is 400 wide, the click lands at (300, 142).
void XSession::ClickTitleBar(unsigned long window) const {
  const Geometry place = WindowGeometry(window);
  // openbox's title bar lies right above the client area; its middle holds the title, no button.
  Click(place.x + place.width / 2, place.y - 8, 1);
}

void XSession::MoveTo(int x, int y) const {
  Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}

void XSession::Click(int x, int y, int button) const {
  Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
       std::to_string(button)});
}

void XSession::Key(const std::string& name) const { Run({"xdotool", "key", name}); }

void XSession::Screenshot(const std::string& path) const {
  // In process (XGetImage of the root, as ImageMagick's import takes it): a quarter of a second
  // less per screenshot than starting import.
  XSetErrorHandler(IgnoreXError);
  ::Display* display = XOpenDisplay(m_display.c_str());
  if (!display) throw std::runtime_error("cannot open display " + m_display);
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) {
    XCloseDisplay(display);
    throw std::runtime_error("no screenshot of " + m_display);
  }
  // Each colour's mask, shifted down to its 8 bits.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    // Moves the mask and the pixel down together until the mask starts at bit 0, then scales to
    // 0..255. Mask 0xff00 with pixel 0x336699 gives 0x3366 & 0xff = 0x66; a 5-bit mask 0xf800 with
    // the field at 16 gives 16 * 255 / 31 = 131.
    if (!mask) return std::uint8_t{0};
    while (!(mask & 1)) {
      mask >>= 1;
      pixel >>= 1;
    }
    return static_cast<std::uint8_t>((pixel & mask) * 255 / mask);
  };
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 3);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rgb.push_back(channel(pixel, image->red_mask));
      rgb.push_back(channel(pixel, image->green_mask));
      rgb.push_back(channel(pixel, image->blue_mask));
    }
  // The size is saved because the image is freed before the file is written; the throw below then
  // leaves neither image nor connection behind.
  const int width = image->width, height = image->height;
  XDestroyImage(image);
  XCloseDisplay(display);
  if (!WritePngFile(path, width, height, rgb)) throw std::runtime_error("cannot write " + path);
}

// Searches at least once, even with a timeout of 0. When several windows match, xdotool prints one
// id per line and stoul stops at the first newline, so the first id is returned.
unsigned long XSession::WaitForWindow(const std::string& namePattern, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    const CommandResult found = RunCommand({"xdotool", "search", "--onlyvisible", "--name", namePattern});
    if (found.exitCode == 0 && !found.output.empty()) return std::stoul(found.output);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return 0;
}

std::string XSession::WindowName(unsigned long window) const {
  CommandResult result = RunCommand({"xdotool", "getwindowname", std::to_string(window)});
  if (result.exitCode != 0) return {};
  while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result.output;
}

// Only asks: the message goes to the client that owns the window, which may show a dialog or stay
// open. The call does not wait for the window to go.
void XSession::CloseWindow(unsigned long window) const {
  XSetErrorHandler(IgnoreXError);
  ::Display* display = XOpenDisplay(m_display.c_str());
  if (!display) throw std::runtime_error("cannot open display " + m_display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace qem::testing
