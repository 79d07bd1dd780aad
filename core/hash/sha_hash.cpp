// The SHA family of FIPS 180-2 on 64-bit native words; SHA-256 and SHA-512 rounds written out.
#include "core/hash/sha_hash.h"

#include <cstring>
#include <new>

#include "core/base/byte_string.h"
#include "core/hash/internal/sha1_compress.h"
#include "core/hash/internal/sha_blocks.h"
#include "core/hash/internal/word_io.h"
#include "core/ident/suite_ids.h"

using qem::hash::LoadBig32;
using qem::hash::Rotr32;
using qem::hash::StoreBig32;
using qem::hash::StoreBig64;

namespace {

// The order of the eight words is the order in which Compress32 and the digest output read
// m_state32, so word 0 is a and word 7 is h.
constexpr DWORD kInitialSha256[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                                     0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};
// FIPS 180-2 change notice 1: SHA-224 has its own initial values.
constexpr DWORD kInitialSha224[8] = {0xC1059ED8u, 0x367CD507u, 0x3070DD17u, 0xF70E5939u,
                                     0xFFC00B31u, 0x68581511u, 0x64F98FA7u, 0xBEFA4FA4u};
// The upper half of each word equals the SHA-256 initial word at the same index (0x6A09E667 in
// word 0), and the lower halves of the SHA-384 words below equal the SHA-224 ones (0xC1059ED8 in
// word 0). This gives a quick cross-check after an edit.
constexpr ULONGLONG kInitialSha512[8] = {
    0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull, 0xA54FF53A5F1D36F1ull,
    0x510E527FADE682D1ull, 0x9B05688C2B3E6C1Full, 0x1F83D9ABFB41BD6Bull, 0x5BE0CD19137E2179ull};
constexpr ULONGLONG kInitialSha384[8] = {
    0xCBBB9D5DC1059ED8ull, 0x629A292A367CD507ull, 0x9159015A3070DD17ull, 0x152FECD8F70E5939ull,
    0x67332667FFC00B31ull, 0x8EB44A8768581511ull, 0xDB0C2E0D64F98FA7ull, 0x47B5481DBEFA4FA4ull};

// Indexed by round number in step with w[i]. The hardware code keeps its own aligned copy of this
// table, so the two must stay identical or digests would depend on the processor.
constexpr DWORD kRound256[64] = {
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

// Digest size by kind 0..4.
constexpr DWORD kDigestSize[5] = {20, 32, 48, 64, 28};

}  // namespace

// Both members must be set before SetKind runs, because its Reset asks IsKnown(), which compares
// the kind with m_dwHighestKind.
CqemShaHash::CqemShaHash(DWORD kind, DWORD highestKind) noexcept
    : m_dwKind(kind), m_dwHighestKind(highestKind) {
  SetKind(kind);
}

// Also restarts when the kind stays the same: data already added to an unfinished message is
// dropped.
void CqemShaHash::SetKind(DWORD kind) noexcept {
  m_dwKind = kind;
  Reset();
}

void CqemShaHash::SetAlgorithm(DWORD algorithmId) noexcept {
  switch (algorithmId) {
    case kQemIdSha1:
      SetKind(kSha1);
      break;
    case kQemIdSha256:
      SetKind(kSha256);
      break;
    case kQemIdSha384:
      SetKind(kSha384);
      break;
    case kQemIdSha512:
      SetKind(kSha512);
      break;
    case kQemIdSha224:
      SetKind(kSha224);
      break;
    // SetKind is not reached here, so the kind, the bit count and the partial block survive and a
    // message in progress can go on.
    default:
      break;
  }
}

// Counters and buffer are cleared before the kind is looked at, so an object of an unknown kind
// also lets go of leftover message bytes. Both bit counts go to zero, whichever of them the kind
// uses.
void CqemShaHash::Reset() noexcept {
  m_bitCount64 = 0;
  m_bitCount128High = 0;
  m_bitCount128Low = 0;
  qem::hash::Wipe(m_block, sizeof m_block);
  // A kind above m_dwHighestKind stops here even if the switch has a case for it: with a highest
  // kind of 3, kind 4 never loads the SHA-224 values.
  if (!IsKnown()) return;
  switch (m_dwKind) {
    case kSha1:
      std::memcpy(m_state32, qem::hash::kSha1Initial, sizeof qem::hash::kSha1Initial);
      break;
    case kSha256:
      std::memcpy(m_state32, kInitialSha256, sizeof kInitialSha256);
      break;
    case kSha224:
      std::memcpy(m_state32, kInitialSha224, sizeof kInitialSha224);
      break;
    case kSha384:
      std::memcpy(m_state64, kInitialSha384, sizeof kInitialSha384);
      break;
    case kSha512:
      std::memcpy(m_state64, kInitialSha512, sizeof kInitialSha512);
      break;
    default:
      break;
  }
}

// IsKnown() guards the table index: the highest kind passed in is 3 or 4, so a known kind stays
// within the five entries.
DWORD CqemShaHash::GetDigestSize() const noexcept { return IsKnown() ? kDigestSize[m_dwKind] : 0; }

// The fill level is derived from the bit count and not stored. After 70 bytes of SHA-256 the count
// is 560, and 560 / 8 % 64 gives 6 bytes waiting. For wide blocks the low word is enough, since
// its wrap at 2^64 bits is a whole number of 128-byte blocks.
DWORD CqemShaHash::Used() const noexcept {
  return HasWideBlocks() ? static_cast<DWORD>((m_bitCount128Low >> 3) % 128)
                         : static_cast<DWORD>((m_bitCount64 >> 3) % 64);
}

bool CqemShaHash::Update(const void* data, DWORD length) noexcept {
  // Tested before the null check, so a null pointer with length 0 is accepted, as is any pointer
  // for an unknown kind.
  if (!IsKnown() || length == 0) return true;
  if (!data) return false;
  const BYTE* in = static_cast<const BYTE*>(data);
  const DWORD size = BlockSize();
  // Must be read before the bit count moves on, because Used() is computed from that count.
  const DWORD used = Used();
  // The length is widened before multiplying. In 32 bits, 0x20000000 bytes times 8 would wrap to
  // 0.
  const ULONGLONG bits = ULONGLONG{length} * 8;
  if (HasWideBlocks()) {
    m_bitCount128Low += bits;
    // An unsigned sum smaller than what was added has wrapped, so one is carried into the high
    // word.
    if (m_bitCount128Low < bits) ++m_bitCount128High;
  } else {
    m_bitCount64 += bits;
  }
  DWORD left = length;
  // First the waiting bytes are topped up to a full block, then whole blocks run straight from the
  // input, then the tail is kept. With 60 bytes waiting and 200 new ones for SHA-256, 4 complete
  // the block, 3 blocks take 192 and 4 remain, which matches Used(): 260 % 64 = 4.
  if (used) {
    const DWORD room = size - used;
    if (left < room) {
      std::memcpy(m_block + used, in, left);
      return true;
    }
    std::memcpy(m_block + used, in, room);
    Transform(m_block);
    in += room;
    left -= room;
  }
  if (left >= size) {
    const DWORD blocks = left / size;
    TransformBlocks(in, blocks);
    in += blocks * size;
    left -= blocks * size;
  }
  // Nothing is waiting in m_block at this point, so the tail starts at offset 0.
  if (left) std::memcpy(m_block, in, left);
  return true;
}

bool CqemShaHash::FinalToBuffer(BYTE* out) noexcept {
  if (!out) return false;
  if (!IsKnown()) {
    Reset();
    return true;
  }
  const DWORD size = BlockSize();
  const DWORD lengthField = HasWideBlocks() ? 16 : 8;
  DWORD used = Used();
  // Update never leaves a full block waiting, so used is at most size - 1 and the marker byte
  // fits.
  m_block[used++] = 0x80;
  // The length field must end the last block; if it no longer fits, this block is zero-filled and
  // compressed and the field goes into another one. With 64-byte blocks, a 55-byte message leaves
  // exactly 8 bytes after the marker and needs one block; 56 bytes leave 7 and need two. For
  // 128-byte blocks the limit lies between 111 and 112.
  if (size - used < lengthField) {
    std::memset(m_block + used, 0, size - used);
    Transform(m_block);
    used = 0;
  }
  std::memset(m_block + used, 0, size - lengthField - used);
  if (HasWideBlocks()) {
    // The count holds message bits only, since the padding is written without passing through
    // Update.
    StoreBig64(m_block + size - 16, m_bitCount128High);
    StoreBig64(m_block + size - 8, m_bitCount128Low);
  } else {
    StoreBig64(m_block + size - 8, m_bitCount64);
  }
  Transform(m_block);

  // The digest size decides how many state words are written: SHA-1 gives 5, SHA-224 7 of 8,
  // SHA-256 all 8, SHA-384 6 of 8 wide ones.
  switch (m_dwKind) {
    case kSha1:
    case kSha256:
    case kSha224:
      for (DWORD i = 0; i < GetDigestSize() / 4; ++i) StoreBig32(out + 4 * i, m_state32[i]);
      break;
    default:
      for (DWORD i = 0; i < GetDigestSize() / 8; ++i) StoreBig64(out + 8 * i, m_state64[i]);
      break;
  }
  // Comes after the output, because it overwrites the state words the digest is read from.
  Reset();
  return true;
}

// The digest goes through a local buffer, so the object is already finished and reset when the
// vector has to grow. A failed allocation therefore loses this digest; the message cannot be
// finished again.
bool CqemShaHash::Final(std::vector<BYTE>& out) noexcept {
  BYTE digest[kMaxDigestSize] = {};
  const DWORD size = GetDigestSize();
  bool ok = FinalToBuffer(digest);
  if (ok) {
    try {
      out.insert(out.end(), digest, digest + size);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  // Reached on success and failure alike, so no copy of the digest stays on the stack.
  qem::hash::Wipe(digest, sizeof digest);
  return ok;
}

DWORD CqemShaHash::GetDigest(CqemString& out) noexcept {
  const DWORD size = GetDigestSize();
  // Returns before out is touched, so its old content survives an unknown kind.
  if (size == 0) return 0;
  if (out.Allocate(size) != 1) return 0;
  return FinalToBuffer(out.GetData()) ? 1 : 0;
}

// Holds the checks that TransformBlocks leaves out; Update and FinalToBuffer also come through
// here for the buffered block.
void CqemShaHash::Transform(const BYTE* block) noexcept {
  if (!IsKnown() || !block) return;
  TransformBlocks(block, 1);
}

void CqemShaHash::TransformBlocks(const BYTE* data, DWORD blocks) noexcept {
  const DWORD size = BlockSize();
  // Tested first because the SHA extensions used here cover the 32-bit kinds only. SHA-224 shares
  // the SHA-256 path in both branches below: it differs only in initial values and digest length.
  if (HasWideBlocks()) {
    qem::hash::Sha512Blocks(m_state64, data, blocks);
  } else if (qem::hash::HasShaInstructions()) {
    if (m_dwKind == kSha1) {
      qem::hash::Sha1BlocksHardware(m_state32, data, blocks);
    } else {
      qem::hash::Sha256BlocksHardware(m_state32, data, blocks);
    }
  } else if (m_dwKind == kSha1) {
    DWORD schedule[80];
    for (; blocks; --blocks, data += size) qem::hash::Sha1Compress(m_state32, schedule, data);
  } else {
    for (; blocks; --blocks, data += size) Compress32(data);
  }
}

// One SHA-256 round; the caller rotates the roles of the eight working variables.
#define QEM_SHA256_ROUND(a, b, c, d, e, f, g, h, i)                                              \
  do {                                                                                           \
    const DWORD t1 = h + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) + ((e & f) ^ (~e & g)) + \
                     kRound256[i] + w[i];                                                        \
    const DWORD t2 =                                                                             \
        (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));          \
    d += t1;                                                                                     \
    h = t1 + t2;                                                                                 \
  } while (0)

// Instead of moving eight variables after each round, the argument list shifts by one place. After
// eight rounds every name is back in its own role, so the groups can follow one another unchanged.
#define QEM_SHA256_EIGHT(i)                          \
  QEM_SHA256_ROUND(a, b, c, d, e, f, g, h, (i) + 0); \
  QEM_SHA256_ROUND(h, a, b, c, d, e, f, g, (i) + 1); \
  QEM_SHA256_ROUND(g, h, a, b, c, d, e, f, (i) + 2); \
  QEM_SHA256_ROUND(f, g, h, a, b, c, d, e, (i) + 3); \
  QEM_SHA256_ROUND(e, f, g, h, a, b, c, d, (i) + 4); \
  QEM_SHA256_ROUND(d, e, f, g, h, a, b, c, (i) + 5); \
  QEM_SHA256_ROUND(c, d, e, f, g, h, a, b, (i) + 6); \
  QEM_SHA256_ROUND(b, c, d, e, f, g, h, a, (i) + 7)

void CqemShaHash::Compress32(const BYTE* block) noexcept {
  DWORD w[64];
  for (int t = 0; t < 16; ++t) w[t] = LoadBig32(block + 4 * t);
  // Each later word mixes four earlier ones: w[16] comes from w[0], w[1], w[9] and w[14]. Sums
  // wrap modulo 2^32, as the algorithm requires.
  for (int t = 16; t < 64; ++t) {
    const DWORD s0 = Rotr32(w[t - 15], 7) ^ Rotr32(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const DWORD s1 = Rotr32(w[t - 2], 17) ^ Rotr32(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  DWORD a = m_state32[0], b = m_state32[1], c = m_state32[2], d = m_state32[3];
  DWORD e = m_state32[4], f = m_state32[5], g = m_state32[6], h = m_state32[7];
  QEM_SHA256_EIGHT(0);
  QEM_SHA256_EIGHT(8);
  QEM_SHA256_EIGHT(16);
  QEM_SHA256_EIGHT(24);
  QEM_SHA256_EIGHT(32);
  QEM_SHA256_EIGHT(40);
  QEM_SHA256_EIGHT(48);
  QEM_SHA256_EIGHT(56);
  // The block's result is added to the chaining value, not stored over it; a to h were copies, so
  // m_state32 still holds the value from before the block.
  m_state32[0] += a;
  m_state32[1] += b;
  m_state32[2] += c;
  m_state32[3] += d;
  m_state32[4] += e;
  m_state32[5] += f;
  m_state32[6] += g;
  m_state32[7] += h;
}

#undef QEM_SHA256_EIGHT
#undef QEM_SHA256_ROUND
