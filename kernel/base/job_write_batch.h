// CqemJobWriteBatch: the items a kernel job writes back, sent to its job object in one call.
//
// A job object in another process (the job server's, the kernel host calling back) answers every
// SetData over the wire, and a verification writes some forty results. While a batch lives on a
// job wrapper, the wrapper's writes to its job object are collected and sent as one SetData of
// the job server's batch property (kJobItemBatchProperty) when the object says it takes batches;
// other objects get their writes one by one as before. Reads during the batch's life see its
// writes only through the wrapper's item copy (job_item_copy.h). Kernel job objects (no
// interface) are written at once, as before.
#pragma once

#include <utility>
#include <vector>

#include "platform/automation/owned_variant.h"
#include "platform/os/types.h"

class CqemWrapIqemJob;

class CqemJobWriteBatch {
 public:
  // Collects the job's writes from now on, unless another batch already does (then this one
  // stays idle and the outer one sends them).
  explicit CqemJobWriteBatch(CqemWrapIqemJob& job);
  // Send(); a failure there is logged.
  ~CqemJobWriteBatch();
  CqemJobWriteBatch(const CqemJobWriteBatch&) = delete;
  CqemJobWriteBatch& operator=(const CqemJobWriteBatch&) = delete;

  // Writes what was collected and stops collecting: 0x21000001, or the first failed status
  // (a refused batch is written again item by item, and then the first item's failure counts).
  DWORD Send();
  // Takes a copy of the value: false when the batch does not collect (the caller writes the
  // item itself) or cannot copy it.
  bool Add(DWORD id, const VARIANT& value);

 private:
  DWORD SendBatch(std::size_t from, std::size_t count);
  DWORD SendOneByOne(std::size_t from, std::size_t count);

  CqemWrapIqemJob& m_job;
  bool m_bCollecting = false;
  LONG m_lLimit = 0;  // pairs per call, as the job object answers it
  std::vector<std::pair<DWORD, platform::OwnedVariant>> m_items;
};
