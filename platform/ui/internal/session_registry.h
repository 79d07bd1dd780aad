// The session's window table: handle -> owning process and thread, parent, class and title.
//
// One file in the runtime folder, mapped by every process of the user's session. Handles
// encode their slot, so a look-up is one record; a slot's generation changes with every window,
// so a stale handle does not name the next window in that slot. Entries of processes that have
// ended are dropped whenever a look-up meets them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/types.h"

namespace platform::ui {

class Connection;

inline constexpr DWORD kWindowChild = 1;
inline constexpr DWORD kWindowMessageOnly = 2;
inline constexpr std::size_t kMaxClassName = 255;  // bytes, NUL not counted
inline constexpr std::size_t kMaxSharedTitle = 255;

struct WindowEntry {
  DWORD handle = 0;
  DWORD processId = 0;
  DWORD threadId = 0;
  DWORD parent = 0;  // handle of the parent window; 0 for top-level and message-only windows
  DWORD flags = 0;   // kWindowChild, kWindowMessageOnly
  std::string className;
  std::string title;  // cut to kMaxSharedTitle bytes
  unsigned long long nativeWindow = 0;  // the X window that shows it; 0: none named

  bool TopLevel() const { return (flags & (kWindowChild | kWindowMessageOnly)) == 0; }
};

class SessionRegistry final {
 public:
  // The process's view of the table; null with the last error when the file cannot be used.
  static SessionRegistry* Get();

  // Adds a window of the calling process and returns its new handle; 0 with
  // ERROR_NOT_ENOUGH_QUOTA when the table is full.
  DWORD Add(const WindowEntry& entry);
  void Remove(DWORD handle);
  void SetTitle(DWORD handle, std::string_view title);
  void SetNativeWindow(DWORD handle, unsigned long long nativeWindow);
  // Removes every entry of this process (at exit).
  void RemoveOwnEntries();

  std::optional<WindowEntry> Find(DWORD handle);
  // Find for a message about to be written to the window's process: an entry seen before whose
  // process this one holds an open connection to (made to that very process) stands without a
  // look at the process, since a write to a process that has ended fails all the same. That
  // connection goes to via, when given, for the write.
  std::optional<WindowEntry> FindToDeliver(DWORD handle,
                                           std::shared_ptr<Connection>* via = nullptr);
  // The window of another process this thread last delivered to through FindToDeliver, while
  // the table has not changed since and the connection to its process has seen no end; else
  // nullopt. A handle of the table cannot be this process's window meanwhile: a new one would
  // have changed the table.
  std::optional<WindowEntry> LastDelivered(DWORD handle, std::shared_ptr<Connection>* via);
  // Every live entry, in slot order.
  std::vector<WindowEntry> Snapshot();

 private:
  struct Impl;
  explicit SessionRegistry(Impl* impl) : m_impl(impl) {}
  Impl* m_impl;
};

}  // namespace platform::ui
