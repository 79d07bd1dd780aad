// The write batch: collected on the wrapper, one SetData of the batch property per limit's worth.
#include "kernel/base/job_write_batch.h"

#include <algorithm>
#include <new>
#include <utility>

#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "platform/automation/safe_array.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

// The job object's answer to the batch probe: its limit, or 0 when it takes no batches.
LONG BatchLimitOf(IqemJob& job) {
  platform::OwnedVariant answer;
  LONG result = 0;
  const HRESULT hr = job.GetData(platform::NumberVariant(kJobItemBatchProperty), 0, answer.Ptr(), &result);
  // Only a positive VT_I4 counts as a limit. Send() steps by this number, so a limit of 0 would
  // keep its loop from ever advancing.
  if (FAILED(hr) || !CqemSucceeded(result) || answer->vt != VT_I4 || answer->lVal <= 0) return 0;
  return answer->lVal;
}

}  // namespace

CqemJobWriteBatch::CqemJobWriteBatch(CqemWrapIqemJob& job) : m_job(job) {
  // Left idle here, m_bCollecting stays false: Add() refuses every item and Send() returns success
  // without touching the outer batch's pointer.
  if (!job.m_pJob || job.m_pBatch) return;
  // An object that answered the copy property is the job server's, which takes batches up to
  // its limit: no probe over the wire.
  m_lLimit = job.HasItemCopy() ? kJobItemBatchLimit : BatchLimitOf(*job.m_pJob);
  if (m_lLimit <= 0) return;
  m_bCollecting = true;
  job.m_pBatch = this;
}

CqemJobWriteBatch::~CqemJobWriteBatch() {
  const DWORD sent = Send();
  if (!CqemSucceeded(sent)) CqemKernelLog().WriteNumberLine("job results: writing back failed ", static_cast<LONG>(sent), 16, 8);
}

bool CqemJobWriteBatch::Add(DWORD id, const VARIANT& value) {
  if (!m_bCollecting) return false;
  platform::OwnedVariant copy;
  if (FAILED(VariantCopy(copy.Ptr(), &value))) return false;
  try {
    // Appended without looking for the id, so an item written twice is sent twice, in the order of
    // the writes.
    m_items.emplace_back(id, std::move(copy));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

DWORD CqemJobWriteBatch::Send() {
  if (!m_bCollecting) return QEM_S_OK;
  // Cleared before anything is sent: a second Send(), such as the destructor's after an explicit
  // one, does nothing, and writes made meanwhile cannot change m_items under the loop.
  m_bCollecting = false;
  m_job.m_pBatch = nullptr;
  DWORD first = QEM_S_OK;
  const std::size_t limit = static_cast<std::size_t>(m_lLimit);
  // With a limit of 3 and 7 items, the calls start at 0, 3 and 6 and carry 3, 3 and 1 items.
  for (std::size_t from = 0; from < m_items.size(); from += limit) {
    const std::size_t count = std::min(limit, m_items.size() - from);
    DWORD sent = SendBatch(from, count);
    // The batch's own status is dropped here; a retry that succeeds makes the whole slice count as
    // written.
    if (!CqemSucceeded(sent)) sent = SendOneByOne(from, count);
    if (!CqemSucceeded(sent) && CqemSucceeded(first)) first = sent;
  }
  m_items.clear();
  return first;
}

DWORD CqemJobWriteBatch::SendBatch(std::size_t from, std::size_t count) {
  // Each item takes two neighbouring elements, id then value: item 2 of the slice lies at indexes
  // 4 and 5.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count * 2));
  if (!array) return QEM_E_MEMORY;
  platform::OwnedVariant batch;
  batch->vt = VT_ARRAY | VT_VARIANT;
  batch->parray = array;
  for (std::size_t i = 0; i < count; ++i) {
    LONG index = static_cast<LONG>(i * 2);
    VARIANT id = platform::NumberVariant(m_items[from + i].first);
    if (FAILED(SafeArrayPutElement(array, &index, &id))) return QEM_E_MEMORY;
    ++index;
    // SafeArrayPutElement stores a copy, so m_items keeps its values for SendOneByOne().
    if (FAILED(SafeArrayPutElement(array, &index, m_items[from + i].second.Ptr()))) return QEM_E_MEMORY;
  }
  LONG result = 0;
  const HRESULT hr = m_job.m_pJob->SetData(platform::NumberVariant(kJobItemBatchProperty), batch.Get(), 0, &result);
  // A failed HRESULT means the call itself failed, so result is not used.
  return FAILED(hr) ? QEM_E_EXCEPTION : static_cast<DWORD>(result);
}

DWORD CqemJobWriteBatch::SendOneByOne(std::size_t from, std::size_t count) {
  DWORD first = QEM_S_OK;
  // Goes on after a failure, so one refused item does not hold back the ones after it.
  for (std::size_t i = from; i < from + count; ++i) {
    LONG result = 0;
    const HRESULT hr =
        m_job.m_pJob->SetData(platform::NumberVariant(m_items[i].first), m_items[i].second.Get(), 0, &result);
    const DWORD status = FAILED(hr) ? QEM_E_EXCEPTION : static_cast<DWORD>(result);
    if (!CqemSucceeded(status) && CqemSucceeded(first)) first = status;
  }
  return first;
}
