// The kernel library's job interface: the seven exports that the kernel host calls.
//
// All run on the kernel's thread (the thread that called sem_Initialize and pumps its
// messages). Job handles are handle-table tokens: 0xE100FFFE for one that is not open. Unless
// said otherwise an export returns 0 and stores its status through plResult (when not null);
// no exception leaves an export (0xE100FFFF, 0xE100FFFA for memory, stored). While the kernel
// is stopping, every job export but sem_CloseJob stores 0xE100F000.
#pragma once

#include "kernel/base/kernel_export.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

extern "C" {

// Starts the kernel: its window and timer, the operating-system class, the fixed modules.
// 0x21000001; 0xE100FFF2 without a window; 0xE100F000 when stopping.
QEM_KERNEL_API DWORD sem_Initialize(LONG lStart, LONG* plResult);

// Opens a kernel job object for the job id in vJobType; its handle goes to *phJob.
// 0x21000001; 0xE100FFFC for a null phJob or a job type that is no number; 0xE100FFF0 for an
// extension job (0x9000 to 0x9FFF) whose module qem9xxxx does not bind.
QEM_KERNEL_API DWORD sem_SetJob(VARIANT vJobType, LONG lFlags, LONG* phJob, LONG* plResult);

// Sets a data item (kernel_bodies.h). Refused at once, returning 0xE100FFF1 with *plResult
// untouched, when vDataId is neither VT_I2 nor VT_I4 or the id has bit 0x20000000.
QEM_KERNEL_API DWORD sem_SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags,
                                 LONG* plResult);

// Runs a job. vJob must be a job object (VT_DISPATCH), else 0xE100F000 is stored and returned;
// one that does not answer IqemJob puts the kernel into the stopping state and 0xE100F000 is
// returned with *plResult untouched. While the XML signature job runs, signing and card jobs
// are refused: 0xE100FFF1 returned, *plResult untouched. The job runs by the job dispatcher
// (job_dispatcher.h): with flag 0x40000000 the job object's own id decides, else hJob's.
QEM_KERNEL_API DWORD sem_DoJob(LONG hJob, VARIANT vJob, LONG lFlags, LONG* plResult);

// Reads a data item (kernel_bodies.h) into *pvValue, which the caller frees. Refused at once,
// returning 0xE100FFF1 with *plResult untouched, when vDataId is neither VT_I2 nor VT_I4 or
// the id has bit 0x10000000.
QEM_KERNEL_API DWORD sem_GetData(LONG hJob, VARIANT vDataId, LONG lFlags, VARIANT* pvValue,
                                 LONG* plResult);

// Closes a kernel job object: 1; 0xE100FFFC for hJob 0. Works while the kernel is stopping.
QEM_KERNEL_API DWORD sem_CloseJob(LONG hJob, LONG lReserved, LONG* plResult);

// Shuts the kernel down and releases what start-up made and the jobs still open; both
// arguments are ignored and nothing is stored.
QEM_KERNEL_API DWORD sem_Uninitialize(LONG lReserved1, LONG lReserved2);
}
