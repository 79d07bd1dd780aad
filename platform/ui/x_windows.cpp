// The X display's top-level windows through Xlib.
#include "platform/ui/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace platform::ui {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr Open() { return DisplayPtr(XOpenDisplay(nullptr)); }

// A property's bytes, or empty.
std::string Property(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                         &count, &after, &data) != Success || !data)
    return {};
  std::string text(reinterpret_cast<const char*>(data), count * (format / 8));
  XFree(data);
  return text;
}

bool ClassOf(Display* display, Window window, std::string& resourceClass) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  resourceClass = hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return true;
}

std::vector<Window> Children(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> out;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return out;
  out.assign(children, children + count);
  if (children) XFree(children);
  return out;
}

// The window itself when it carries WM_CLASS, else its first child that does (a window
// manager's frame holds the client one level down).
Window ClientOf(Display* display, Window window, std::string& resourceClass) {
  if (ClassOf(display, window, resourceClass)) return window;
  for (Window child : Children(display, window))
    if (ClassOf(display, child, resourceClass)) return child;
  return 0;
}

}  // namespace

std::vector<XTopLevel> ListXTopLevels() {
  std::vector<XTopLevel> found;
  DisplayPtr display = Open();
  if (!display) return found;
  Display* d = display.get();
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom pid = XInternAtom(d, "_NET_WM_PID", False);
  const Atom windowType = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialogType = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  for (Window top : Children(d, DefaultRootWindow(d))) {
    XTopLevel entry;
    const Window client = ClientOf(d, top, entry.resourceClass);
    if (!client) continue;
    entry.window = client;
    entry.title = Property(d, client, netName, utf8);
    if (entry.title.empty()) entry.title = Property(d, client, XA_WM_NAME, XA_STRING);
    XWindowAttributes attributes{};
    entry.viewable =
        XGetWindowAttributes(d, top, &attributes) && attributes.map_state == IsViewable;
    const std::string pidBytes = Property(d, client, pid, XA_CARDINAL);
    if (pidBytes.size() >= sizeof(long)) entry.processId = static_cast<DWORD>(*reinterpret_cast<const long*>(pidBytes.data()));
    entry.hasChildren = !Children(d, client).empty();
    Window owner = 0;
    const std::string type = Property(d, client, windowType, XA_ATOM);
    entry.dialog = (XGetTransientForHint(d, client, &owner) && owner != 0) ||
                   (type.size() >= sizeof(Atom) &&
                    *reinterpret_cast<const Atom*>(type.data()) == dialogType);
    found.push_back(entry);
  }
  return found;
}

bool RaiseXWindow(unsigned long window) {
  DisplayPtr display = Open();
  if (!display || !window) return false;
  Display* d = display.get();
  // Under a window manager the frame is the root's child that holds the client.
  Window top = window;
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, top, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  XMapRaised(d, top);
  XSync(d, False);
  return true;
}

}  // namespace platform::ui
