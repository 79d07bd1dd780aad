// The commands the card-OS modules build: a short APDU with its data and Le, and the signature
// commands on the shared headers of platform/contract/card_commands.h.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/contract/card_commands.h"
#include "platform/os/types.h"

namespace qem::cardos {

// Header, Lc, data and Le 00 (short form); the caller checks that the data fit one byte.
inline std::vector<BYTE> WithLe(std::vector<BYTE> header, const BYTE* data, std::size_t n) {
  header.push_back(static_cast<BYTE>(n));
  header.insert(header.end(), data, data + n);
  header.push_back(0x00);
  return header;
}

// PSO: COMPUTE DIGITAL SIGNATURE over the data (at most 255 bytes).
inline std::vector<BYTE> PsoSign(const BYTE* data, std::size_t n) {
  return WithLe({std::begin(kQemPsoSignHeader), std::end(kQemPsoSignHeader)}, data, n);
}

// PSO: COMPUTE DIGITAL SIGNATURE over the hash the card took before.
inline std::vector<BYTE> PsoSignHashed() {
  return {std::begin(kQemPsoSignHashed), std::end(kQemPsoSignHashed)};
}

}  // namespace qem::cardos
