// Runs of whole blocks through the SHA-1 and SHA-256 compression functions, on the processor's
// SHA instructions where it has them and on the portable code otherwise, and through the SHA-512
// compression function of libcrypto (its AVX2 or AVX-512 code where the processor has them);
// internal to core/hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qem::hash {

// True when the processor has the SHA extensions (and the SSSE3/SSE4.1 they lean on); asked once.
bool HasShaInstructions() noexcept;

// blocks * 64 bytes into the state. Only to be called when HasShaInstructions() is true.
void Sha1BlocksHardware(std::uint32_t state[5], const std::uint8_t* data,
                        std::size_t blocks) noexcept;
void Sha256BlocksHardware(std::uint32_t state[8], const std::uint8_t* data,
                          std::size_t blocks) noexcept;
// blocks * 128 bytes into the state (SHA-384 and SHA-512 share the compression function).
void Sha512Blocks(std::uint64_t state[8], const std::uint8_t* data, std::size_t blocks) noexcept;

}  // namespace qem::hash
