// DigestInfo headers (RFC 8017 section 9.2, note 1), their recognition and a file's DigestInfo.
#include "core/crypto/digest_info.h"

#include <iterator>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/hash/sha_hash.h"
#include "core/ident/suite_ids.h"

// Rows without a header count as missing. The two functions below use the result for their fixed
// ids without a null test, so each id they list must keep a row with a header.
const CqemDigestInfo* CqemFindDigestInfo(DWORD algorithmId) noexcept {
  const CqemDigestInfo* row = platform::digests::Find(algorithmId);
  return row && row->header ? row : nullptr;
}

DWORD CqemDigestInfoAlgorithm(const CqemString& data, CqemString& header) noexcept {
  // Cleared before data is read, so header and data must be different strings.
  header.Free();
  // The header alone is no DigestInfo: at least one digest byte must follow it.
  for (DWORD id : {1212u, 1246u, 1216u, 1217u, 1218u, 1211u}) {
    const CqemDigestInfo* info = CqemFindDigestInfo(id);
    // With the 15-byte SHA-1 header, 15 bytes of data are passed over and 16 can match.
    if (data.GetLength() <= info->headerLength) continue;
    if (data.StartsWithBytes(info->header, info->headerLength) == 0) continue;
    if (header.SetBytes(info->header, info->headerLength) != 1) return 0;
    return id;
  }
  return 0;
}

bool CqemIsAcceptedDigestAlgorithm(DWORD algorithmId) noexcept {
  switch (algorithmId) {
    case kQemIdRipemd160:
    case kQemIdSha256:
    case kQemIdSha384:
    case kQemIdSha512:
    case kQemIdSha224:
      return true;
    default:
      return false;
  }
}

DWORD CqemFileDigestInfo(const char* fileName, DWORD kind, CqemString& out) noexcept {
  // Indexed by kind, and the same number selects the algorithm of CqemShaHash below, so the order
  // here must follow the kinds that class knows.
  static constexpr DWORD kKindIds[] = {kQemIdSha1, kQemIdSha256, kQemIdSha384, kQemIdSha512,
                                       kQemIdSha224};
  if (kind >= std::size(kKindIds)) return QEM_E_INVALID_PARAMETER;
  const CqemDigestInfo* info = CqemFindDigestInfo(kKindIds[kind]);
  if (out.SetBytes(info->header, info->headerLength) != 1) return QEM_E_MEMORY;
  CqemShaHash hash(kind);
  CqemFile file;
  DWORD status = file.Open(fileName, 0);
  if (status != QEM_S_OK) return status;
  // An empty file skips the loop and gets the digest of zero bytes.
  DWORD left = 0;
  if (file.GetSize(&left) != QEM_S_OK) status = QEM_E_EXCEPTION;
  BYTE piece[64];
  while (status == QEM_S_OK && left > 0) {
    DWORD read = 0;
    // A 150-byte file is read as 64, 64 and 22 bytes.
    const DWORD want = left < sizeof piece ? left : DWORD{sizeof piece};
    // A read that yields nothing before the size is used up means the file shrank.
    if (file.Read(piece, want, &read) != QEM_S_OK || read == 0 || !hash.Update(piece, read)) {
      status = QEM_E_EXCEPTION;
      break;
    }
    // left is unsigned; the clamp keeps it from wrapping round when a read reports more than
    // remained.
    left -= read < left ? read : left;
  }
  std::vector<BYTE> digest;
  const bool finished = hash.Final(digest);
  file.Close();
  // After a read error nothing is appended and out holds the header alone.
  if (status == QEM_S_OK &&
      (!finished || out.AppendBytes(digest.data(), static_cast<DWORD>(digest.size())) != 1)) {
    status = QEM_E_MEMORY;
  }
  return status;
}
