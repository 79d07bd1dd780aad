// The card command headers the kernel and the card-OS modules both send, spelled once below
// every layer (header-only).
#pragma once

#include "platform/os/types.h"

// PSO: COMPUTE DIGITAL SIGNATURE; Lc, the data to sign and Le follow.
inline constexpr BYTE kQemPsoSignHeader[] = {0x00, 0x2A, 0x9E, 0x9A};
// The same over the hash the card took before (PSO: HASH): no data, Le 00.
inline constexpr BYTE kQemPsoSignHashed[] = {0x00, 0x2A, 0x9E, 0x9A, 0x00};
// The header in the hex text the card applications name as a key's sign mode and the
// connector's command scripts carry.
inline constexpr char kQemPsoSignHeaderText[] = "002A9E9A";
