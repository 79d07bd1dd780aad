// CqemA1Input: the read-into-string operation every kind shares.
#include "core/base/a1_input.h"

#include <algorithm>

// Sizes the caller's string, lets the concrete stream's Read fill it, then cuts the string to the
// number of bytes that arrived, with count first clipped to GetSize().
CqemA1Input::~CqemA1Input() = default;

DWORD CqemA1Input::ReadIntoString(CqemString& out, DWORD count, DWORD* read) {
  count = std::min(count, GetSize());
  const DWORD sized = out.Allocate(count);
  if (sized <= 0) {
    if (read) *read = 0;
    return sized;
  }
  DWORD got = 0;
  const DWORD rc = Read(out.GetData(), count, &got);
  out.SetLength(rc > 0 ? std::min(got, count) : 0);
  if (read) *read = out.GetLength();
  return rc;
}
