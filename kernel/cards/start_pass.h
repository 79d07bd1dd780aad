// The kernel's first identification pass: from start-up until the token modules' first
// reports, posted while the readers' watch starts, have been handled and every card they
// reported has been identified (or found unknown, or taken out again). A client that lists
// the readers right after the kernel started waits for it, so that its first list already
// holds the cards that were in.
#pragma once

#include "platform/os/types.h"

// The message start-up posts to the kernel window behind the watch's first reports.
UINT CqemStartPassMessage() noexcept;
// The marker message was handled: every report posted before it has been.
void CqemStartPassReportsHandled() noexcept;
// A card of the reader (index 0 to 31) is being identified, or no longer.
void CqemStartPassCardPending(LONG index, bool pending) noexcept;
// True until the reports are handled and no card of them waits for its identification.
bool CqemStartPassRunning() noexcept;
