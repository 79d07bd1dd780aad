// The SHA-1 compression function, shared by CqemSha1 and CqemShaHash; internal to core/hash.
#pragma once

#include <cstdint>

namespace qem::hash {

inline constexpr std::uint32_t kSha1Initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu,
                                                  0x10325476u, 0xC3D2E1F0u};

// FIPS 180-2 6.1.2: one 64-byte block into the five-word state; schedule is the caller's
// 80-word scratch (CqemSha1 keeps it in the object).
void Sha1Compress(std::uint32_t state[5], std::uint32_t schedule[80],
                  const std::uint8_t* block) noexcept;

}  // namespace qem::hash
