// Big-endian word access and memory wiping for the hash code; nothing outside core/hash uses it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qem::hash {

inline std::uint32_t LoadBig32(const std::uint8_t* p) noexcept {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

inline std::uint64_t LoadBig64(const std::uint8_t* p) noexcept {
  return (std::uint64_t{LoadBig32(p)} << 32) | LoadBig32(p + 4);
}

inline void StoreBig32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline void StoreBig64(std::uint8_t* p, std::uint64_t v) noexcept {
  StoreBig32(p, static_cast<std::uint32_t>(v >> 32));
  StoreBig32(p + 4, static_cast<std::uint32_t>(v));
}

// Zeroes memory in a way the compiler may not drop as a dead store.
inline void Wipe(void* p, std::size_t n) noexcept {
  volatile std::uint8_t* bytes = static_cast<volatile std::uint8_t*>(p);
  while (n--) *bytes++ = 0;
}

constexpr std::uint32_t Rotl32(std::uint32_t x, int n) noexcept {
  return (x << n) | (x >> (32 - n));
}
constexpr std::uint32_t Rotr32(std::uint32_t x, int n) noexcept {
  return (x >> n) | (x << (32 - n));
}
constexpr std::uint64_t Rotr64(std::uint64_t x, int n) noexcept {
  return (x >> n) | (x << (64 - n));
}

}  // namespace qem::hash
