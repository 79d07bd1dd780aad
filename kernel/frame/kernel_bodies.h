// The five kernel bodies behind the job exports and the host job interface.
//
// Each answers the status its caller stores through the result out-parameter. SetJob,
// SetData, DoJob and GetData answer 0xE100F000 while the kernel is stopping; CloseJob works
// in every state. Exceptions inside become 0xE100FFFF (0xE100FFFA for memory). A job handle
// that is no open kernel job object answers 0xE100FFFE.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class CqemSEM;
struct CqemJobObjectId;

// Opens a kernel job object for the job id (VT_I2 sign-extended, other numbers as they are; a
// job type that is no number gives 0xE100FFFC) and stores its handle in *phJob (0 on failure).
// Ids 0x9000 to 0x9FFF first bind the extension module qem9xxxx (four lower-case hex digits)
// from the kernel's folder: 0xE100FFF0 when it does not bind. Null phJob: 0xE100FFFC.
DWORD CqemKernelSetJob(CqemSEM& sem, const VARIANT& vJobType, LONG lFlags, LONG* phJob) noexcept;

// Flag 0x40000000: queues the module event (code hJob, wParam the id's low 16 bits
// sign-extended, lParam the value's number), 0x21000001. hJob 0, kernel data: 0xC0000001 (the
// host's notification callback) and 0xFFFFFFFF (the host's process value) store the number
// and give 1; other negative ids 0; non-negative ids 0xE100FFFC. With a job: negative ids are
// appended as items (0xFFFFFC16, 0xFFFFFC17 and 0xFFFFFFFF are ignored), 0x21000001; ids 1 to
// 5 take a text (VT_BSTR; VT_EMPTY clears it), 0x21000001, or a number (VT_I2, VT_I4), 1;
// anything else 0.
DWORD CqemKernelSetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId, const VARIANT& vValue,
                        LONG lFlags) noexcept;

// CqemKernelRunJob (job_dispatcher.h) under the stopping check and the guard; known is the
// job object the entrance read, if any.
DWORD CqemKernelDoJob(CqemSEM& sem, LONG hJob, const VARIANT& vJob, LONG lFlags,
                      const CqemJobObjectId* known = nullptr) noexcept;

// Flag 0x40000000: the host query (host_query.h) with hJob as query id. Otherwise ids 1 to 5
// of a job give its output text as VT_BSTR (0xE100FFF9 for a null pvValue), other
// non-negative ids 0; negative ids copy the job's first item of that id (0xE100FFFC when it
// has none). Ids that need a job answer 0xE100FFFC for hJob 0.
DWORD CqemKernelGetData(CqemSEM& sem, LONG hJob, const VARIANT& vDataId, LONG lFlags,
                        VARIANT* pvValue) noexcept;

// Closes the job: 1 (not 0x21000001); 0xE100FFFC for hJob 0.
DWORD CqemKernelCloseJob(CqemSEM& sem, LONG hJob) noexcept;
