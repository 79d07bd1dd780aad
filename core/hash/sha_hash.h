// CqemShaHash: the core library's own SHA-1, SHA-224, SHA-256, SHA-384 and SHA-512 (FIPS 180-2),
// chosen at run time by kind or by suite digest id.
//
// Kinds: 0 SHA-1 (id 1212), 1 SHA-256 (1216), 2 SHA-384 (1217), 3 SHA-512 (1218), 4 SHA-224
// (1246). An object of any other kind takes data and produces an empty digest. Nothing throws.
// The order SetKind (or SetAlgorithm), Update..., a finishing call is the caller's to keep;
// after finishing, the object hashes the next message of the same kind.
#pragma once

#include <vector>

#include "platform/os/types.h"

class CqemString;

class CqemShaHash {
 public:
  static constexpr DWORD kSha1 = 0;
  static constexpr DWORD kSha256 = 1;
  static constexpr DWORD kSha384 = 2;
  static constexpr DWORD kSha512 = 3;
  static constexpr DWORD kSha224 = 4;
  // The kind of a default-constructed object: none, so it hashes nothing until SetKind.
  static constexpr DWORD kNoKind = 0xFFFFFFFFu;
  static constexpr DWORD kMaxDigestSize = 64;

  CqemShaHash() noexcept : CqemShaHash(kNoKind, kSha224) {}
  // Selects the kind and loads its initial values.
  explicit CqemShaHash(DWORD kind) noexcept : CqemShaHash(kind, kSha224) {}

  // Stores the kind and loads its initial values with a zero bit count; an unknown kind is
  // stored and loads nothing.
  void SetKind(DWORD kind) noexcept;
  // SetKind for the suite ids 1212, 1216, 1217, 1218, 1246; any other id changes nothing.
  void SetAlgorithm(DWORD algorithmId) noexcept;
  void InitForAlgorithm(DWORD algorithmId) noexcept { SetAlgorithm(algorithmId); }
  DWORD GetKind() const noexcept { return m_dwKind; }

  // Adds length bytes (any 32-bit length; the bit count is 64 or 128 bits wide). Whole blocks are
  // compressed straight from data. True; an unknown kind ignores the data. False for null data
  // with a length.
  bool Update(const void* data, DWORD length) noexcept;
  // Pads, compresses and writes the digest big-endian to out (GetDigestSize bytes), then resets
  // for a new message of the same kind. An unknown kind writes nothing and only resets.
  // False for a null out (nothing changes).
  bool FinalToBuffer(BYTE* out) noexcept;
  bool Finish(BYTE* out) noexcept { return FinalToBuffer(out); }
  // Finishes and appends the digest behind the vector's bytes; false when memory runs out (the
  // object is reset all the same).
  bool Final(std::vector<BYTE>& out) noexcept;
  // Sizes out to the digest and finishes into it: 1, or 0 for an unknown kind or when out
  // cannot be sized (the message then stays unfinished).
  DWORD GetDigest(CqemString& out) noexcept;
  DWORD FinishToString(CqemString& out) noexcept { return GetDigest(out); }
  // 20, 32, 48, 64 or 28 by kind; 0 for an unknown kind.
  DWORD GetDigestSize() const noexcept;
  // Reloads the initial values of the current kind and zeroes the bit count; the partial block
  // is wiped.
  void Reset() noexcept;
  // Compresses one block (64 or 128 bytes by kind) into the chaining value; nothing for an
  // unknown kind. The bit count is not touched.
  void Transform(const BYTE* block) noexcept;
  void ProcessBlock(const BYTE* block) noexcept { Transform(block); }

 protected:
  // highestKind: the last kind this build of the class knows (4, or 3 without SHA-224).
  CqemShaHash(DWORD kind, DWORD highestKind) noexcept;

 private:
  bool IsKnown() const noexcept { return m_dwKind <= m_dwHighestKind; }
  bool HasWideBlocks() const noexcept { return m_dwKind == kSha384 || m_dwKind == kSha512; }
  DWORD BlockSize() const noexcept { return HasWideBlocks() ? 128 : 64; }
  // Bytes of the current partial block.
  DWORD Used() const noexcept;
  // blocks whole blocks of a known kind; on the processor's SHA instructions for the 32-bit kinds
  // where it has them, and for the 64-bit kinds on libcrypto's block code.
  void TransformBlocks(const BYTE* data, DWORD blocks) noexcept;
  void Compress32(const BYTE* block) noexcept;

  DWORD m_dwKind;
  DWORD m_dwHighestKind;
  DWORD m_state32[8] = {};
  ULONGLONG m_bitCount64 = 0;
  BYTE m_block[128] = {};
  ULONGLONG m_state64[8] = {};
  ULONGLONG m_bitCount128High = 0;
  ULONGLONG m_bitCount128Low = 0;
};

#ifdef QEM_CONNECTOR_BUILD
// The connector job layer's copy of the class, which knows kinds 0 to 3 only: kind 4 (and id
// 1246) loads nothing, hashes nothing and has digest size 0. Kinds 0 to 3 behave as above.
class CqemConnectorShaHash final : public CqemShaHash {
 public:
  CqemConnectorShaHash() noexcept : CqemShaHash(kNoKind, kSha512) {}
  explicit CqemConnectorShaHash(DWORD kind) noexcept : CqemShaHash(kind, kSha512) {}
};
#endif
