// CqemTimeStampInfo::Read: the token as a SignedData around a TSTInfo.
#include "core/timestamp/time_stamp_info.h"

DWORD CqemTimeStampInfo::Read(CqemA1Input&, CqemA1Cursor&) noexcept { return 0; }
