// Runs of whole blocks through the SHA-1 and SHA-256 compression functions, on the processor's
// SHA instructions where it has them and on the portable code otherwise; internal to core/hash.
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

}  // namespace qem::hash
