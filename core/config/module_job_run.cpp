// ModuleJobRun: the calls of one module job, each VARIANT built fresh and cleared after it.
#include "core/config/internal/module_job_run.h"

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/variant.h"

namespace qem::config {

namespace {

VARIANT Number(VARTYPE type, LONG value) noexcept {
  VARIANT v;
  VariantInit(&v);
  v.vt = type;
  v.lVal = value;
  return v;
}

}  // namespace

ModuleJobRun::~ModuleJobRun() {
  if (m_lJob == 0 || !m_module.m_bLoaded) return;
  LONG stored = 0;
  static_cast<void>(m_module.CloseJob(m_lJob, 0, &stored));
}

// Callers make the call in a statement of its own: as an argument beside stored, the copy of
// stored could be taken before the module wrote it.
DWORD ModuleJobRun::Taken(DWORD status, LONG stored) noexcept {
  // The kernel's host interface answers 0 and reports its status only in the last argument.
  return (status == 0 || IsJobSuccess(status)) ? static_cast<DWORD>(stored) : status;
}

DWORD ModuleJobRun::Open(LONG jobType) noexcept {
  if (!m_module.m_bLoaded) return m_dwResult = QEM_E_NOT_SUPPORTED;
  VARIANT job = Number(VT_I4, jobType);
  LONG handle = 0;
  LONG stored = 0;
  const DWORD status = m_module.SetJob(job, 0, &handle, &stored);
  m_dwResult = Taken(status, stored);
  m_lJob = handle;  // a job the module opened is closed, whatever it stored
  if (IsJobSuccess(m_dwResult) && handle == 0) m_dwResult = QEM_E_EXCEPTION;
  return m_dwResult;
}

void ModuleJobRun::SetItem(DWORD item, VARIANT& value) noexcept {
  if (IsJobSuccess(m_dwResult)) {
    if (!m_module.m_bLoaded) {
      m_dwResult = QEM_E_NOT_SUPPORTED;
    } else {
      VARIANT key = Number(VT_I4, static_cast<LONG>(item));
      LONG stored = 0;
      const DWORD status = m_module.SetData(m_lJob, key, value, 0, &stored);
      m_dwResult = Taken(status, stored);
    }
  }
  VariantClear(&value);
}

void ModuleJobRun::SetUi4(DWORD item, DWORD value) noexcept {
  VARIANT v = Number(VT_UI4, static_cast<LONG>(value));
  SetItem(item, v);
}

void ModuleJobRun::SetI4(DWORD item, LONG value) noexcept {
  VARIANT v = Number(VT_I4, value);
  SetItem(item, v);
}

void ModuleJobRun::SetText(DWORD item, const CqemString& text) noexcept {
  if (!IsJobSuccess(m_dwResult)) return;
  VARIANT v;
  CqemTextToVariant(text.GetText(), text.GetLength(), &v);
  SetItem(item, v);
}

void ModuleJobRun::SetBase64(DWORD item, const CqemString& bytes) noexcept {
  if (!IsJobSuccess(m_dwResult)) return;
  CqemString text;
  VARIANT v;
  if (CqemSucceeded(text.Base64Encode(bytes))) {
    CqemTextToVariant(text.GetText(), text.GetLength(), &v);
  } else {
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = E_OUTOFMEMORY;
  }
  SetItem(item, v);
}

void ModuleJobRun::SetObject(DWORD item, IDispatch* object) noexcept {
  if (!IsJobSuccess(m_dwResult)) return;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  if (object) object->AddRef();  // released when the VARIANT is cleared
  SetItem(item, v);
}

void ModuleJobRun::Run(LONG flags) noexcept {
  if (!IsJobSuccess(m_dwResult)) return;
  if (!m_module.m_bLoaded) {
    m_dwResult = QEM_E_NOT_SUPPORTED;
    return;
  }
  VARIANT params;
  VariantInit(&params);
  LONG stored = 0;
  const DWORD status = m_module.DoJob(m_lJob, params, flags, &stored);
  m_dwResult = Taken(status, stored);
}

DWORD ModuleJobRun::Read(DWORD item, LONG flags, CqemString& answer) noexcept {
  if (!m_module.m_bLoaded) return QEM_E_NOT_SUPPORTED;
  VARIANT key = Number(VT_I4, static_cast<LONG>(item));
  VARIANT value;
  VariantInit(&value);
  LONG stored = 0;
  const DWORD status = m_module.GetData(m_lJob, key, flags, &value, &stored);
  DWORD result = Taken(status, stored);
  if (IsJobSuccess(result)) {
    if (value.vt == (VT_ARRAY | VT_UI1)) {
      const DWORD copied = CqemVariantToBytes(value, answer);
      if (copied != QEM_S_OK) result = copied == QEM_E_MEMORY ? QEM_E_MEMORY : QEM_E_EXCEPTION;
    } else if (value.vt == VT_BSTR) {
      const UINT length = SysStringLen(value.bstrVal);
      BSTR bstr = value.bstrVal;
      value.vt = VT_EMPTY;  // SetFromBstr frees it
      CqemString text, bytes;
      if (!CqemSucceeded(text.SetFromBstr(bstr)) && length > 0) {
        result = QEM_E_MEMORY;
      } else if (!CqemSucceeded(bytes.Base64Decode(text))) {
        result = QEM_E_MEMORY;
      } else {
        answer.MoveFrom(bytes);
      }
    } else {
      result = QEM_E_EXCEPTION;
    }
  }
  VariantClear(&value);
  return result;
}

DWORD ModuleJobRun::ReadText(DWORD item, CqemString& text) noexcept {
  if (!m_module.m_bLoaded) return QEM_E_NOT_SUPPORTED;
  VARIANT key = Number(VT_I4, static_cast<LONG>(item));
  VARIANT value;
  VariantInit(&value);
  LONG stored = 0;
  const DWORD status = m_module.GetData(m_lJob, key, 0, &value, &stored);
  DWORD result = Taken(status, stored);
  if (IsJobSuccess(result)) {
    if (value.vt == VT_BSTR) {
      BSTR bstr = value.bstrVal;
      const UINT length = SysStringLen(bstr);
      value.vt = VT_EMPTY;  // SetFromBstr frees it
      CqemString read;
      if (!CqemSucceeded(read.SetFromBstr(bstr)) && length > 0)
        result = QEM_E_MEMORY;
      else
        text.MoveFrom(read);
    } else {
      result = QEM_E_EXCEPTION;
    }
  }
  VariantClear(&value);
  return result;
}

}  // namespace qem::config
