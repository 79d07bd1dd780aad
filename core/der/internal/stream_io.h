// Absolute seeks and exact reads on a CqemA1Input, for offsets up to 4 GiB.
#pragma once

#include "platform/os/types.h"

class CqemA1Input;

namespace qem::der {

// Moves the stream to an absolute offset; Seek takes a signed 32-bit distance, so offsets
// above 2 GiB are reached in steps. Returns the Seek result.
DWORD SeekTo(CqemA1Input& input, DWORD offset);

// Reads exactly count bytes; false on a failed or short read.
bool ReadExact(CqemA1Input& input, void* buffer, DWORD count);

}  // namespace qem::der
