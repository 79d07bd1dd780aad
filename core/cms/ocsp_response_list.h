// CqemOcspResponseList: an owning list of OCSP response records (the OCSP values of a signer).
#pragma once

#include "core/base/collection.h"
#include "platform/os/types.h"

class CqemOcspResponse;

class CqemOcspResponseList final : public CqemCollection {
 public:
  CqemOcspResponseList() = default;
  CqemOcspResponseList(const CqemOcspResponseList&) = delete;
  CqemOcspResponseList& operator=(const CqemOcspResponseList&) = delete;
  ~CqemOcspResponseList() override;

  // Deletes every record, from the last one down.
  void DeleteAll() noexcept;
  // Appends a new empty record and hands it out (still the list's); null when it cannot be
  // made or appended.
  CqemOcspResponse* AddNew() noexcept;
  // Removes the record at index and deletes it: 1, or -1 for a bad index.
  LONG DeleteAt(LONG index) noexcept;
  // The record at index (still the list's), null past the end.
  CqemOcspResponse* GetResponse(DWORD index) const noexcept;
};
