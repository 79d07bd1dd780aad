// The token interface's slots: APDUs and reader commands as base64 text to a token entry, the
// response fetched once, other commands passed on to the token module with flag 0x08000000.
#include "kernel/host_token_module.h"

#include "core/base/result_codes.h"
#include "kernel/card_ids.h"
#include "kernel/internal/host_slots.h"
#include "kernel/internal/variant_values.h"
#include "kernel/kernel_ids.h"
#include "kernel/token_list.h"
#include "platform/automation/variant.h"

namespace {

using qem::kernel::StoreResult;

// Connects a module's data calls to a token entry: SetData sends a command, GetData hands out the
// response the entry holds. Both find the entry through EntryOf and can pass other commands on to
// the entry's own token module. Results go to plResult while the slot returns 0, except on the two
// GetData paths that return directly.
constexpr DWORD kHostResponseBuffer = 1026;

// The entry behind the token VARIANT, for a module's call (flag 0x40000000) only.
std::shared_ptr<CqemTokenEntry> EntryOf(const VARIANT& token, LONG lFlags) {
  std::shared_ptr<CqemTokenEntry> entry;
  DWORD number = 0;
  // A call without the host flag gets the same null entry as a token that is no number, so callers
  // need one check only.
  if (!(lFlags & kQemHostCallFlag) || !qem::kernel::NumberOf(token, number)) return entry;
  static_cast<void>(CqemKernelTokenList().FindByToken(number, entry));
  return entry;
}

// Sends the decoded bytes to the card or to the reader, as command says, and returns the two
// status bytes as one number: sw1 0x90 and sw2 0x00 give 0x90 * 256 + 0 = 0x9000. The response
// bytes stay in the local buffer and are not returned here.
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

DWORD TokenSetJob(VARIANT, LONG, LONG*, LONG*) { return 0; }
DWORD TokenDoJob(LONG, VARIANT, LONG, LONG*) { return 0; }
DWORD TokenCloseJob(LONG, LONG, LONG*) { return 0; }

DWORD TokenSetData(LONG lJob, VARIANT vToken, VARIANT vValue, LONG lFlags, LONG* plResult) {
  DWORD status;
  try {
    const DWORD command = static_cast<DWORD>(lJob);
    // Command 0 skips the look-up and is refused whatever the token is. The shared pointer keeps
    // the entry alive until the call ends, even if the list lets go of it meanwhile.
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
    // Turns an exception into a result code, so that none leaves the slot.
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
    } else if (command == QEMJOB_JOB_SC_GETRESPONSE) {
      // Stands when there is no response or no pvValue to put it in.
      status = 0;
      if (!entry->m_strLastResponse.IsEmpty() && pvValue) {
        CqemString text;
        const HRESULT cleared = VariantClear(pvValue);
        if (FAILED(cleared)) {
          status = static_cast<DWORD>(cleared);
        } else if (text.Base64Encode(entry->m_strLastResponse) == 1 &&
                   (pvValue->bstrVal = qem::kernel::NewBstr(text))) {
          // Set only once the string exists, so a failed encoding or allocation leaves the cleared
          // VARIANT empty.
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
      // The module is given plResult itself, and its return value goes straight back without
      // passing StoreResult below.
      return entry->m_pTokenModule->GetData(lJob, vToken, lFlags, pvValue, plResult);
    }
  } catch (...) {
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
