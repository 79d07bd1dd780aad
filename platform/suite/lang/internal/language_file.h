// Layout of a language module file, shared by its compiler (qemlangc) and its reader (LoadString).
//
// All numbers are little endian. The file is:
//   header  8 bytes magic "QEMLANG1", u16 language id, u16 reserved (0), u32 entry count
//   index   count entries of u32 number, u32 offset, u32 length, ascending by number, no repeats
//   texts   UTF-16LE, each `length` units followed by one zero unit, at an even offset from the
//           file's start
// Nothing in the file is trusted by the reader: every offset and length is checked against the
// file's size before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::lang {

inline constexpr std::string_view kMagic{"QEMLANG1", 8};
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kEntrySize = 12;
inline constexpr std::uint32_t kMaxNumber = 0xFFFF;  // string ids are 16-bit, as on Windows

inline std::uint32_t ReadU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

inline std::uint16_t ReadU16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

}  // namespace platform::lang
