// Abstract byte stream: the operations its kinds share.
#include "core/der/a1_input.h"

#include "core/base/byte_string.h"

CqemA1Input::~CqemA1Input() = default;

DWORD CqemA1Input::ReadIntoString(CqemString& out, DWORD count, DWORD* read) {
  if (read) *read = 0;
  const DWORD size = GetSize();
  if (count > size) count = size;
  if (out.Allocate(count) != 1) return QEM_E_MEMORY;
  DWORD got = 0;
  const DWORD rc = count != 0 ? Read(out.GetData(), count, &got) : QEM_S_OK;
  if (rc != QEM_S_OK || got > count) got = 0;
  out.SetLength(got);
  if (read) *read = got;
  return rc;
}

const CqemString& CqemA1Input::GetName() const {
  static const CqemString empty;
  return empty;
}
