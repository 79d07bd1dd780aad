// Bytes from the system's random source, for the components outside the platform (session ids,
// challenges, nonces, keys, stamps).
#pragma once

#include <cstddef>

#include "platform/os/export.h"

namespace platform {

// Fills length bytes from the system's random source: true when all of them came. nonBlocking
// gives up (false) rather than wait while the source is not yet ready at boot; without it the
// call waits, and an interrupted wait goes on.
QEM_PLATFORM_API bool FillRandom(void* out, std::size_t length, bool nonBlocking = false) noexcept;

}  // namespace platform
