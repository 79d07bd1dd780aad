// Work that waits for the kernel's dialogs, run while the frame keeps painting.
#pragma once

#include <functional>

// Runs work on a thread of its own while the calling GUI thread's loop goes on, so that the
// frame repaints what the kernel's dialogs and closed menus uncover; the user's input waits
// until work is done, as behind a modal dialog. Without an application, or off its thread,
// work runs at once. An exception thrown by work is rethrown here. Work enters its own
// apartment for the job server's objects it makes, and must not touch widgets.
void CqemRunWhilePainting(const std::function<void()>& work);
