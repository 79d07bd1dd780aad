// The item copy: one GetData of the copy property, parsed into id and value.
#include "kernel/base/job_item_copy.h"

#include <new>
#include <utility>

#include "kernel/base/wrap_iqem_job.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/contract/result_codes.h"
#include "platform/suite/jobserver/job_interface.h"

// Reads a job's items with one call, as a flat array of id and value pairs, and answers later
// lookups from a map. Fetch takes over the whole array or leaves the map empty. The scope class
// decides how long a job keeps its copy.
bool CqemJobItemCopy::Fetch(IqemJob& job) {
  m_items.clear();
  platform::OwnedVariant answer;
  LONG result = 0;
  const HRESULT hr = job.GetData(platform::NumberVariant(kJobItemCopyProperty), 0, answer.Ptr(), &result);
  if (FAILED(hr) || !CqemSucceeded(result) || answer->vt != (VT_ARRAY | VT_VARIANT) || !answer->parray ||
      SafeArrayGetDim(answer->parray) != 1)
    return false;
  SAFEARRAY* array = answer->parray;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return false;
  // An empty array has its upper bound one below the lower, giving count 0: a success with no
  // items.
  const LONG count = upper - lower + 1;
  if (count < 0 || count % 2 != 0) return false;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  auto* elements = static_cast<VARIANT*>(data);
  bool ok = true;
  try {
    for (LONG i = 0; i < count && ok; i += 2) {
      if (elements[i].vt != VT_I4 && elements[i].vt != VT_UI4) {
        ok = false;
        break;
      }
      const auto id = static_cast<DWORD>(elements[i].lVal);
      // Taken over from the array: the array's element is left empty.
      m_items.erase(id);
      m_items.emplace(id, platform::OwnedVariant::Adopt(elements[i + 1]));
      // Without this reset the map and the array would both free the same string or object.
      VariantInit(&elements[i + 1]);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // Also reached after a bad id or a failed allocation, because a locked array cannot be
  // destroyed.
  static_cast<void>(SafeArrayUnaccessData(array));
  if (!ok) m_items.clear();
  return ok;
}

CqemJobItemCopy::Answer CqemJobItemCopy::Find(DWORD id, VARIANT& value) const {
  const auto it = m_items.find(id);
  if (it == m_items.end()) return Answer::Absent;
  if (it->second.Get().vt == VT_EMPTY) return Answer::AskAlone;
  if (FAILED(VariantCopy(&value, &it->second.Get()))) return Answer::AskAlone;
  return Answer::Present;
}

void CqemJobItemCopy::Put(DWORD id, const VARIANT& value) {
  platform::OwnedVariant copy;
  // A value that cannot be copied stays VT_EMPTY: asked alone.
  if (FAILED(VariantCopy(copy.Ptr(), &value))) VariantInit(copy.Ptr());
  m_items.erase(id);
  m_items.emplace(id, std::move(copy));
}

// Scopes may nest: the first finds the flag clear and becomes owner, an inner one finds it set and
// leaves the copy alone when it ends.
CqemJobItemCopyScope::CqemJobItemCopyScope(CqemWrapIqemJob& job) noexcept : m_job(job), m_bOwner(!job.m_bKeepCopy) {
  job.m_bKeepCopy = true;
}

CqemJobItemCopyScope::~CqemJobItemCopyScope() {
  if (!m_bOwner) return;
  m_job.ForgetItemCopy();
  m_job.m_bKeepCopy = false;
}
