// CqemOcspResponseList: an owning list of OCSP response records.
#include "core/cms/ocsp_response_list.h"

#include <memory>
#include <new>

#include "core/cms/ocsp_response.h"

// Owns heap-allocated response records that the inherited list calls hand back as void pointers.
// Records enter through AddNew and are deleted in DeleteAt, which the destructor reaches through
// DeleteAll, last index first.
CqemOcspResponseList::~CqemOcspResponseList() { DeleteAll(); }

void CqemOcspResponseList::DeleteAll() noexcept {
  while (GetCount() > 0) DeleteAt(static_cast<LONG>(GetCount() - 1));
}

CqemOcspResponse* CqemOcspResponseList::AddNew() noexcept {
  try {
    auto record = std::make_unique<CqemOcspResponse>();
    if (Add(record.get()) != QEM_S_OK) return nullptr;
    // Ownership passes to the list only after Add succeeded; until then the unique_ptr frees the
    // record.
    return record.release();
  } catch (...) {
    return nullptr;
  }
}

LONG CqemOcspResponseList::DeleteAt(LONG index) noexcept {
  void* element = nullptr;
  const LONG removed = RemoveAt(index, &element);
  if (removed == 1) delete static_cast<CqemOcspResponse*>(element);
  return removed;
}

CqemOcspResponse* CqemOcspResponseList::GetResponse(DWORD index) const noexcept {
  void* element = nullptr;
  return GetAt(index, &element) == QEM_S_OK ? static_cast<CqemOcspResponse*>(element) : nullptr;
}
