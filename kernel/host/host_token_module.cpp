// The token interface's slots: APDUs and reader commands as base64 text to a token entry, the
// response fetched once, other commands passed on to the token module with flag 0x08000000.
#include "kernel/host/host_token_module.h"

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_list.h"
#include "kernel/host/internal/host_slots.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"

namespace {

using qem::kernel::StoreResult;

constexpr DWORD kHostResponseBuffer = 1026;

// The entry behind the token VARIANT, for a module's call (flag 0x40000000) only.
std::shared_ptr<CqemTokenEntry> EntryOf(const VARIANT& token, LONG lFlags) {
  std::shared_ptr<CqemTokenEntry> entry;
  DWORD number = 0;
  if (!(lFlags & kQemHostCallFlag) || !qem::kernel::NumberOf(token, number)) return entry;
  static_cast<void>(CqemKernelTokenList().FindByToken(number, entry));
  return entry;
}

DWORD SendApdu(CqemTokenEntry& entry, DWORD command, const VARIANT& value) {
  if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
  CqemString text = qem::kernel::TextOf(value.bstrVal), apdu;
  if (!CqemSucceeded(apdu.Base64Decode(text))) return QEM_E_MEMORY;
  BYTE response[kHostResponseBuffer];
  DWORD length = sizeof response;
  BYTE sw1 = 0, sw2 = 0;
  const DWORD status =
      command == QEMJOB_JOB_SC_TRANSMIT_APDU
          ? entry.Transmit(apdu.GetData(), apdu.GetLength(), response, &length, &sw1, &sw2)
          : entry.ReaderTransmit(apdu.GetData(), apdu.GetLength(), response, &length, &sw1, &sw2);
  // A failed transmission is 0; a card's answer is its status word, never an error code.
  return CqemSucceeded(status) ? sw1 * 256u + sw2 : 0;
}

// The read-only queries about a token's record (the eID module's): reader name, the serving
// token module's descriptor, the PC/SC card handle of its reader job, the card's "CAN;" item.

bool IsRecordQuery(DWORD command) noexcept {
  return command >= kQemTokenReaderName && command <= kQemTokenCardCan;
}

DWORD PutText(VARIANT* out, const CqemString& text) {
  if (!out) return QEM_E_INVALID_PARAMETER;
  const HRESULT cleared = VariantClear(out);
  if (FAILED(cleared)) return static_cast<DWORD>(cleared);
  if (!(out->bstrVal = qem::kernel::NewBstr(text))) return QEM_E_MEMORY;
  out->vt = VT_BSTR;
  return QEM_S_OK;
}

// The descriptor the kernel read at load time, else the module's own answer.
CqemString DescriptorOf(const CqemModule& module) {
  CqemModuleList& modules = CqemKernelTokenModules();
  for (DWORD i = 0; i < modules.GetCount(); ++i) {
    const CqemModuleEntry* listed = modules.GetAt(i);
    if (listed && &listed->m_module == &module && listed->m_descriptor.vt == VT_BSTR)
      return qem::kernel::TextOf(listed->m_descriptor.bstrVal);
  }
  CqemString text;
  if (!module.m_bLoaded || !module.GetData) return text;
  VARIANT id, value;
  VariantInit(&id);
  VariantInit(&value);
  id.vt = VT_I4;
  id.lVal = static_cast<LONG>(QEMJOB_NP_MODULE_INFO);
  LONG result = 0;
  static_cast<void>(module.GetData(0, id, 0, &value, &result));
  if (value.vt == VT_BSTR && value.bstrVal) text = qem::kernel::TextOf(value.bstrVal);
  VariantClear(&value);
  return text;
}

// The card handle comes from the token module's reader job; 0 counts as none.
DWORD CardHandleOf(const CqemTokenEntry& entry, VARIANT* out) {
  const CqemModule* module = entry.m_pTokenModule;
  if (!module || !module->m_bLoaded || !module->GetData || !entry.m_lReaderJob) return 0;
  VARIANT id, value;
  VariantInit(&id);
  VariantInit(&value);
  id.vt = VT_I4;
  id.lVal = static_cast<LONG>(kQemTokenCardHandle);
  LONG result = 0;
  const DWORD rc = module->GetData(entry.m_lReaderJob, id, 0, &value, &result);
  DWORD handle = 0;
  if (CqemHostAnswered(rc, result) &&
      (value.vt == VT_I4 || value.vt == VT_UI4 || value.vt == VT_INT || value.vt == VT_UINT))
    handle = value.ulVal;
  VariantClear(&value);
  if (!handle) return 0;
  if (!out) return QEM_E_INVALID_PARAMETER;
  const HRESULT cleared = VariantClear(out);
  if (FAILED(cleared)) return static_cast<DWORD>(cleared);
  out->vt = VT_UI4;
  out->ulVal = handle;
  return QEM_S_OK;
}

// 0x21000001 with the value; 0 when the record holds none.
DWORD RecordQuery(const CqemTokenEntry& entry, DWORD command, VARIANT* out) {
  switch (command) {
    case kQemTokenReaderName:
      return entry.m_strReaderName.IsEmpty() ? 0 : PutText(out, entry.m_strReaderName);
    case kQemTokenModuleDescriptor: {
      if (!entry.m_pTokenModule) return 0;
      const CqemString text = DescriptorOf(*entry.m_pTokenModule);
      return text.IsEmpty() ? 0 : PutText(out, text);
    }
    case kQemTokenCardHandle:
      return CardHandleOf(entry, out);
    default: {
      // Without one the reader's pad or the module's own CAN dialog supplies it. Never logged.
      const CqemCardEntry* card = entry.m_pCard;
      CqemString can;
      if (!card || !card->m_data.Get(kQemCardAccessNumberKey, can) || can.IsEmpty()) return 0;
      const DWORD status = PutText(out, can);
      can.Wipe();
      return status;
    }
  }
}

DWORD TokenSetJob(VARIANT, LONG, LONG*, LONG*) { return 0; }
DWORD TokenDoJob(LONG, VARIANT, LONG, LONG*) { return 0; }
DWORD TokenCloseJob(LONG, LONG, LONG*) { return 0; }

DWORD TokenSetData(LONG lJob, VARIANT vToken, VARIANT vValue, LONG lFlags, LONG* plResult) {
  DWORD status;
  try {
    const DWORD command = static_cast<DWORD>(lJob);
    const std::shared_ptr<CqemTokenEntry> entry = command ? EntryOf(vToken, lFlags) : nullptr;
    if (!command)
      status = QEM_E_INVALID_PARAMETER;
    else if (!entry)
      status = QEM_E_BAD_HANDLE;
    else if (command == QEMJOB_JOB_SC_TRANSMIT_APDU || command == QEMJOB_JOB_SCT_TRANSMIT_CMD)
      status = SendApdu(*entry, command, vValue);
    else if (!(lFlags & kQemPassToTokenModuleFlag))
      status = QEM_E_INVALID_PARAMETER;
    else if (!entry->m_pTokenModule || !entry->m_pTokenModule->m_bLoaded)
      status = QEM_E_NOT_SUPPORTED;
    else
      status = entry->m_pTokenModule->SetData(lJob, vToken, vValue, lFlags, plResult);
  } catch (...) {
    qem::NoteCaught(__func__);
    status = QEM_E_EXCEPTION;
  }
  StoreResult(plResult, status);
  return 0;
}

DWORD TokenGetData(LONG lJob, VARIANT vToken, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  DWORD status;
  try {
    const DWORD command = static_cast<DWORD>(lJob);
    const std::shared_ptr<CqemTokenEntry> entry = command ? EntryOf(vToken, lFlags) : nullptr;
    if (!command) {
      status = QEM_E_INVALID_PARAMETER;
    } else if (!entry) {
      status = QEM_E_BAD_HANDLE;
    } else if (IsRecordQuery(command)) {
      status = RecordQuery(*entry, command, pvValue);
    } else if (command == QEMJOB_JOB_SC_GETRESPONSE) {
      status = 0;
      if (!entry->m_strLastResponse.IsEmpty() && pvValue) {
        CqemString text;
        const HRESULT cleared = VariantClear(pvValue);
        if (FAILED(cleared)) {
          status = static_cast<DWORD>(cleared);
        } else if (text.Base64Encode(entry->m_strLastResponse) == 1 &&
                   (pvValue->bstrVal = qem::kernel::NewBstr(text))) {
          pvValue->vt = VT_BSTR;
          status = QEM_S_OK;
        } else {
          status = QEM_E_MEMORY;
        }
      }
      entry->m_strLastResponse.Free();  // each response is fetched once
    } else if (!(lFlags & kQemPassToTokenModuleFlag)) {
      status = QEM_E_INVALID_PARAMETER;
    } else if (!entry->m_pTokenModule || !entry->m_pTokenModule->m_bLoaded) {
      return QEM_E_NOT_SUPPORTED;
    } else {
      return entry->m_pTokenModule->GetData(lJob, vToken, lFlags, pvValue, plResult);
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    status = QEM_E_EXCEPTION;
  }
  StoreResult(plResult, status);
  return 0;
}

}  // namespace

CqemHostTokenModule::CqemHostTokenModule() noexcept {
  initialize = qem::kernel::HostInitializeNotSupported;
  finalize = qem::kernel::HostFinalizeNotSupported;
  SetJob = TokenSetJob;
  DoJob = TokenDoJob;
  CloseJob = TokenCloseJob;
  SetData = TokenSetData;
  GetData = TokenGetData;
  m_bLoaded = 1;
}
