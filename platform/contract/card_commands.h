// The card commands the kernel and the card-OS modules both send, spelled and built once below
// every layer (header-only): the PSO headers and the short APDUs made on them.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/os/types.h"

// PSO: COMPUTE DIGITAL SIGNATURE; Lc, the data to sign and Le follow.
inline constexpr BYTE kQemPsoSignHeader[] = {0x00, 0x2A, 0x9E, 0x9A};
// The same over the hash the card took before (PSO: HASH): no data, Le 00.
inline constexpr BYTE kQemPsoSignHashed[] = {0x00, 0x2A, 0x9E, 0x9A, 0x00};
// The header in the hex text the card applications name as a key's sign mode and the
// connector's command scripts carry.
inline constexpr char kQemPsoSignHeaderText[] = "002A9E9A";

namespace qem::card {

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

}  // namespace qem::card
