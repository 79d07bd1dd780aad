// SHA-1 and SHA-256 block runs on the SHA extensions. This file alone is compiled with -msha
// -msse4.1 and includes no header with inline functions beyond the intrinsics, so nothing built
// with those instructions can be picked up by code that runs on a processor without them.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/hash/internal/sha_blocks.h"

namespace qem::hash {
namespace {

alignas(16) constexpr std::uint32_t kRound256[64] = {
    0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, 0x3956C25Bu, 0x59F111F1u, 0x923F82A4u,
    0xAB1C5ED5u, 0xD807AA98u, 0x12835B01u, 0x243185BEu, 0x550C7DC3u, 0x72BE5D74u, 0x80DEB1FEu,
    0x9BDC06A7u, 0xC19BF174u, 0xE49B69C1u, 0xEFBE4786u, 0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu,
    0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu, 0x983E5152u, 0xA831C66Du, 0xB00327C8u, 0xBF597FC7u,
    0xC6E00BF3u, 0xD5A79147u, 0x06CA6351u, 0x14292967u, 0x27B70A85u, 0x2E1B2138u, 0x4D2C6DFCu,
    0x53380D13u, 0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u, 0xA2BFE8A1u, 0xA81A664Bu,
    0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u, 0x19A4C116u,
    0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au, 0x5B9CCA4Fu, 0x682E6FF3u,
    0x748F82EEu, 0x78A5636Fu, 0x84C87814u, 0x8CC70208u, 0x90BEFFFAu, 0xA4506CEBu, 0xBEF9A3F7u,
    0xC67178F2u};

// One group of four SHA-256 rounds (group g of 16). m holds the last four schedule vectors,
// m[g % 4] being this group's; the schedule for later groups is advanced alongside.
template <int g>
inline __attribute__((always_inline)) void Sha256Group(__m128i (&m)[4], __m128i& abef,
                                                       __m128i& cdgh) {
  __m128i k =
      _mm_add_epi32(m[g % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(kRound256 + 4 * g)));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
  if constexpr (g >= 3 && g <= 14) {
    const __m128i carried = _mm_alignr_epi8(m[g % 4], m[(g + 3) % 4], 4);
    m[(g + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(m[(g + 1) % 4], carried), m[g % 4]);
  }
  k = _mm_shuffle_epi32(k, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
  if constexpr (g >= 1 && g <= 12) m[(g + 3) % 4] = _mm_sha256msg1_epu32(m[(g + 3) % 4], m[g % 4]);
}

template <int... g>
inline __attribute__((always_inline)) void Sha256Groups(__m128i (&m)[4], __m128i& abef,
                                                        __m128i& cdgh,
                                                        std::integer_sequence<int, g...>) {
  (Sha256Group<g>(m, abef, cdgh), ...);
}

// One group of four SHA-1 rounds (group g of 20); e[g % 2] carries E into this group.
template <int g>
inline __attribute__((always_inline)) void Sha1Group(__m128i (&m)[4], __m128i& abcd,
                                                     __m128i (&e)[2]) {
  if constexpr (g == 0) {
    e[0] = _mm_add_epi32(e[0], m[0]);
  } else {
    e[g % 2] = _mm_sha1nexte_epu32(e[g % 2], m[g % 4]);
  }
  e[(g + 1) % 2] = abcd;
  if constexpr (g >= 3 && g <= 18) m[(g + 1) % 4] = _mm_sha1msg2_epu32(m[(g + 1) % 4], m[g % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, e[g % 2], g / 5);
  if constexpr (g >= 1 && g <= 16) m[(g + 3) % 4] = _mm_sha1msg1_epu32(m[(g + 3) % 4], m[g % 4]);
  if constexpr (g >= 2 && g <= 17) m[(g + 2) % 4] = _mm_xor_si128(m[(g + 2) % 4], m[g % 4]);
}

template <int... g>
inline __attribute__((always_inline)) void Sha1Groups(__m128i (&m)[4], __m128i& abcd,
                                                      __m128i (&e)[2],
                                                      std::integer_sequence<int, g...>) {
  (Sha1Group<g>(m, abcd, e), ...);
}

inline __m128i Load(const std::uint8_t* p, __m128i byteOrder) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteOrder);
}

}  // namespace

void Sha256BlocksHardware(std::uint32_t state[8], const std::uint8_t* data,
                          std::size_t blocks) noexcept {
  // The instructions keep the state as ABEF and CDGH.
  const __m128i byteOrder = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
  __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i hgfe =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
  for (; blocks; --blocks, data += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i m[4] = {Load(data, byteOrder), Load(data + 16, byteOrder), Load(data + 32, byteOrder),
                    Load(data + 48, byteOrder)};
    Sha256Groups(m, abef, cdgh, std::make_integer_sequence<int, 16>());
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

void Sha1BlocksHardware(std::uint32_t state[5], const std::uint8_t* data,
                        std::size_t blocks) noexcept {
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e[2] = {_mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0), _mm_setzero_si128()};
  for (; blocks; --blocks, data += 64) {
    const __m128i abcdBefore = abcd;
    const __m128i eBefore = e[0];
    __m128i m[4] = {Load(data, byteOrder), Load(data + 16, byteOrder), Load(data + 32, byteOrder),
                    Load(data + 48, byteOrder)};
    Sha1Groups(m, abcd, e, std::make_integer_sequence<int, 20>());
    // After group 19 the next E stands in e[0].
    e[0] = _mm_sha1nexte_epu32(e[0], eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e[0], 3));
}

}  // namespace qem::hash
