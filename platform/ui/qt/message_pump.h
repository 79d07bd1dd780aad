// The calling thread's message queue driven from the Qt event loop, and blocking GUI-thread calls.
#pragma once

#include <functional>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

// Call once on the QApplication's thread after the QApplication exists. From then on Qt's
// event loop, modal ones included (QDialog::exec, QMessageBox::exec), drains that thread's
// platform queue whenever it has messages or a timer is due: sent messages, posted messages
// (from other threads and processes) and WM_TIMER reach their window procedures while Qt runs.
// WM_QUIT taken from the queue ends Qt's loops (QCoreApplication::exit with its exit code).
// Also installs the dialog script hook (dialog_script.h) and makes this thread the GUI thread
// of RunOnGuiThread. A further call for the same QApplication does nothing and answers true.
// false with the last error: ERROR_INVALID_FUNCTION (no QApplication), ERROR_ACCESS_DENIED (not
// its thread), or the error of platform::QueueEventFd.
[[nodiscard]] QEM_PLATFORM_API bool InstallQtMessagePump() noexcept;

// Sees every message the pump takes from the queue, WM_QUIT included, before it is handled;
// answering false ends Qt's loops (QCoreApplication::exit(0)) without dispatching it. For a
// program whose loop ends on messages of its own choosing (the kernel host ends on a posted
// WM_QUERYENDSESSION). Runs on the GUI thread; null removes it.
using QtPumpFilter = bool (*)(const MSG& message);
QEM_PLATFORM_API void SetQtPumpFilter(QtPumpFilter filter) noexcept;

// Runs work on the GUI thread and returns when it has finished; on the GUI thread itself it
// runs at once. The call travels as a sent message, so the caller keeps processing messages
// sent to its own thread while it waits (work may SendMessageA to the caller's windows), and
// the GUI thread runs it wherever it dispatches its queue (Qt's loops, GetMessageA, its own
// SendMessageA waits). An exception thrown by work is rethrown here. false with the last error
// when work did not run: ERROR_INVALID_THREAD_ID before InstallQtMessagePump,
// ERROR_INVALID_WINDOW_HANDLE when the GUI thread has ended.
[[nodiscard]] QEM_PLATFORM_API bool RunOnGuiThread(const std::function<void()>& work);

}  // namespace platform::ui
