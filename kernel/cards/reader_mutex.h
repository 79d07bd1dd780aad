// CqemReaderMutex: the card session of a reader, under the named mutex "SEM_Mutex_" + reader
// name that every process of the suite takes for that reader.
//
// Acquire waits for the mutex up to 6000 ms on the first (outer) acquisition; nested ones only
// count. A wait that times out fails Acquire with 0xEFFF0102 and sends nothing to the card (the
// other holder is still talking to it); an abandoned mutex counts as owned. Release gives the
// mutex back when the count returns to 0. The lock is used only for operating-system classes
// from 400 on and a reader name that is not empty.
#pragma once

#include "platform/os/types.h"

class CqemTokenEntry;

class CqemReaderMutex {
 public:
  // Share mode 1, 2 or 3 to the token module (0x4205), then connect (0x4200): its status; the
  // ATR into the entry on success; session state 2002 + mode - 1, or 2000. 0xE100FFF9 without a
  // token module, 0xE100FFF0 unbound, 0xEFFF0102 on a lock time-out, 0xE100FFFF after an exception.
  static DWORD Acquire(CqemTokenEntry& entry, LONG mode) noexcept;
  // Disposition not 0: power off with its low 31 bits (0x4202), the state, the verified-PIN
  // mark and the card's PIN entries forget; bit 31 clear (0 included): the kernel window gets
  // 0x8000 + index with lParam 0x8089. Then one level of the lock. 0x21000001, 0xE100FFF9,
  // 0xE100FFFF.
  static DWORD Release(CqemTokenEntry& entry, DWORD disposition) noexcept;
};
