// CqemOcspCache: the OCSP answers qem4CRL0 obtained in this process, by certificate key.
#include "modules/crl_module/ocsp_cache.h"

bool CqemOcspCache::Find(const CqemString& key, CqemOcspCacheEntry& out) const {
  for (const CqemOcspCacheEntry& entry : m_entries) {
    if (entry.key.IsEqual(key)) {
      out = entry;
      return true;
    }
  }
  return false;
}

void CqemOcspCache::Store(const CqemOcspCacheEntry& record) {
  if (record.key.IsEmpty()) return;
  for (CqemOcspCacheEntry& entry : m_entries) {
    if (entry.key.IsEqual(record.key)) {
      entry = record;
      return;
    }
  }
  m_entries.push_back(record);
}
