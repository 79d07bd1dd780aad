// Kernel data the kernel host sets (job 0), which the kernel and the hosts that start it share;
// the rest of the kernel's job interface is the kernel's own (kernel/base/kernel_ids.h).
#pragma once

#include "platform/os/types.h"

// Kernel data set by the kernel host (job 0).
inline constexpr DWORD QEMJOB_NP_HOST_NOTIFY = 0xC0000001u;
inline constexpr DWORD kQemHostProcessItem = 0xFFFFFFFFu;

// Kernel data the kernel host reads (job 0): 1 while the kernel's first identification pass
// runs (its token modules' first reports not handled yet, or a card of them still being
// identified), else 0. The host offers its class once it is 0.
inline constexpr DWORD kQemStartPassData = 0xC00F0491u;

// The kernel's start-up failed (no kernel window, no tray): what its entrance answers the host.
// The number is the signing jobs' "nothing answered" (kQemStatusNoAnswer, signing_ids.h).
inline constexpr DWORD kQemStatusStartupFailed = 0xE100FFF2u;
