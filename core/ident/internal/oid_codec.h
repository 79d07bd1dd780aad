// OID content octets to and from dotted text; constexpr, so the identifier table is encoded at compile time.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/os/types.h"

namespace qem::ident {

// Writes one number in base 128, most significant group first, 0x80 on every byte but the last;
// 0 is the single byte 0x00.
template <class Sink>
constexpr void PutBase128(std::uint32_t value, Sink& put) {
  int shift = 28;
  while (shift > 0 && (value >> shift) == 0) shift -= 7;
  for (; shift > 0; shift -= 7) put(static_cast<BYTE>(0x80 | ((value >> shift) & 0x7F)));
  put(static_cast<BYTE>(value & 0x7F));
}

// Reads dotted text the way CqemOidFromText does: pieces split at '.', each a decimal number
// after leading blanks, read up to the first non-digit (an empty piece is 0); the first two
// numbers a, b become one subidentifier a * 40 + b. Bytes go to put. Returns the number of
// pieces, or -1 when a number or the first subidentifier does not fit in 32 bits (a wrapped
// arc would name another OID, so such a text produces nothing).
template <class Sink>
constexpr int EncodeDottedOid(std::string_view text, Sink& put) {
  int pieces = 0;
  std::uint64_t first = 0;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' ||
                                 text[pos] == '\v' || text[pos] == '\f' || text[pos] == '\r'))
      ++pos;
    std::uint64_t number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      number = number * 10 + static_cast<unsigned>(text[pos] - '0');
      if (number > 0xFFFFFFFFu) return -1;
      ++pos;
    }
    ++pieces;
    if (pieces == 1) {
      first = number * 40;
    } else if (pieces == 2) {
      if (first + number > 0xFFFFFFFFu) return -1;
      PutBase128(static_cast<std::uint32_t>(first + number), put);
    } else {
      PutBase128(static_cast<std::uint32_t>(number), put);
    }
    while (pos < text.size() && text[pos] != '.') ++pos;  // the rest of a piece is not read
    if (pos >= text.size()) return pieces;
    ++pos;  // past the '.'
  }
}

// Decodes content octets into arcs: each byte adds its low 7 bits to the accumulator, a byte
// with the top bit clear ends a subidentifier; the first one v gives v / 40 and v mod 40 below
// 80, else 2 and v - 80. Trailing bytes of an unfinished subidentifier are ignored. Calls
// arc(value) per arc; returns the arc count, or -1 when a subidentifier exceeds 32 bits.
template <class ArcSink>
constexpr int DecodeOidContent(const BYTE* content, DWORD length, ArcSink& arc) {
  int arcs = 0;
  std::uint64_t value = 0;
  for (DWORD i = 0; i < length; ++i) {
    value = (value << 7) | (content[i] & 0x7F);
    if (value > 0xFFFFFFFFu) return -1;
    if (content[i] & 0x80) continue;
    const auto v = static_cast<std::uint32_t>(value);
    if (arcs == 0) {
      arc(v < 80 ? v / 40 : 2u);
      arc(v < 80 ? v % 40 : v - 80);
      arcs = 2;
    } else {
      arc(v);
      ++arcs;
    }
    value = 0;
  }
  return arcs;
}

}  // namespace qem::ident
