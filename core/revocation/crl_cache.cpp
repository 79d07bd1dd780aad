// CqemCrlCache: the lists of one verification, loaded once each, and the lists under verification.
#include "core/revocation/crl_cache.h"

#include <algorithm>
#include <new>

#include "core/base/result_codes.h"
#include "core/revocation/crl.h"

namespace {

// The copy uses the explicit length, so names match only when equal byte for byte.
std::string Key(const CqemString& name) { return std::string(name.GetText(), name.GetLength()); }

}  // namespace

CqemCrlCache::CqemCrlCache() = default;

CqemCrlCache::~CqemCrlCache() {
  while (!m_crls.empty()) m_crls.pop_back();  // the last one first
}

CqemCrl* CqemCrlCache::Get(const CqemString& fileName, DWORD* loadResult) noexcept {
  if (loadResult) *loadResult = 0;
  for (const auto& crl : m_crls) {
    if (crl->GetName().IsEqual(fileName)) {
      if (loadResult) *loadResult = 1;
      return crl.get();
    }
  }
  try {
    auto crl = std::make_unique<CqemCrl>();
    const DWORD loaded = crl->LoadFile(fileName.GetText());
    if (loadResult) *loadResult = loaded;
    // A list that fails to load is destroyed here with its unique_ptr, so a later call for the
    // same name tries the file again.
    if (loaded != 1) return nullptr;
    // The vector owns the list through a pointer, so when it grows, lists handed out earlier keep
    // their address until the cache is destroyed.
    m_crls.push_back(std::move(crl));
    return m_crls.back().get();
  } catch (const std::bad_alloc&) {
    if (loadResult) *loadResult = QEM_E_MEMORY;
    return nullptr;
  }
}

bool CqemCrlCache::BeginVerification(const CqemString& fileName) {
  const std::string key = Key(fileName);
  // A false return adds nothing, so only the caller that got true may pair it with
  // EndVerification; otherwise the outer verification's mark would be removed.
  if (std::find(m_inProgress.begin(), m_inProgress.end(), key) != m_inProgress.end()) return false;
  m_inProgress.push_back(key);
  return true;
}

void CqemCrlCache::EndVerification(const CqemString& fileName) noexcept {
  const std::string key = Key(fileName);
  const auto it = std::find(m_inProgress.begin(), m_inProgress.end(), key);
  if (it != m_inProgress.end()) m_inProgress.erase(it);
}
