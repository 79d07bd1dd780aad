// How long a local server keeps serving after its last client went, and how long it pauses
// once it has stopped serving.
#pragma once

#include "platform/os/types.h"

namespace qem::desktop {

// `standard` milliseconds, or those QEM_SERVER_IDLE_MS names: roads that run many short
// sessions (the staged tests) end their servers sooner; an unreadable value keeps the standard.
DWORD ServerIdleMs(DWORD standard);

// The servers' standard pause after revoking their class object.
inline constexpr DWORD kServerPauseStandardMs = 1000;

// The pause between revoking the class object and the end of the process, which lets calls
// still on their way finish: `standard` milliseconds, or those QEM_SERVER_PAUSE_MS names (the
// staged roads wait for every server's end after each session).
DWORD ServerPauseMs(DWORD standard);

}  // namespace qem::desktop
