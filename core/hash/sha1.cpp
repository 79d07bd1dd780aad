// SHA-1 of FIPS 180-2: 80-word schedule, four groups of 20 steps.
#include "core/hash/sha1.h"

#include <cstring>

#include "core/base/result_codes.h"
#include "core/hash/internal/sha1_compress.h"
#include "core/hash/internal/sha_blocks.h"
#include "core/hash/internal/word_io.h"

using qem::hash::LoadBig32;
using qem::hash::Rotl32;
using qem::hash::StoreBig32;

namespace {

// RFC 8017 9.2 note 1: DigestInfo of SHA-1 up to the OCTET STRING header of the hash.
constexpr BYTE kDigestInfoHeader[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                        0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

}  // namespace

// The block buffer needs no clearing, because the byte count modulo 64 tells how many of its bytes
// are valid.
void CqemSha1::Init() noexcept {
  std::memcpy(m_digest, qem::hash::kSha1Initial, sizeof m_digest);
  m_byteCount = 0;
}

void CqemSha1::Update(const void* data, LONG length) noexcept {
  if (length <= 0 || !data) return;
  const BYTE* in = static_cast<const BYTE*>(data);
  auto left = static_cast<DWORD>(length);
  // The fill level must be taken before the count grows. With 60 bytes buffered and 10 given, 4
  // complete the block, which is compressed, and the other 6 start the next one.
  const auto used = static_cast<DWORD>(m_byteCount % 64);
  m_byteCount += left;
  if (used) {
    const DWORD room = 64 - used;
    // An exact fit goes on to Compress, so a full block is never left waiting in the buffer.
    if (left < room) {
      std::memcpy(m_block + used, in, left);
      return;
    }
    std::memcpy(m_block + used, in, room);
    Compress(m_block);
    in += room;
    left -= room;
  }
  // The whole run goes over in one call; the loop below then finds less than 64 bytes and serves
  // only processors without the instructions.
  if (left >= 64 && qem::hash::HasShaInstructions()) {
    qem::hash::Sha1BlocksHardware(m_digest, in, left / 64);
    in += left / 64 * 64;
    left %= 64;
  }
  for (; left >= 64; in += 64, left -= 64) Compress(in);
  if (left) std::memcpy(m_block, in, left);
}

// A second call would hash the padding as message bytes and change the digest, so Init has to come
// between two messages.
void CqemSha1::Final() noexcept {
  // The longest padding is 64 bytes (56 in the buffer), which with the 8 length bytes fills all
  // 72. With 3 bytes buffered pad is 53 and one block results; with 60 it is also 60 and the tail
  // runs into a second block.
  BYTE tail[72] = {0x80};
  // The bit count is taken before Update, which adds the padding to m_byteCount.
  const ULONGLONG bits = m_byteCount * 8;
  const auto used = static_cast<DWORD>(m_byteCount % 64);
  // 0x80 and the zeros bring the length to 56 modulo 64; the 64-bit bit count follows.
  const DWORD pad = used < 56 ? 56 - used : 120 - used;
  qem::hash::StoreBig32(tail + pad, static_cast<DWORD>(bits >> 32));
  qem::hash::StoreBig32(tail + pad + 4, static_cast<DWORD>(bits));
  Update(tail, static_cast<LONG>(pad + 8));
}

DWORD CqemSha1::GetDigest(BYTE* out) const noexcept {
  if (!out) return QEM_E_NULL_POINTER;
  for (int i = 0; i < 5; ++i) StoreBig32(out + 4 * i, m_digest[i]);
  return QEM_S_OK;
}

DWORD CqemSha1::GetDigestInfo(BYTE* out) const noexcept {
  if (!out) return QEM_E_NULL_POINTER;
  // The buffer must hold kDigestInfoSize bytes, as only null is checked.
  std::memcpy(out, kDigestInfoHeader, sizeof kDigestInfoHeader);
  return GetDigest(out + sizeof kDigestInfoHeader);
}

void CqemSha1::Reset() noexcept {
  qem::hash::Wipe(m_digest, sizeof m_digest);
  qem::hash::Wipe(m_schedule, sizeof m_schedule);
  qem::hash::Wipe(m_block, sizeof m_block);
}

void CqemSha1::Compress(const BYTE* block) noexcept {
  if (qem::hash::HasShaInstructions()) {
    qem::hash::Sha1BlocksHardware(m_digest, block, 1);
    return;
  }
  qem::hash::Sha1Compress(m_digest, m_schedule, block);
}

namespace qem::hash {

void Sha1Compress(std::uint32_t state[5], std::uint32_t schedule[80],
                  const std::uint8_t* block) noexcept {
  std::uint32_t* w = schedule;
  for (int t = 0; t < 16; ++t) w[t] = LoadBig32(block + 4 * t);
  // Each word depends on words up to 16 places back, so the schedule has to be filled in ascending
  // order.
  for (int t = 16; t < 80; ++t) w[t] = Rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  // Four loops of 20 steps, five per pass so the working variables swap roles by name.
#define QEM_SHA1_STEP(a, b, c, d, e, f, k, t) \
  e += Rotl32(a, 5) + (f) + (k) + w[t];       \
  b = Rotl32(b, 30)
// After a step the variable named e holds the new a, so the next step passes the names shifted by
// one. After five steps they line up again, which is why the loops advance by 5.
#define QEM_SHA1_FIVE(f, k, t)                          \
  QEM_SHA1_STEP(a, b, c, d, e, f(b, c, d), k, (t) + 0); \
  QEM_SHA1_STEP(e, a, b, c, d, f(a, b, c), k, (t) + 1); \
  QEM_SHA1_STEP(d, e, a, b, c, f(e, a, b), k, (t) + 2); \
  QEM_SHA1_STEP(c, d, e, a, b, f(d, e, a), k, (t) + 3); \
  QEM_SHA1_STEP(b, c, d, e, a, f(c, d, e), k, (t) + 4)
  // Each bit of x selects the bit of y when set and that of z when clear.
  auto choose = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (x & y) | (~x & z);
  };
  auto parity = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
  auto majority = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (x & y) | (x & z) | (y & z);
  };
  for (int t = 0; t < 20; t += 5) {
    QEM_SHA1_FIVE(choose, 0x5A827999u, t);
  }
  for (int t = 20; t < 40; t += 5) {
    QEM_SHA1_FIVE(parity, 0x6ED9EBA1u, t);
  }
  for (int t = 40; t < 60; t += 5) {
    QEM_SHA1_FIVE(majority, 0x8F1BBCDCu, t);
  }
  for (int t = 60; t < 80; t += 5) {
    QEM_SHA1_FIVE(parity, 0xCA62C1D6u, t);
  }
#undef QEM_SHA1_FIVE
#undef QEM_SHA1_STEP
  // The old chaining value is added to the result, so state must stay unchanged during the 80
  // steps.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace qem::hash
