// End of the session: WM_QUERYENDSESSION / WM_ENDSESSION to the windows, and the SIGTERM hook.
//
// SIGTERM hook: when a process creates its first window and SIGTERM still has its default
// action, the layer takes SIGTERM. On SIGTERM it sends WM_QUERYENDSESSION (lParam
// ENDSESSION_CLOSEAPP) to the process's own top-level windows; when all answer TRUE they get
// WM_ENDSESSION(TRUE) and the process then ends by SIGTERM as it would have without the hook;
// when one answers FALSE they all get WM_ENDSESSION(FALSE) and the process goes on. The
// messages are sent from a helper thread, so the windows' threads must be dispatching. A
// process that installs its own SIGTERM handler before its first window keeps it.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

namespace platform {

// Sends WM_QUERYENDSESSION (lParam ENDSESSION_LOGOFF) to every top-level window of the
// session, then WM_ENDSESSION(TRUE) to all of them when every answer was TRUE, else
// WM_ENDSESSION(FALSE). A window that does not answer within uTimeoutMs (or whose thread is
// hung) does not stop the session end; a window that has vanished is skipped. Returns true
// when the session may end.
QEM_PLATFORM_API bool DeliverSessionEnd(DWORD uTimeoutMs = 5000) noexcept;

}  // namespace platform
