// The numbered texts of the OCSP judgement, with the German wording used when no language
// module supplies a number.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemTime;

namespace qem::ocsp {

// Text `number` of the language modules, else its German default, else empty.
CqemString Text(DWORD number);

// Appends text `number` and CR LF.
void AppendLine(CqemString& report, DWORD number);

// The time in the suite's long form (local time and UTC); nothing for a time that is not valid.
void AppendTime(CqemString& out, const CqemTime& time);

}  // namespace qem::ocsp
