// Steps of the enveloped-data readers through a CqemDerFile, bounded by the enclosing element.
#pragma once

#include "core/der/der_file.h"
#include "platform/os/types.h"

namespace qem::cms {

// The first byte behind the current element.
inline DWORD ElementEnd(const CqemDerFile& file) noexcept {
  return file.GetContentStart() + file.GetContentLength();
}

// Reads the element at position when it starts before end: its tag; -1 at end; -2 for an
// element that runs past end or cannot be read.
inline LONG ReadAt(CqemDerFile& file, DWORD position, DWORD end) {
  if (position >= end || file.SetPosition(position) != 0) return -1;
  const LONG tag = file.ReadNext();
  if (tag < 0) return -2;
  return ElementEnd(file) > end ? -2 : tag;
}

}  // namespace qem::cms
