// Steps the file signing job shares between its CMS and XML roads: the question for an output
// file that exists, and the closing message.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemWrapIqemJob;

// When output names an existing file, the kernel file dialog (title 4912, filter 4863) asks
// for another: 0x21000001 with output unchanged or the chosen name; 0xE100FFF5 when the user
// cancels; 0xE100FFFA when no dialog can be shown here (the file is not overwritten unasked).
DWORD CqemAskForOutputFile(CqemWrapIqemJob& job, CqemString& output);

// The closing message of DoJob flag bit 29 for a result other than 0xE100FFF5: 819 for
// success, 5095, 5096 or 5097 with 820 for a changed document, a card signature that does not
// verify or a signature file of other content, else 820. True for that last case, after which
// the job returns without its end line.
bool CqemShowSignFileClosing(CqemWrapIqemJob& job, DWORD doJobFlags, DWORD result);

// The box of a signature file that belongs to other content: 5097 with 820.
void CqemShowOtherContent(const CqemString& caption);
