// The session's atom table: names <-> ids 0xC000..0xFFFF, equal in every process of the session.
//
// An id is the name's home slot (a stable hash of the case-folded name) or, when another name
// holds that slot, the next free slot after it. Names are never removed, so every process
// probing the same way finds the same id.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/types.h"

namespace platform::ui {

inline constexpr WORD kFirstAtom = 0xC000;
inline constexpr DWORD kAtomSlots = 0x4000;
inline constexpr std::size_t kMaxAtomName = 255;

// The id of the name, added when new. 0 with ERROR_INVALID_PARAMETER (empty or too long) or
// ERROR_NOT_ENOUGH_MEMORY (table full), or the table's open error.
WORD AtomAdd(std::string_view name);
// The id of a known name, else 0.
WORD AtomFind(std::string_view name);
// The name of an id as first given; empty when the id is unknown.
std::string AtomName(WORD atom);

// The slot the name hashes to (0..kAtomSlots-1).
DWORD AtomHomeSlot(std::string_view name);

}  // namespace platform::ui
