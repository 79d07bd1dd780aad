// Window classes and windows: the process's objects, mirrored in the session registry.
#include "platform/ui/window.h"

#include <algorithm>
#include <cstring>

#include "platform/os/guard.h"
#include "platform/os/last_error.h"
#include "platform/ui/internal/atom_table.h"
#include "platform/ui/internal/peer_link.h"
#include "platform/ui/internal/process_identity.h"
#include "platform/ui/internal/send.h"
#include "platform/ui/internal/session_registry.h"
#include "platform/ui/internal/window_table.h"
#include "platform/ui/message.h"

namespace platform::ui {

void InstallSessionEndHook();  // session_end.cpp

namespace {

bool IsIntAtom(LPCSTR name) {
  const auto value = reinterpret_cast<std::uintptr_t>(name);
  return value != 0 && value <= 0xFFFF;
}

std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
  ProcessState& state = ProcessState::Get();
  std::lock_guard lock(state.mutex);
  if (IsIntAtom(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (const auto& [key, cls] : state.classes)
      if (cls->atom == atom) return cls;
    return nullptr;
  }
  auto it = state.classes.find(FoldCase(name));
  return it == state.classes.end() ? nullptr : it->second;
}

ATOM RegisterClassCore(const WNDCLASSEXA& wc) {
  if (!wc.lpszClassName || IsIntAtom(wc.lpszClassName) || !wc.lpfnWndProc || wc.cbWndExtra < 0 ||
      wc.cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string name = wc.lpszClassName;
  if (name.empty() || name.size() > kMaxClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const ATOM atom = AtomAdd(name);
  if (!atom) return 0;
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->atom = atom;
  cls->style = wc.style;
  cls->proc = wc.lpfnWndProc;
  cls->classExtra = wc.cbClsExtra;
  cls->windowExtra = wc.cbWndExtra;
  cls->instance = wc.hInstance;
  ProcessState& state = ProcessState::Get();
  std::lock_guard lock(state.mutex);
  if (!state.classes.emplace(FoldCase(name), std::move(cls)).second) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return atom;
}

// The window as this process knows it; for a window of another process (or none), null with
// ERROR_ACCESS_DENIED (or ERROR_INVALID_WINDOW_HANDLE).
std::shared_ptr<WindowObject> OwnWindow(HWND hwnd) {
  const auto handle = HandleOf(hwnd);
  if (handle) {
    if (auto window = ProcessState::Get().FindWindow(*handle)) return window;
    SessionRegistry* registry = SessionRegistry::Get();
    if (registry && registry->Find(*handle)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

// The registry's entry, with this process's full title for its own windows.
std::optional<WindowEntry> AnyWindow(HWND hwnd) {
  const auto handle = HandleOf(hwnd);
  if (handle) {
    if (auto window = ProcessState::Get().FindWindow(*handle)) {
      ProcessState& state = ProcessState::Get();
      std::lock_guard lock(state.mutex);
      WindowEntry entry;
      entry.handle = window->handle;
      entry.processId = CurrentProcessId();
      entry.threadId = window->threadId;
      entry.className = window->windowClass->name;
      entry.title = window->title;
      return entry;
    }
    if (SessionRegistry* registry = SessionRegistry::Get())
      if (auto entry = registry->Find(*handle)) return entry;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return std::nullopt;
}

// Copies text as GetWindowTextA does: at most size - 1 bytes, whole UTF-8 sequences, NUL added.
int CopyOut(const std::string& text, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

void StoreTitle(HWND hwnd, const char* text) {
  const auto handle = HandleOf(hwnd);
  auto window = handle ? ProcessState::Get().FindWindow(*handle) : nullptr;
  if (!window) return;
  const std::string title = text ? text : "";
  {
    ProcessState& state = ProcessState::Get();
    std::lock_guard lock(state.mutex);
    window->title = title;
  }
  if (SessionRegistry* registry = SessionRegistry::Get()) registry->SetTitle(window->handle, title);
}

std::string TitleOf(const std::shared_ptr<WindowObject>& window) {
  ProcessState& state = ProcessState::Get();
  std::lock_guard lock(state.mutex);
  return window->title;
}

void DestroyOwn(const std::shared_ptr<WindowObject>& window) {
  ProcessState& state = ProcessState::Get();
  {
    std::lock_guard lock(state.mutex);
    if (window->destroying) return;
    window->destroying = true;
  }
  const HWND hwnd = ToHwnd(window->handle);
  bool valid = false;
  CallOwnWindow(hwnd, WM_DESTROY, 0, 0, valid);
  // Children and owned windows go with their parent.
  std::vector<std::shared_ptr<WindowObject>> children;
  {
    std::lock_guard lock(state.mutex);
    for (const auto& [handle, other] : state.windows)
      if (other->parent == window->handle) children.push_back(other);
  }
  for (const auto& child : children) {
    if (child->threadId == CurrentThreadId())
      DestroyOwn(child);
    else
      ForgetWindow(child);
  }
  CallOwnWindow(hwnd, WM_NCDESTROY, 0, 0, valid);
  ForgetWindow(window);
}

// Registry flags of the entry describe where broadcasts and FindWindowA look.
bool KindMatches(const WindowEntry& entry, HWND parent) {
  if (parent == nullptr) return entry.TopLevel();
  if (parent == HWND_MESSAGE) return (entry.flags & kWindowMessageOnly) != 0;
  const auto handle = HandleOf(parent);
  return handle && (entry.flags & kWindowChild) && entry.parent == *handle;
}

}  // namespace
}  // namespace platform::ui

using namespace platform::ui;
using platform::Guarded;

ATOM RegisterClassA(const WNDCLASSA* lpWndClass) noexcept {
  return Guarded<ATOM>(0, [&]() -> ATOM {
    if (!lpWndClass) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = lpWndClass->style;
    wc.lpfnWndProc = lpWndClass->lpfnWndProc;
    wc.cbClsExtra = lpWndClass->cbClsExtra;
    wc.cbWndExtra = lpWndClass->cbWndExtra;
    wc.hInstance = lpWndClass->hInstance;
    wc.lpszClassName = lpWndClass->lpszClassName;
    return RegisterClassCore(wc);
  });
}

ATOM RegisterClassExA(const WNDCLASSEXA* lpWndClassEx) noexcept {
  return Guarded<ATOM>(0, [&]() -> ATOM {
    if (!lpWndClassEx || lpWndClassEx->cbSize != sizeof(WNDCLASSEXA)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return RegisterClassCore(*lpWndClassEx);
  });
}

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpClassName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto cls = FindClass(lpClassName);
    ProcessState& state = ProcessState::Get();
    std::lock_guard lock(state.mutex);
    if (!cls) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return FALSE;
    }
    if (cls->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    state.classes.erase(FoldCase(cls->name));
    return TRUE;
  });
}

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                     int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam) noexcept {
  return Guarded<HWND>(nullptr, [&]() -> HWND {
    if (!lpClassName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto cls = FindClass(lpClassName);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    const bool messageOnly = hWndParent == HWND_MESSAGE;
    DWORD parent = 0;
    if (!messageOnly && hWndParent) {
      const auto handle = HandleOf(hWndParent);
      if (!handle || !IsWindow(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      parent = *handle;
    }
    const bool child = !messageOnly && (dwStyle & WS_CHILD);
    if (child && !parent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    SessionRegistry* registry = SessionRegistry::Get();
    if (!registry) return nullptr;
    auto queue = CurrentQueue();
    WindowEntry entry;
    entry.threadId = CurrentThreadId();
    entry.parent = child ? parent : 0;
    entry.flags = (child ? kWindowChild : 0) | (messageOnly ? kWindowMessageOnly : 0);
    entry.className = cls->name;
    entry.title = lpWindowName ? lpWindowName : "";
    // Another process may find the window the moment it is in the table and post to it at
    // once: the socket listens before, and the window is in this process's table as soon as
    // in the session's (both under the process lock, which delivery takes to find it).
    // Without the socket the window still works within the process.
    StartListening();
    InstallSessionEndHook();

    auto window = std::make_shared<WindowObject>();
    window->threadId = entry.threadId;
    window->queue = queue;
    window->windowClass = cls;
    window->parent = parent;
    window->child = child;
    window->messageOnly = messageOnly;
    window->proc = cls->proc;
    window->id = child ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
    window->style = static_cast<LONG_PTR>(dwStyle);
    window->exStyle = static_cast<LONG_PTR>(dwExStyle);
    window->instance = hInstance;
    window->extra.assign(static_cast<std::size_t>(cls->windowExtra), 0);
    window->title = entry.title;
    DWORD handle = 0;
    {
      ProcessState& state = ProcessState::Get();
      std::lock_guard lock(state.mutex);
      handle = registry->Add(entry);
      if (!handle) return nullptr;
      window->handle = handle;
      state.windows[handle] = window;
      state.ChangedLocked();
      ++cls->windows;
    }

    const HWND hwnd = ToHwnd(handle);
    CREATESTRUCTA create{lpParam,
                         hInstance,
                         hMenu,
                         hWndParent,
                         nHeight,
                         nWidth,
                         Y,
                         X,
                         static_cast<LONG>(dwStyle),
                         lpWindowName,
                         lpClassName,
                         dwExStyle};
    bool valid = false;
    if (!CallOwnWindow(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create), valid)) {
      ForgetWindow(window);
      return nullptr;
    }
    if (CallOwnWindow(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create), valid) == -1) {
      DestroyOwn(window);
      return nullptr;
    }
    return valid && ProcessState::Get().FindWindow(handle) ? hwnd : nullptr;
  });
}

BOOL DestroyWindow(HWND hWnd) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto window = OwnWindow(hWnd);
    if (!window) return FALSE;
    if (window->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    DestroyOwn(window);
    return TRUE;
  });
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept {
  return Guarded<LRESULT>(0, [&]() -> LRESULT {
    switch (Msg) {
      case WM_NCCREATE:
        return TRUE;
      case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_SETTEXT:
        StoreTitle(hWnd, reinterpret_cast<const char*>(lParam));
        return TRUE;
      case WM_GETTEXT:
      case WM_GETTEXTLENGTH: {
        const auto handle = HandleOf(hWnd);
        auto window = handle ? ProcessState::Get().FindWindow(*handle) : nullptr;
        if (!window) return 0;
        const std::string title = TitleOf(window);
        if (Msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(title.size());
        return CopyOut(title, reinterpret_cast<LPSTR>(lParam),
                       static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
      }
      default:
        return 0;
    }
  });
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                        LPARAM lParam) noexcept {
  if (!lpPrevWndFunc) return 0;
  try {
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
  } catch (...) {
    return platform::Caught(__func__, 0);
  }
}

LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) noexcept {
  return Guarded<LONG_PTR>(0, [&]() -> LONG_PTR {
    auto window = OwnWindow(hWnd);
    if (!window) return 0;
    ProcessState& state = ProcessState::Get();
    std::lock_guard lock(state.mutex);
    LONG_PTR value = 0;
    switch (nIndex) {
      case GWLP_USERDATA:
        value = window->userData;
        break;
      case GWLP_WNDPROC:
        value = reinterpret_cast<LONG_PTR>(window->proc);
        break;
      case GWLP_ID:
        value = window->id;
        break;
      case GWLP_HINSTANCE:
        value = reinterpret_cast<LONG_PTR>(window->instance);
        break;
      case GWLP_HWNDPARENT:
        value = static_cast<LONG_PTR>(window->parent);
        break;
      case GWL_STYLE:
        value = window->style;
        break;
      case GWL_EXSTYLE:
        value = window->exStyle;
        break;
      default:
        if (nIndex < 0 ||
            static_cast<std::size_t>(nIndex) + sizeof(LONG_PTR) > window->extra.size()) {
          SetLastError(ERROR_INVALID_INDEX);
          return 0;
        }
        std::memcpy(&value, window->extra.data() + nIndex, sizeof value);
    }
    SetLastError(ERROR_SUCCESS);
    return value;
  });
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) noexcept {
  return Guarded<LONG_PTR>(0, [&]() -> LONG_PTR {
    auto window = OwnWindow(hWnd);
    if (!window) return 0;
    ProcessState& state = ProcessState::Get();
    std::lock_guard lock(state.mutex);
    LONG_PTR old = 0;
    switch (nIndex) {
      case GWLP_USERDATA:
        old = std::exchange(window->userData, dwNewLong);
        break;
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(
            std::exchange(window->proc, reinterpret_cast<WNDPROC>(dwNewLong)));
        state.ChangedLocked();
        break;
      case GWLP_ID:
        old = std::exchange(window->id, dwNewLong);
        break;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(
            std::exchange(window->instance, reinterpret_cast<HINSTANCE>(dwNewLong)));
        break;
      case GWL_STYLE:
        old = std::exchange(window->style, dwNewLong);
        break;
      case GWL_EXSTYLE:
        old = std::exchange(window->exStyle, dwNewLong);
        break;
      default:
        if (nIndex < 0 ||
            static_cast<std::size_t>(nIndex) + sizeof(LONG_PTR) > window->extra.size()) {
          SetLastError(ERROR_INVALID_INDEX);
          return 0;
        }
        std::memcpy(&old, window->extra.data() + nIndex, sizeof old);
        std::memcpy(window->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
    }
    SetLastError(ERROR_SUCCESS);
    return old;
  });
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    LRESULT result = 0;
    if (!SendToWindow(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : ""),
                      SMTO_NORMAL, std::nullopt, result))
      return FALSE;
    return result ? TRUE : FALSE;
  });
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) noexcept {
  return Guarded<int>(0, [&]() -> int {
    auto entry = AnyWindow(hWnd);
    if (!entry) {
      if (lpString && nMaxCount > 0) lpString[0] = '\0';
      return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return CopyOut(entry->title, lpString, nMaxCount);
  });
}

int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) noexcept {
  return Guarded<int>(0, [&]() -> int {
    if (!lpClassName || nMaxCount <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    auto entry = AnyWindow(hWnd);
    if (!entry) return 0;
    return CopyOut(entry->className, lpClassName, nMaxCount);
  });
}

BOOL IsWindow(HWND hWnd) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    const auto handle = HandleOf(hWnd);
    if (!handle) return FALSE;
    if (ProcessState::Get().FindWindow(*handle)) return TRUE;
    SessionRegistry* registry = SessionRegistry::Get();
    if (!registry) return FALSE;
    auto entry = registry->Find(*handle);
    return entry && entry->processId != CurrentProcessId() ? TRUE : FALSE;
  });
}

HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) noexcept {
  return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}

HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                   LPCSTR lpszWindow) noexcept {
  return Guarded<HWND>(nullptr, [&]() -> HWND {
    std::optional<std::string> className;
    if (IsIntAtom(lpszClass)) {
      className = AtomName(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(lpszClass)));
      if (className->empty()) {
        SetLastError(ERROR_SUCCESS);
        return nullptr;
      }
    } else if (lpszClass) {
      className = lpszClass;
    }
    SessionRegistry* registry = SessionRegistry::Get();
    if (!registry) return nullptr;
    auto entries = registry->Snapshot();
    auto from = entries.begin();
    if (hWndChildAfter) {
      const auto after = HandleOf(hWndChildAfter);
      from = std::find_if(entries.begin(), entries.end(),
                          [&](const WindowEntry& e) { return after && e.handle == *after; });
      if (from != entries.end()) ++from;
    }
    for (auto it = from; it != entries.end(); ++it) {
      if (!KindMatches(*it, hWndParent)) continue;
      if (className && !SameText(*className, it->className)) continue;
      if (lpszWindow) {
        std::string title = it->title;
        if (it->processId == CurrentProcessId())
          if (auto own = ProcessState::Get().FindWindow(it->handle)) title = TitleOf(own);
        if (!SameText(lpszWindow, title)) continue;
      }
      return ToHwnd(it->handle);
    }
    SetLastError(ERROR_SUCCESS);
    return nullptr;
  });
}

BOOL SetWindowNativeId(HWND hWnd, unsigned long long nativeWindow) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto window = OwnWindow(hWnd);
    if (!window) return FALSE;
    SessionRegistry* registry = SessionRegistry::Get();
    if (!registry) return FALSE;
    registry->SetNativeWindow(window->handle, nativeWindow);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  });
}

unsigned long long GetWindowNativeId(HWND hWnd) noexcept {
  return Guarded<unsigned long long>(0, [&]() -> unsigned long long {
    const auto handle = HandleOf(hWnd);
    SessionRegistry* registry = handle ? SessionRegistry::Get() : nullptr;
    auto entry = registry ? registry->Find(*handle) : std::nullopt;
    if (!entry) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return entry->nativeWindow;
  });
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) noexcept {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    auto entry = AnyWindow(hWnd);
    if (!entry) return 0;
    if (lpdwProcessId) *lpdwProcessId = entry->processId;
    return entry->threadId;
  });
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) noexcept {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpEnumFunc) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    for (const auto& entry : TopLevelWindows()) {
      BOOL more = TRUE;
      try {
        more = lpEnumFunc(ToHwnd(entry.handle), lParam);
      } catch (...) {
        platform::NoteCaught("EnumWindows");
        more = FALSE;
      }
      if (!more) return FALSE;
    }
    return TRUE;
  });
}
