// CqemSha1: the core library's own SHA-1 context (FIPS 180-2) with a DigestInfo output.
#pragma once

#include "platform/os/types.h"

class CqemSha1 {
 public:
  static constexpr DWORD kDigestSize = 20;
  static constexpr DWORD kDigestInfoSize = 35;

  // Zeroed; Init must still come first.
  CqemSha1() noexcept = default;

  // Loads the initial chaining value and sets the byte count to 0 (block and schedule stay).
  void Init() noexcept;
  // Feeds length bytes; a length of 0 or less does nothing. Whole blocks are compressed straight
  // from the caller's data, only the incomplete tail is copied.
  void Update(const void* data, LONG length) noexcept;
  // Pads (0x80, zeros, the bit length big-endian) through Update. The digest then stands in the
  // chaining value; the context is not reset.
  void Final() noexcept;
  // The 20 digest bytes (before Final: the current chaining value). 0xE100FFF9 for a null
  // buffer (nothing written), else 0x21000001.
  [[nodiscard]] DWORD GetDigest(BYTE* out) const noexcept;
  // The 15-byte SHA-1 DigestInfo header and the digest, 35 bytes; 0xE100FFF9 for a null buffer.
  [[nodiscard]] DWORD GetDigestInfo(BYTE* out) const noexcept;
  // Wipes chaining value, schedule and block (not the byte count), so no message state stays in
  // memory; Init is needed before the next use.
  void Reset() noexcept;

 private:
  void Compress(const BYTE* block) noexcept;

  DWORD m_digest[5] = {};
  DWORD m_schedule[80] = {};
  ULONGLONG m_byteCount = 0;
  BYTE m_block[64] = {};
};
