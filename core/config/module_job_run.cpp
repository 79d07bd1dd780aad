// CqemModuleJobRun: the calls of one module job, each VARIANT built fresh and cleared after it.
#include "core/config/module_job_run.h"

#include <cstring>
#include <utility>

#include "core/base/bytes_variant.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/variant.h"

namespace {

// Builds the numeric VARIANTs for keys and values. VT_I4 and VT_UI4 share the same 32 bits of the
// union, so writing lVal serves both: item 0x80000040 is stored as -2147483584 with its bits
// unchanged. Neither type owns memory.
platform::OwnedVariant Number(VARTYPE type, LONG value) noexcept {
  platform::OwnedVariant v;
  v->vt = type;
  v->lVal = value;
  return v;
}

// The status when it fails, else the result the module stored. Callers make the call in a
// statement of its own: as an argument beside stored, the copy of stored could be taken before
// the module wrote it.
// The module's stored result when its call answered a success, or 0: the kernel's host interface
// answers 0 and reports its status only in the last argument.
DWORD Taken(DWORD status, LONG stored) noexcept {
  // For status 0 and stored 0xE100FFFE this gives 0xE100FFFE, so a kernel failure reported only
  // through the last argument is not lost.
  return (status == 0 || CqemSucceeded(status)) ? static_cast<DWORD>(stored) : status;
}

}  // namespace

CqemModuleJobRun::CqemModuleJobRun(CqemModule& module, DWORD jobType, LONG setJobParam) noexcept
    : m_module(module) {
  // No job is opened here, so m_lJob stays 0 and neither the destructor nor the Put and Do steps
  // will call the module.
  if (!m_module.m_bLoaded) {
    m_dwResult = QEM_E_NOT_SUPPORTED;
    return;
  }
  platform::OwnedVariant job = Number(VT_I4, static_cast<LONG>(jobType));
  LONG handle = 0;
  LONG stored = 0;
  const DWORD status = m_module.SetJob(job.Get(), setJobParam, &handle, &stored);
  m_dwResult = Took(status, stored);
  m_lJob = handle;  // a job the module opened is closed, whatever it stored
  // Handle 0 addresses the module itself, so going on with it would send this job's items to the
  // module's own settings. A success without a handle is therefore turned into a failure.
  if (Succeeded() && handle == 0) m_dwResult = QEM_E_EXCEPTION;
}

CqemModuleJobRun::~CqemModuleJobRun() {
  // The binder may have been unloaded since the job was opened, and its entry points are then
  // null. The run holds only a reference, so the binder object must outlive it.
  if (m_lJob == 0 || !m_module.m_bLoaded) return;
  LONG stored = 0;
  // The close status is dropped: it changes neither the result nor the last status, and no caller
  // could read them after destruction.
  static_cast<void>(m_module.CloseJob(m_lJob, 0, &stored));
}

void CqemModuleJobRun::Set(DWORD item, platform::OwnedVariant value, LONG flags) noexcept {
  // The first failure sticks: later setters and Run return here without a call, so a caller can
  // send a chain of items and test once at the end. The value is still cleared, since the
  // parameter owns it.
  if (!Succeeded()) return;
  if (!m_module.m_bLoaded) {
    m_dwResult = QEM_E_NOT_SUPPORTED;
    return;
  }
  platform::OwnedVariant key = Number(VT_I4, static_cast<LONG>(item));
  LONG stored = 0;
  const DWORD status = m_module.SetData(m_lJob, key.Get(), value.Get(), flags, &stored);
  // Each step overwrites the result, so after a chain of successes it is that of the last call.
  m_dwResult = Took(status, stored);
}

void CqemModuleJobRun::SetUi4(DWORD item, DWORD value) noexcept {
  Set(item, Number(VT_UI4, static_cast<LONG>(value)));
}

void CqemModuleJobRun::SetI4(DWORD item, LONG value) noexcept { Set(item, Number(VT_I4, value)); }

void CqemModuleJobRun::SetText(DWORD item, const CqemString& text) noexcept {
  // Set tests this again; the early test spares building a BSTR that would not be sent.
  if (!Succeeded()) return;
  platform::OwnedVariant v;
  CqemTextToVariant(text.GetText(), text.GetLength(), v.Ptr());
  Set(item, std::move(v));
}

void CqemModuleJobRun::SetBase64(DWORD item, const CqemString& bytes) noexcept {
  if (!Succeeded()) return;
  CqemString text;
  platform::OwnedVariant v;
  if (CqemSucceeded(text.Base64Encode(bytes))) {
    CqemTextToVariant(text.GetText(), text.GetLength(), v.Ptr());
  } else {
    // The call is still made when encoding fails: the module receives an error VARIANT in place of
    // the text, and its answer becomes the result.
    v->vt = VT_ERROR;
    v->scode = E_OUTOFMEMORY;
  }
  Set(item, std::move(v));
}

void CqemModuleJobRun::SetObject(DWORD item, IDispatch* object) noexcept {
  if (!Succeeded()) return;
  platform::OwnedVariant v;
  v->vt = VT_DISPATCH;
  v->pdispVal = object;
  // The VARIANT gets a reference of its own, so the caller keeps the one it had. A null object is
  // sent as VT_DISPATCH with a null pointer.
  if (object) object->AddRef();  // released when the VARIANT is cleared
  Set(item, std::move(v));
}

void CqemModuleJobRun::Run(LONG flags) noexcept {
  if (!Succeeded()) return;
  if (!m_module.m_bLoaded) {
    m_dwResult = QEM_E_NOT_SUPPORTED;
    return;
  }
  // Stays empty: this form passes no parameter, while RunStep passes a number.
  platform::OwnedVariant params;
  LONG stored = 0;
  const DWORD status = m_module.DoJob(m_lJob, params.Get(), flags, &stored);
  m_dwResult = Took(status, stored);
}

DWORD CqemModuleJobRun::Get(DWORD item, LONG flags, platform::OwnedVariant& value) noexcept {
  // Emptying first means a reused variable does not leak its old value or show it after a failure.
  value.Clear();
  if (!m_module.m_bLoaded) return Took(QEM_E_NOT_SUPPORTED, 0);
  platform::OwnedVariant key = Number(VT_I4, static_cast<LONG>(item));
  LONG stored = 0;
  const DWORD status = m_module.GetData(m_lJob, key.Get(), flags, value.Ptr(), &stored);
  return Took(status, stored);
}

namespace {

// A key named by text: a BSTR.
platform::OwnedVariant NameKey(const char* name) noexcept {
  // A null name becomes an empty text key and not a null string pointer.
  platform::OwnedVariant key;
  const char* text = name ? name : "";
  CqemTextToVariant(text, static_cast<DWORD>(std::strlen(text)), key.Ptr());
  return key;
}

}  // namespace

// Same rule as Set, but the caller supplies the finished key. It takes ownership of key and value,
// so both are cleared on every path, including the early returns.
void CqemModuleJobRun::SetKey(platform::OwnedVariant key, platform::OwnedVariant value, LONG flags) noexcept {
  if (!Succeeded()) return;
  if (!m_module.m_bLoaded) {
    m_dwResult = QEM_E_NOT_SUPPORTED;
    return;
  }
  LONG stored = 0;
  const DWORD status = m_module.SetData(m_lJob, key.Get(), value.Get(), flags, &stored);
  m_dwResult = Took(status, stored);
}

void CqemModuleJobRun::SetNamed(const char* name, platform::OwnedVariant value) noexcept {
  SetKey(NameKey(name), std::move(value), 0);
}

void CqemModuleJobRun::SetNamedText(const char* name, const CqemString& text) noexcept {
  if (!Succeeded()) return;
  platform::OwnedVariant v;
  CqemTextToVariant(text.GetText(), text.GetLength(), v.Ptr());
  SetNamed(name, std::move(v));
}

void CqemModuleJobRun::RunStep(DWORD parameter, LONG flags) noexcept {
  if (!Succeeded()) return;
  if (!m_module.m_bLoaded) {
    m_dwResult = QEM_E_NOT_SUPPORTED;
    return;
  }
  // The parameter travels as VT_I4 in DoJob's second argument, where Run sends an empty VARIANT.
  platform::OwnedVariant params = Number(VT_I4, static_cast<LONG>(parameter));
  LONG stored = 0;
  const DWORD status = m_module.DoJob(m_lJob, params.Get(), flags, &stored);
  m_dwResult = Took(status, stored);
}

DWORD CqemModuleJobRun::ReadNamedText(const char* name, CqemString& text) noexcept {
  return ReadTextOf(NameKey(name), text);
}

DWORD CqemModuleJobRun::ReadText(DWORD item, CqemString& text) noexcept {
  return ReadTextOf(Number(VT_I4, static_cast<LONG>(item)), text);
}

// Shared by the numeric and the named reads, which differ only in the key. The job's result is
// left alone, so a failed read does not block later setters unless the caller passes it to
// SetResult.
DWORD CqemModuleJobRun::ReadTextOf(platform::OwnedVariant key, CqemString& text) noexcept {
  platform::OwnedVariant value;
  DWORD result = QEM_E_NOT_SUPPORTED;
  if (m_module.m_bLoaded) {
    LONG stored = 0;
    const DWORD status = m_module.GetData(m_lJob, key.Get(), 0, value.Ptr(), &stored);
    result = Took(status, stored);
  }
  if (!CqemSucceeded(result)) return result;
  if (value->vt != VT_BSTR) return QEM_E_EXCEPTION;
  // Order matters: the length is read while the VARIANT still holds the string, then Release gives
  // up ownership so that the BSTR is freed once. A failed conversion counts as an error only for a
  // non-empty string.
  const UINT length = SysStringLen(value->bstrVal);
  BSTR bstr = value.Release().bstrVal;  // SetFromBstr frees it
  CqemString read;
  if (!CqemSucceeded(read.SetFromBstr(bstr)) && length > 0) return QEM_E_MEMORY;
  text.MoveFrom(read);
  return result;
}

DWORD CqemModuleJobRun::Read(DWORD item, LONG flags, CqemString& answer) noexcept {
  platform::OwnedVariant value;
  DWORD result = Get(item, flags, value);
  // On success the module's own code is kept and returned at the end, so a caller can tell one
  // success code from another.
  if (!CqemSucceeded(result)) return result;
  if (value->vt == (VT_ARRAY | VT_UI1)) {
    const DWORD copied = CqemVariantToBytes(value.Get(), answer);
    if (copied != QEM_S_OK) result = copied == QEM_E_MEMORY ? QEM_E_MEMORY : QEM_E_EXCEPTION;
  } else if (value->vt == VT_BSTR) {
    const UINT length = SysStringLen(value->bstrVal);
    BSTR bstr = value.Release().bstrVal;  // SetFromBstr frees it
    // Two strings keep the steps apart: text takes the ANSI form, bytes the decoded form, and
    // answer is touched only after both have worked.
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
  return result;
}

bool CqemModuleJobRun::Loaded() const noexcept { return m_module.m_bLoaded; }

DWORD CqemModuleJobRun::Took(DWORD status, LONG stored) noexcept {
  // Both raw values are kept because the returned one hides its source: status 0 with stored
  // 0xE100FFFE returns 0xE100FFFE, and LastStatus and LastStored still show them separately.
  m_dwLastStatus = status;
  m_lLastStored = stored;
  return Taken(status, stored);
}

DWORD CqemModuleJobRun::Put(DWORD item, platform::OwnedVariant value, LONG flags) noexcept {
  // Get gives a VARIANT reference, which selects the overload below. The parameter keeps the value
  // alive during the call and clears it afterwards.
  return Put(item, value.Get(), flags);
}

DWORD CqemModuleJobRun::Put(DWORD item, const VARIANT& value, LONG flags) noexcept {
  // Tests Open and not Succeeded, so an earlier failure does not stop this step. The handle must
  // be nonzero, since SetData on handle 0 would reach the module itself.
  if (!Open()) return Took(QEM_E_NOT_SUPPORTED, 0);  // no call: nothing stored
  platform::OwnedVariant key = Number(VT_I4, static_cast<LONG>(item));
  LONG stored = 0;
  const DWORD status = m_module.SetData(m_lJob, key.Get(), value, flags, &stored);
  return Took(status, stored);
}

DWORD CqemModuleJobRun::PutText(DWORD item, const CqemString& text) noexcept {
  platform::OwnedVariant v;
  CqemTextToVariant(text.GetText(), text.GetLength(), v.Ptr());
  // Ownership moves into Put, which clears the text after the call.
  return Put(item, std::move(v));
}

DWORD CqemModuleJobRun::PutI4(DWORD item, LONG value) noexcept {
  return Put(item, Number(VT_I4, value));
}

DWORD CqemModuleJobRun::Do(LONG flags, const VARIANT* params) noexcept {
  if (!Open()) return Took(QEM_E_NOT_SUPPORTED, 0);  // no call: nothing stored
  platform::OwnedVariant none;
  LONG stored = 0;
  // The caller's VARIANT is handed on but not cleared here; it stays the caller's to free. The
  // empty one stands in when params is null.
  const DWORD status = m_module.DoJob(m_lJob, params ? *params : none.Get(), flags, &stored);
  return Took(status, stored);
}
