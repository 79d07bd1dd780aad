// The property list of a job object.
#include "report/property_list.h"

#include <new>
#include <string>

#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "report/report_ids.h"
#include "report/report_job.h"

// Takes a copy of a job object's two parallel arrays as id and value entries and answers look-ups
// by id from that copy. Load reads both arrays and passes the readable pairs to Add, which appends
// a heap entry with its own copy of the value; Find and Text read the list and not the job object.
// The collection holds bare pointers, so the list's destructor deletes the entries, and an entry
// clears its own VARIANT.
CqemPropertyEntry::CqemPropertyEntry() { VariantInit(&value); }
CqemPropertyEntry::~CqemPropertyEntry() { VariantClear(&value); }

CqemPropertyList::~CqemPropertyList() {
  // Counting down to 1 keeps the unsigned index from wrapping: 3 entries are read as 2, 1, 0, and
  // an empty list skips the loop.
  for (DWORD i = GetCount(); i > 0; --i) {
    void* element = nullptr;
    if (m_entries.GetAt(i - 1, &element) == QEM_S_OK) delete static_cast<CqemPropertyEntry*>(element);
  }
}

void CqemPropertyList::Add(DWORD id, const VARIANT& value) {
  auto entry = std::make_unique<CqemPropertyEntry>();
  entry->id = id;
  const HRESULT copied = VariantCopy(&entry->value, const_cast<VARIANT*>(&value));
  if (copied < 0) {
    // The id stays findable after a failed copy, but Text answers false for it because the type is
    // no longer VT_BSTR.
    VariantClear(&entry->value);
    entry->value.vt = VT_ERROR;
    entry->value.scode = copied;
  }
  static_cast<void>(m_entries.Add(entry.get()));
  entry.release();
}

void CqemPropertyList::Load(const CqemReportJobObject& job) {
  VARIANT ids, values;
  VariantInit(&ids);
  VariantInit(&values);
  if (job.Read(kQemReportPropertyIds, VT_ARRAY | VT_I4, ids) && ids.parray &&
      job.Read(kQemReportPropertyValues, VT_ARRAY | VT_VARIANT, values) && values.parray) {
    LONG low = 0, high = -1;
    if (SafeArrayGetLBound(ids.parray, 1, &low) == S_OK && SafeArrayGetUBound(ids.parray, 1, &high) == S_OK) {
      // Bounds 1 to 3 give i = 0 to 2 and indexes 1 to 3; an empty array (high = low - 1) runs no
      // pass.
      for (LONG i = 0; i <= high - low; ++i) {
        LONG index = low + i;
        LONG id = 0;
        VARIANT value;
        VariantInit(&value);
        // One index addresses both arrays, so the pairing relies on them sharing a lower bound;
        // the bounds are read from the ids alone.
        LONG valueIndex = index;
        if (SafeArrayGetElement(ids.parray, &index, &id) == S_OK &&
            SafeArrayGetElement(values.parray, &valueIndex, &value) == S_OK)
          Add(static_cast<DWORD>(id), value);
        VariantClear(&value);
      }
    }
  }
  VariantClear(&ids);
  VariantClear(&values);
}

const CqemPropertyEntry* CqemPropertyList::Find(DWORD id) const noexcept {
  void* found = nullptr;
  return m_entries.FindById(id, &found) == QEM_S_OK ? static_cast<const CqemPropertyEntry*>(found) : nullptr;
}

bool CqemPropertyList::Text(DWORD id, CqemString& out) const {
  const CqemPropertyEntry* entry = Find(id);
  // A missing entry or another type leaves out untouched; a null BSTR counts as present and empty.
  if (!entry || entry->value.vt != VT_BSTR) return false;
  const BSTR text = entry->value.bstrVal;
  const std::string ansi = text ? platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
  if (out.SetBytes(ansi.data(), static_cast<DWORD>(ansi.size())) != 1 && !ansi.empty()) throw std::bad_alloc();
  return true;
}
