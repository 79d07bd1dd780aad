// CqemCrlCache: the revocation lists of one verification, by file name, and those being verified.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/collection.h"
#include "platform/os/types.h"

class CqemCrl;

// Shared by all links of one verification so that each list file is loaded and verified once.
// The set of lists under verification belongs to the cache, so two verifications on two
// threads never see each other's lists as "in progress". It travels as the CqemCollection the
// verification interfaces take; the lists are its own, not the base collection's elements.
class CqemCrlCache final : public CqemCollection {
 public:
  CqemCrlCache();
  CqemCrlCache(const CqemCrlCache&) = delete;
  CqemCrlCache& operator=(const CqemCrlCache&) = delete;
  ~CqemCrlCache() override;

  // The cache behind a collection handed through the interfaces; null for null or a collection
  // of another kind.
  static CqemCrlCache* From(CqemCollection* collection) noexcept {
    return dynamic_cast<CqemCrlCache*>(collection);
  }

  // The list of that file, loaded and kept when the cache holds none of that name: it, with
  // *loadResult 1; null with the load's result when it does not load (nothing is kept).
  CqemCrl* Get(const CqemString& fileName, DWORD* loadResult = nullptr) noexcept;
  DWORD GetCount() const noexcept { return static_cast<DWORD>(m_crls.size()); }

  // Marks the file as under verification: false when it already is.
  bool BeginVerification(const CqemString& fileName);
  void EndVerification(const CqemString& fileName) noexcept;

 private:
  std::vector<std::unique_ptr<CqemCrl>> m_crls;
  std::vector<std::string> m_inProgress;
};
