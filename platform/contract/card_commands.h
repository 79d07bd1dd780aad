// The card command headers the kernel and the card-OS modules both send, spelled once below
// every layer (header-only).
#pragma once

#include "platform/os/types.h"

// PSO: COMPUTE DIGITAL SIGNATURE; Lc, the data to sign and Le follow.
inline constexpr BYTE kQemPsoSignHeader[] = {0x00, 0x2A, 0x9E, 0x9A};
// The same over the hash the card took before (PSO: HASH): no data, Le 00.
inline constexpr BYTE kQemPsoSignHashed[] = {0x00, 0x2A, 0x9E, 0x9A, 0x00};
