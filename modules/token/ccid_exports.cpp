// The seven exports of qem0ccid over CqemCcidModuleApp.
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "core/config/module_job_ids.h"
#include "modules/token/ccid_module.h"
#include "modules/token/export_guard.h"
#include "modules/token/module_values.h"
#include "platform/automation/variant.h"
#include "platform/contract/token_ids.h"

namespace {

using namespace qem::token;

}  // namespace

extern "C" {

// Translates the host's calls into operations on the single CqemCcidModuleApp. After initialize
// has succeeded, SetJob gives out a reader handle that SetData and GetData resolve through Find,
// while handle 0 addresses the module itself. A card command takes two calls: SetData sends it and
// leaves the response in the job, and GetData with a transmit id fetches it. Until the module is
// initialised, the job exports answer QEM_E_NOT_INITIALIZED and leave the result slot unwritten.
// Guarded wraps the bodies, so a C++ exception does not cross the C boundary.
DWORD initialize(tagSqemModuleInfo* pInfo) {
  return Guarded(nullptr, [&]() -> DWORD {
    if (!pInfo) return QEM_E_NULL_POINTER;
    // A short record is not refused; only its order key stays unwritten.
    if (pInfo->cbSize >= 20) pInfo->dwOrder = CqemCcidModule().Settings().order;
    // Runs after the default order is stored, because Initialise may replace it with a non-zero ID
    // from qem0.ini; the other way round the default would overwrite the configured value.
    return CqemCcidModule().Initialise(ModuleFolder(), *pInfo);
  });
}

DWORD finalize() {
  return Guarded(nullptr, [] {
    CqemCcidModule().Finish();
    return QEM_S_OK;
  });
}

// The variant's type picks the way in: a BSTR names a reader, a VT_I4 holding the enumerate id
// asks for the next unregistered one. A result of 0 means that no job was opened, and *plJob is
// then left as it was.
DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemCcidModuleApp& app = CqemCcidModule();
    if (!app.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    if (!plJob || !plResult) return QEM_E_NULL_POINTER;
    DWORD rc = 0;
    if (vJob.vt == VT_BSTR)
      rc = app.OpenReaderJob(TextOf(vJob), false, plJob);
    else if (vJob.vt == VT_I4 && static_cast<DWORD>(vJob.lVal) == QEMJOB_JOB_SCT_ENUMERATE)
      rc = app.OpenReaderJob({}, true, plJob);
    else
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    return Store(plResult, rc);
  });
}

// The start goes through StartCcidWatch rather than StartWatch, so that the ignore list is loaded
// first.
DWORD DoJob(LONG lJob, VARIANT, LONG lFlags, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemCcidModuleApp& m = CqemCcidModule();
    return qem::token::HostDoJob(
        m, lJob, lFlags, plResult, [&] { return m.StartCcidWatch(); },
        [&] { return m.StopWatch(); }, [&](LONG job) { return m.Find(job) != nullptr; });
  });
}

DWORD CloseJob(LONG lJob, LONG, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemCcidModuleApp& app = CqemCcidModule();
    if (!app.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    return Store(plResult, app.CloseReaderJob(lJob));
  });
}

DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemCcidModuleApp& app = CqemCcidModule();
    if (!app.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    DWORD id = 0;
    if (!DataId(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    if (lJob == 0) {
      if (id == QEMJOB_NP_WNDNOTIFY) {
        // The step through ULONG keeps a 64-bit handle from being sign-extended: 0x80010002
        // becomes 0x0000000080010002, not 0xFFFFFFFF80010002.
        app.SetWindow(
            reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<ULONG>(vValue.lVal))));
        return Store(plResult, QEM_S_OK);
      }
      if (id == QEMJOB_NP_HOST_INTERFACE) {
        app.SetHostInterface(static_cast<DWORD>(vValue.lVal));
        return Store(plResult, QEM_S_OK);
      }
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
    const auto job = app.Find(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    // Bit 0 is set by Initialise and cleared by Finish.
    const bool cardAccess = app.HandlingFlags() & 1;
    switch (id) {
      case QEMJOB_JOB_SC_TRANSMIT_APDU:
      case QEMJOB_JOB_SCT_TRANSMIT_CMD:
        if (!cardAccess) return Store(plResult, 0);
        // The failure code of Command is not passed on. A one-byte command, for example, fails
        // with E_FAIL there and is answered 0 here.
        return Store(plResult, app.Command(*job, Bytes(vValue)) == 0 ? QEM_S_OK : 0);
      case QEMJOB_JOB_SC_POWER_OFF:
        if (!cardAccess) return Store(plResult, QEM_E_EXCEPTION);
        // A job with a context but no card handle counts as disconnected already, so a repeated
        // power-off succeeds.
        if (!job->m_context || !app.Disconnect(*job)) return Store(plResult, QEM_E_BAD_HANDLE);
        return Store(plResult, QEM_S_OK);
      case QEMJOB_JOB_SC_SETOPTION:
        job->m_shareMode = static_cast<DWORD>(vValue.lVal);
        return Store(plResult, QEM_S_OK);
      case QEMJOB_NP_SCT_INDEX:
        // Notify adds this number to kQemReaderEventFirst; a negative number keeps the job's
        // events from being reported.
        job->m_number = vValue.lVal;
        return Store(plResult, QEM_S_OK);
      // This id and the next store their text and still answer 0, so 0 does not mean failure here.
      case QEMJOB_NP_SC_LABEL:
        job->m_cardName = TextOf(vValue);
        return Store(plResult, 0);
      case QEMJOB_NP_PIN_DISPLAYNAME:
        job->m_pinName = TextOf(vValue);
        return Store(plResult, 0);
      case QEMJOB_NP_TOKEN_HANDLE:
        return Store(plResult, 0);
      default:
        return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
  });
}

DWORD GetData(LONG lJob, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemCcidModuleApp& app = CqemCcidModule();
    if (!app.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    // One at a time, so that two connects never run together.
    std::lock_guard lock(app.GetDataLock());
    DWORD id = 0;
    if (!DataId(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    if (lJob == 0) {
      if (id == QEMJOB_NP_MODULE_NAME)
        return Store(plResult, PutText(pvValue, app.Settings().moduleName, QEM_S_OK));
      if (id == QEMJOB_NP_MODULE_INFO) {
        PutText(pvValue, app.Settings().info, 0);
        return Store(plResult, 0);
      }
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
    const auto job = app.Find(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    switch (id) {
      case QEMJOB_NP_SCT_NAME:
        return Store(plResult, PutText(pvValue, job->m_name, QEM_S_OK));
      case QEMJOB_NP_SCT_CAPS:
        // Bit 0x10 tells the caller that the probe found usable PIN features; with card access on,
        // such a reader reports 0x11.
        return Store(plResult,
                     PutNumber(pvValue, static_cast<LONG>(app.HandlingFlags() |
                                                          (job->m_securePin ? 0x10u : 0u))));
      case QEMJOB_JOB_SC_GETSTATE: {
        const DWORD rc = app.Connect(*job);
        if (rc != QEM_S_OK) return Store(plResult, rc);
        if (pvValue) PutBytes(pvValue, job->m_atr);
        return Store(plResult, QEM_S_OK);
      }
      case kQemTokenCardHandle: {
        // Read once, so that the value tested is also the value returned.
        const QemScardHandle card = job->m_card;
        if (!card) return Store(plResult, 0);
        if (pvValue) {
          // Frees what the caller's variant held before its type is overwritten; the variant must
          // therefore be initialised on entry.
          VariantClear(pvValue);
          pvValue->vt = VT_UI4;
          pvValue->ulVal = static_cast<ULONG>(card);
        }
        return Store(plResult, QEM_S_OK);
      }
      case QEMJOB_JOB_SC_TRANSMIT_APDU:
      case QEMJOB_JOB_SCT_TRANSMIT_CMD:
        // The response stays until the next command.
        if (!job->m_hasResponse) return Store(plResult, QEM_E_EXCEPTION);
        if (pvValue) PutBytes(pvValue, job->m_response);
        return Store(plResult, QEM_S_OK);
      default:
        return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
  });
}

}  // extern "C"
