// A drop taken as a copy: the programs only read what is dropped on them, and a source that
// honours a move deletes the user's file after the drop.
#pragma once

#include "platform/os/export.h"

class QDropEvent;

namespace platform::ui {

// Accepts the drop (or drag) as Qt::CopyAction when the source offers a copy; false, the event
// untouched, when it offers none (the caller ignores it then).
QEM_PLATFORM_API bool AcceptDropAsCopy(QDropEvent* event);

}  // namespace platform::ui
