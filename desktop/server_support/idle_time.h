// How long a local server keeps serving after its last client went.
#pragma once

#include "platform/os/types.h"

namespace qem::desktop {

// `standard` milliseconds, or those QEM_SERVER_IDLE_MS names: roads that run many short
// sessions (the staged tests) end their servers sooner; an unreadable value keeps the standard.
DWORD ServerIdleMs(DWORD standard);

}  // namespace qem::desktop
