// CqemOcspCache: the OCSP answers qem4CRL0 obtained in this process, by certificate key.
#pragma once

#include <vector>

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "platform/os/types.h"

struct CqemOcspCacheEntry {
  CqemString key;  // issuer name text ";" serial number hex
  CqemTime producedAt;
  CqemString response;    // Base64 text of the DER response
  LONG signerStatus = 0;  // CheckSigner's result
  bool revoked = false;   // the answer says revoked, since revocationTime
  CqemTime revocationTime;
  CqemTime windowFrom, windowUntil;  // a good answer's window (CqemOcspAnswer)
};

class CqemOcspCache final {
 public:
  // The first record with exactly this key copied out; false when none.
  bool Find(const CqemString& key, CqemOcspCacheEntry& out) const;
  // Replaces the record of the same key (all but its key), or appends a copy; a record
  // without key is not kept.
  void Store(const CqemOcspCacheEntry& record);
  size_t GetCount() const noexcept { return m_entries.size(); }

 private:
  std::vector<CqemOcspCacheEntry> m_entries;
};
