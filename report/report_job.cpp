// The job record's items and the job object's properties.
#include "report/report_job.h"

#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "report/report_ids.h"

namespace {

}  // namespace

// The index found in the id table is used directly on m_items, so the table's order decides which
// slot belongs to which id, and the table may not grow beyond the nine slots.
CqemString* CqemReportJob::Item(DWORD id) noexcept {
  for (size_t i = 0; i < std::size(kQemReportItemIds); ++i)
    if (kQemReportItemIds[i] == id) return &m_items[i];
  return nullptr;
}

// The value must already be initialized, since it is cleared before anything else.
HRESULT CqemReportJobObject::Get(DWORD id, VARIANT& value, LONG& result) const {
  VariantClear(&value);
  result = 0;
  // The caller's own interface wins. The kernel wrapper's job is asked only without one, and the
  // wrapper's items only when it has no job either.
  IqemJob* job = m_interface.Get();
  if (!job && m_kernelJob.items) job = m_kernelJob.job;
  if (job) return job->GetData(platform::NumberVariant(id), 0, &value, &result);
  if (!m_kernelJob.items) return E_POINTER;
  // A kernel job object keeps its items itself.
  CqemDataItem* item = nullptr;
  // A missing item is reported as GetData would report it, with a good HRESULT and the error in
  // result, so callers need one check for both kinds of object.
  if (m_kernelJob.items->FindItem(id, &item) != QEM_S_OK || !item) {
    result = static_cast<LONG>(QEM_E_INVALID_PARAMETER);
    return S_OK;
  }
  // VariantCopy duplicates a string, so the caller can clear its value without touching the item.
  const HRESULT copied = VariantCopy(&value, &item->m_vValue);
  if (copied >= 0) result = static_cast<LONG>(QEM_S_OK);
  return copied;
}

// Even when this returns false, value may hold something, for example a number where text was
// wanted, so the caller clears it in both cases.
bool CqemReportJobObject::Read(DWORD id, VARTYPE type, VARIANT& value) const {
  LONG result = 0;
  const HRESULT hr = Get(id, value, result);
  return CqemHostAnswered(hr, result) && value.vt == type;
}

bool CqemReportJobObject::ReadText(DWORD id, CqemString& out) const {
  VARIANT value;
  VariantInit(&value);
  const bool read = Read(id, VT_BSTR, value);
  if (read) {
    // The length comes from the BSTR itself, which keeps embedded zeros; a null BSTR counts as
    // empty text.
    const std::string text = value.bstrVal ? platform::Utf16ToUtf8(std::u16string_view(
                                                 value.bstrVal, SysStringLen(value.bstrVal)))
                                           : std::string();
    if (out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1 && !text.empty()) throw std::bad_alloc();
  }
  VariantClear(&value);
  return read;
}

bool CqemReportJobObject::ReadNumber(DWORD id, LONG& out) const {
  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  const HRESULT hr = Get(id, value, result);
  bool read = CqemHostAnswered(hr, result) && value.vt != VT_EMPTY;
  if (read) {
    VARIANT number;
    VariantInit(&number);
    read = VariantChangeType(&number, &value, 0, VT_I4) == S_OK;
    if (!read) {
      VariantClear(&number);
      // An unsigned value above 0x7FFFFFFF overflows VT_I4 and is tried again as VT_UI4. lVal then
      // reads the same 32 bits, so 0xE100FFFF comes out as a negative LONG with its bits
      // unchanged.
      read = VariantChangeType(&number, &value, 0, VT_UI4) == S_OK;
    }
    if (read) out = number.lVal;
    VariantClear(&number);
  }
  VariantClear(&value);
  return read;
}

void CqemReportJobObject::WriteText(DWORD id, const CqemString& text) const {
  const std::u16string wide = platform::Utf8ToUtf16(std::string_view(text.GetText(), text.GetLength()));
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!value.bstrVal) throw std::bad_alloc();
  IqemJob* job = m_interface.Get();
  if (!job && m_kernelJob.items) job = m_kernelJob.job;
  LONG result = 0;
  if (job) {
    static_cast<void>(job->SetData(platform::NumberVariant(id), value, 0, &result));
    // SetData leaves the string with this method, which frees it here.
    VariantClear(&value);
  } else if (m_kernelJob.items) {
    // A kernel job object: its first item of the id is replaced, else one is added.
    CqemDataItem* item = nullptr;
    if (m_kernelJob.items->FindItem(id, &item) == QEM_S_OK && item) {
      // The old content goes first, because the assignment below only overwrites it. That
      // assignment hands the BSTR to the item, so value is not cleared on this path or in the
      // branch that adds an item.
      item->Clear();
      item->m_vValue = value;
    } else {
      auto added = std::make_unique<CqemDataItem>(id);
      added->m_vValue = value;
      static_cast<void>(m_kernelJob.items->AddItem(std::move(added)));
    }
  } else {
    VariantClear(&value);
  }
}
