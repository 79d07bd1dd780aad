// The job wrapper: items through IqemJob or in its own list, texts converted to and from ANSI.
#include "kernel/base/wrap_iqem_job.h"

#include <new>

#include "kernel/base/internal/variant_values.h"
#include "kernel/base/job_item_copy.h"
#include "kernel/base/job_write_batch.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

using platform::OwnedVariant;
using qem::kernel::NewBstr;
using qem::kernel::NumberOf;
using qem::kernel::TextOf;

}  // namespace

CqemWrapIqemJob::~CqemWrapIqemJob() {
  if (m_pExtModule) static_cast<void>(m_pExtModule->Unload());
}

void CqemWrapIqemJob::ForgetItemCopy() noexcept {
  m_pCopy.reset();
  m_bCopyAsked = false;
}

bool CqemWrapIqemJob::Read(DWORD id, VARIANT& value, DWORD& status) {
  if (m_pJob) {
    if (m_bKeepCopy && !m_bCopyAsked) {
      m_bCopyAsked = true;
      auto copy = std::make_unique<CqemJobItemCopy>();
      if (copy->Fetch(*m_pJob)) m_pCopy = std::move(copy);
    }
    if (m_pCopy) {
      const CqemJobItemCopy::Answer answer = m_pCopy->Find(id, value);
      if (answer == CqemJobItemCopy::Answer::Present) {
        status = QEM_S_OK;
        return true;
      }
      if (answer == CqemJobItemCopy::Answer::Absent) {
        // What the job object answers for an item it does not hold.
        status = QEM_E_INVALID_PARAMETER;
        return false;
      }
    }
    LONG result = 0;
    const HRESULT hr = m_pJob->GetData(platform::NumberVariant(id), 0, &value, &result);
    if (hr < 0) {
      status = 0;
      return false;
    }
    status = static_cast<DWORD>(result);
    return CqemSucceeded(result);
  }
  const CqemDataItem* item = FindItem(id);
  status = 0;
  if (!item) return false;
  if (FAILED(VariantCopy(&value, &item->m_vValue))) throw std::bad_alloc();
  return true;
}

DWORD CqemWrapIqemJob::Write(DWORD id, VARIANT& value) {
  DWORD status = QEM_S_OK;
  if (!m_pBatch || !m_pBatch->Add(id, value)) {
    LONG result = 0;
    const HRESULT hr = m_pJob->SetData(platform::NumberVariant(id), value, 0, &result);
    status = hr < 0 ? QEM_E_EXCEPTION : static_cast<DWORD>(result);
  }
  if (m_pCopy && CqemSucceeded(status)) m_pCopy->Put(id, value);
  return status;
}

DWORD CqemWrapIqemJob::GetString(DWORD id, CqemString& out) {
  out.Free();
  OwnedVariant value;
  DWORD status = 0;
  if (!Read(id, value.Get(), status)) return status;
  if (value->vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
  out = TextOf(value->bstrVal);
  return QEM_S_OK;
}

DWORD CqemWrapIqemJob::GetNumber(DWORD id, LONG& out) {
  out = 0;
  OwnedVariant value;
  DWORD status = 0;
  if (!Read(id, value.Get(), status)) return status;
  DWORD number = 0;
  if (!NumberOf(value.Get(), number)) return QEM_E_INVALID_PARAMETER;
  out = static_cast<LONG>(number);
  return QEM_S_OK;
}

DWORD CqemWrapIqemJob::SetString(DWORD id, const CqemString& text, DWORD flags) {
  CqemString encoded;
  const CqemString* source = &text;
  if (flags & 1) {
    if (encoded.Base64Encode(text) != 1 && !text.IsEmpty()) return QEM_E_MEMORY;
    source = &encoded;
  }
  OwnedVariant value;
  value->bstrVal = NewBstr(*source);
  if (!value->bstrVal) return QEM_E_MEMORY;
  value->vt = VT_BSTR;
  if (m_pJob) return Write(id, value.Get());
  return AddItem(id, value.Get());
}

DWORD CqemWrapIqemJob::SetNumber(DWORD id, LONG number) {
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = number;
  if (m_pJob) return Write(id, value);
  const DWORD added = AddItem(id, value);
  return added == QEM_S_OK ? 0 : added;
}

DWORD CqemWrapIqemJob::GetFlags() {
  if (!m_pJob) return static_cast<DWORD>(m_lFlags);
  for (DWORD id : {QEMJOB_NP_JOBFLAGS, QEMJOB_NP_FLAGS}) {
    OwnedVariant value;
    DWORD status = 0;
    if (!Read(id, value.Get(), status)) continue;
    // A flags word stored as VT_I4 keeps its bits (bit 31 included).
    DWORD flags = 0;
    return NumberOf(value.Get(), flags) ? flags : 0;
  }
  return 0;
}

DWORD CqemWrapIqemJob::GetParentWindow() {
  LONG window = 0;
  if (GetNumber(QEMJOB_NP_WNDPARENT, window) == QEM_S_OK && window != 0)
    return static_cast<DWORD>(window);
  return 0;  // the kernel-wide default parent window: no component sets one
}

CqemString CqemWrapIqemJob::GetCaption() {
  CqemString caption;
  if (m_pJob) {
    OwnedVariant value;
    DWORD status = 0;
    if (Read(QEMJOB_NP_CAPTION, value.Get(), status)) {
      if (value->vt == VT_BSTR) caption = TextOf(value->bstrVal);
    } else if (GetString(kQemCaptionFallbackItem, caption) != QEM_S_OK) {
      caption.Free();
    }
  }
  if (caption.IsEmpty()) caption = CqemKernelProductCaption();
  if (caption.IsEmpty()) caption = "Varentek Quillbox";
  return caption;
}

DWORD CqemWrapIqemJob::AddItem(DWORD id, const VARIANT& value) {
  auto item = std::make_unique<CqemDataItem>(id);
  const HRESULT copied = VariantCopy(&item->m_vValue, &value);
  if (FAILED(copied)) {
    item->m_vValue.vt = VT_ERROR;
    item->m_vValue.scode = copied;
  }
  return m_props.AddItem(std::move(item));
}

const CqemDataItem* CqemWrapIqemJob::FindItem(DWORD id) const noexcept {
  CqemDataItem* item = nullptr;
  return m_props.FindItem(id, &item) == QEM_S_OK ? item : nullptr;
}
