// CqemModuleClient: VARIANTs built per call, answered results taken from plResult.
#include "core/config/module_client.h"

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"

#include <cstring>

namespace {

using platform::OwnedVariant;

// The module's status when it failed, else what it stored as the result.
DWORD Answer(DWORD status, LONG stored) noexcept {
  // A status of 0 is not taken as a failure here: the module's stored result then decides. With
  // status 0 and stored 0xE100FFFE the answer is 0xE100FFFE; with status 0xE100FFFF the stored
  // value is ignored.
  return (status != 0 && !CqemSucceeded(status)) ? status : static_cast<DWORD>(stored);
}

}  // namespace

CqemModuleClient::~CqemModuleClient() { Release(); }

void CqemModuleClient::Release() noexcept {
  // Only an owned module is stopped and deleted; a borrowed one is merely forgotten. Unload comes
  // before delete because the binder's destructor does not do the whole job: in the kernel build
  // it leaves the library loaded.
  if (m_pModule && m_bOwns) {
    static_cast<void>(m_pModule->Unload());
    delete m_pModule;
  }
  m_pModule = nullptr;
}

DWORD CqemModuleClient::Attach(CqemModule* module) noexcept {
  Release();
  // Must follow Release, which reads m_bOwns to decide whether the module held so far is to be
  // deleted.
  m_bOwns = false;
  m_pModule = module;
  return module ? QEM_S_OK : 0;
}

// Tells callers whether the entry points may be called. The value 1 means go on; either other
// value is itself the answer the caller returns. The null test comes first because m_bLoaded is
// read through the pointer.
DWORD CqemModuleClient::Usable() const noexcept {
  if (!m_pModule) return 0;
  return m_pModule->m_bLoaded ? 1 : QEM_E_NOT_SUPPORTED;
}

DWORD CqemModuleClient::SetJob(LONG jobId, LONG* handleOut, LONG flags) noexcept {
  if (const DWORD usable = Usable(); usable != 1) return usable;
  OwnedVariant job(jobId);
  LONG handle = 0;
  // Starts at 0, so a module that stores nothing and returns 0 yields the answer 0.
  LONG result = 0;
  const DWORD status = m_pModule->SetJob(job.Get(), flags, &handle, &result);
  // Written after a failed call too, with 0 if the module set no handle. When Usable stops the
  // call earlier, *handleOut keeps its old value.
  if (handleOut) *handleOut = handle;
  return Answer(status, result);
}

DWORD CqemModuleClient::SetData(LONG handle, LONG itemId, const void* value, LONG valueKind,
                                LONG flags) noexcept {
  if (const DWORD usable = Usable(); usable != 1) return usable;
  OwnedVariant key(itemId);
  OwnedVariant data;
  if (valueKind == kValueText) {
    const auto* text = static_cast<const char*>(value);
    // Kind 1 has no length of its own, so the text ends at its first zero byte; null is sent with
    // length 0.
    CqemTextToVariant(text, text ? static_cast<DWORD>(std::strlen(text)) : 0, &data.Get());
  } else {
    const auto* string = static_cast<const CqemString*>(value);
    if (valueKind == kValueBytes) {
      // The temporary empty string lives until the conversion returns. Failure ends the call here,
      // before the module sees the item, while a failed text conversion travels on inside the
      // VARIANT.
      const DWORD made = CqemBytesToVariant(&data.Get(), string ? *string : CqemString());
      if (made != QEM_S_OK) return made;
    } else if (string) {
      // The length comes from the string object and not from a search for a terminating zero.
      CqemTextToVariant(string->GetText(), string->GetLength(), &data.Get());
    } else {
      CqemTextToVariant(nullptr, 0, &data.Get());
    }
  }
  LONG result = 0;
  const DWORD status = m_pModule->SetData(handle, key.Get(), data.Get(), flags, &result);
  return Answer(status, result);
}

DWORD CqemModuleClient::SetNumber(LONG handle, LONG itemId, LONG number, LONG flags) noexcept {
  if (const DWORD usable = Usable(); usable != 1) return usable;
  OwnedVariant key(itemId);
  // The number goes through the same SetData entry point as texts and bytes; only the VARIANT type
  // tells the module which it got.
  OwnedVariant data(number);
  LONG result = 0;
  const DWORD status = m_pModule->SetData(handle, key.Get(), data.Get(), flags, &result);
  return Answer(status, result);
}

DWORD CqemModuleClient::DoJob(LONG handle) noexcept {
  if (const DWORD usable = Usable(); usable != 1) return usable;
  OwnedVariant params;
  LONG result = 0;
  const DWORD status = m_pModule->DoJob(handle, params.Get(), 0, &result);
  return Answer(status, result);
}

DWORD CqemModuleClient::GetData(LONG handle, LONG itemId, CqemString& text, LONG flags) noexcept {
  if (const DWORD usable = Usable(); usable != 1) return usable;
  OwnedVariant key(itemId);
  OwnedVariant value;
  LONG result = 0;
  const DWORD status = m_pModule->GetData(handle, key.Get(), flags, &value.Get(), &result);
  const DWORD answer = Answer(status, result);
  // An answer of 0 passes this test, so the value is still examined and 0 is returned once it has
  // been read.
  if (answer != 0 && !CqemSucceeded(answer)) return answer;  // a failure answer carries no value

  VARIANT& answered = value.Get();
  if (answered.vt == VT_BSTR) {
    BSTR bstr = answered.bstrVal;
    // Without this, the OwnedVariant would free the same BSTR a second time on return.
    answered.vt = VT_EMPTY;  // SetFromBstr frees it
    // Taken before the conversion, which frees the BSTR and so ends the use of its length field.
    const UINT length = SysStringLen(bstr);
    CqemString ansi;
    if (!CqemSucceeded(ansi.SetFromBstr(bstr)) && length > 0)
      return QEM_E_MEMORY;  // empty is an answer
    if (flags & 1) {
      // Decoding goes into a separate string, so a failure leaves the caller's text as it was. Bit
      // 0 alone decides: flags 3 decodes, flags 2 does not.
      CqemString decoded;
      if (!CqemSucceeded(decoded.Base64Decode(ansi))) return QEM_E_MEMORY;
      ansi.MoveFrom(decoded);
    }
    text.MoveFrom(ansi);
    return answer;
  }
  if (answered.vt == (VT_ARRAY | VT_UI1)) {
    const DWORD copied = CqemVariantToBytes(answered, text);
    return copied == QEM_S_OK ? answer : (copied == QEM_E_MEMORY ? QEM_E_MEMORY : QEM_E_EXCEPTION);
  }
  // Also reached when the module reports success but leaves the VARIANT empty.
  return QEM_E_EXCEPTION;
}

DWORD CqemModuleClient::CloseJob(LONG handle) noexcept {
  if (const DWORD usable = Usable(); usable != 1) return usable;
  LONG result = 0;
  // The client keeps no list of open handles, so the caller must close each job itself, while the
  // module is still held and bound.
  const DWORD status = m_pModule->CloseJob(handle, 0, &result);
  return Answer(status, result);
}
