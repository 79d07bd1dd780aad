// CqemKernelHostQuery: what a module asks the kernel about itself (GetData with flag 0x40000000).
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

// 0xF0010002, 0xF0010003, 0xF0010004: the token, reserved and card interface as VT_UI4 numbers
// (handle-table tokens), 0x21000001; 0xE100FFFC for a null out.
// 0xC0000006: the current UTC time "YYYYMMDDhhmmssZ" as VT_BSTR, 0x21000001; 0xE100FFF9 for a
// null out or a text that cannot be made; the time's status when there is no time.
// Any other id: 0xE100FFFC, out untouched.
DWORD CqemKernelHostQuery(DWORD queryId, LONG lFlags, VARIANT* out) noexcept;
