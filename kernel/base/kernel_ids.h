// Job ids, data ids and call flags of the kernel's job interface (their names throughout the suite;
// the data ids modules share, parent window and host interface among them, are in
// core/config/module_job_ids.h).
#pragma once

#include "core/config/module_job_ids.h"
#include "kernel/base/host_query_ids.h"
#include "platform/contract/host_calls.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/kernel_ids.h"
#include "platform/contract/window_classes.h"
#include "platform/os/types.h"

// Flags of a call.
inline constexpr DWORD kQemSetDataRefusedBit = 0x20000000u;  // data ids sem_SetData refuses
inline constexpr DWORD kQemGetDataRefusedBit = 0x10000000u;  // data ids sem_GetData refuses

// The kernel's jobs: platform/contract/job_ids.h and token_ids.h.
inline constexpr DWORD kQemExtensionJobFirst =
    0x9000u;  // 0x9000 to 0x9FFF: extension modules qem9xxxx
inline constexpr DWORD kQemExtensionJobLast = 0x9FFFu;

// Job object properties.
inline constexpr DWORD QEMJOB_NP_JOB_ID = 0xF0030001u;
inline constexpr DWORD QEMJOB_NP_JOBFLAGS = 0xF000000Fu;
// QEMJOB_NP_CAPTION and kQemCaptionFallbackItem: platform/contract/item_ids.h.

// The host's queries: kernel/base/host_query_ids.h; the host interfaces handed to modules:
// platform/contract/host_calls.h.

// Kernel data set by the kernel host (job 0): platform/contract/kernel_ids.h.


// The class name of the kernel's hidden main window (kQemKernelWindowClass):
// platform/contract/window_classes.h.

// Window messages the kernel window handles beyond the layer's own list.
#ifndef WM_MOVE
#define WM_MOVE 0x0003u
#endif
#ifndef WM_COMMAND
#define WM_COMMAND 0x0111u
#endif
