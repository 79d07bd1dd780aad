// GUID equality as one 16-byte comparison, for the paths every call takes (the operator of
// os/types.h compares field by field and byte by byte).
#pragma once

#include <cstring>

#include "platform/os/types.h"

namespace platform::automation {

static_assert(sizeof(GUID) == 16, "a GUID has no padding, so its bytes are its value");

inline bool SameGuid(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

}  // namespace platform::automation
