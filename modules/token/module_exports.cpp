// The seven exports of a token-access module on PC/SC, over the module's CqemTokenModuleApp
// (CqemTokenModuleAppOf, defined by each module with its settings).
#include "modules/token/module_exports.h"

#include <string>

#include "core/base/bytes_variant.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "core/config/module_job_ids.h"
#include "modules/token/export_guard.h"
#include "modules/token/module_values.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/token_ids.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace {

using namespace qem::token;

}  // namespace

extern "C" {

// Gives a PC/SC token module its C entry points; CqemTokenModuleAppOf supplies the object, so the
// same code follows whatever settings that object carries. After initialize, SetJob opens a reader
// by name and the returned handle leads the later calls to its job through Find, while handle 0
// means the module itself. The handling flags in the settings decide whether card commands are
// carried out. SetData sends a command and GetData collects the response, which can be read once.
DWORD initialize(tagSqemModuleInfo* pInfo) {
  return Guarded(nullptr, [&]() -> DWORD {
    if (!pInfo) return QEM_E_NULL_POINTER;
    // Checked before dwOrder is written: a record with a cbSize of 16 is refused and left
    // unchanged.
    if (pInfo->cbSize < 20) return QEM_E_INVALID_PARAMETER;
    CqemTokenModuleApp& app = CqemTokenModuleAppOf();
    pInfo->dwOrder = app.Settings().order;
    app.Initialise(ModuleFolder());
    return QEM_S_OK;
  });
}

DWORD finalize() {
  return Guarded(nullptr, [] {
    CqemTokenModuleAppOf().Shutdown();
    return QEM_S_OK;
  });
}

DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemTokenModuleApp& app = CqemTokenModuleAppOf();
    if (!app.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    if (!plJob || !plResult) return QEM_E_NULL_POINTER;
    // This 0 is returned directly, so *plResult is not written for a job that is not a text.
    if (vJob.vt != VT_BSTR) return 0;
    const std::string name =
        vJob.bstrVal ? platform::Utf16ToUtf8(std::u16string_view(
                           reinterpret_cast<const char16_t*>(vJob.bstrVal), SysStringLen(vJob.bstrVal)))
                     : std::string();
    // The suite's ANSI texts are UTF-8.
    const DWORD rc = app.OpenReader(name, plJob);
    // A memory shortage is reported through the return value alone; other outcomes also go through
    // Store.
    if (rc == QEM_E_MEMORY) return rc;
    return Store(plResult, rc);
  });
}

// Without the host flag nothing is executed: the call merely confirms that the handle belongs to
// an open reader job. The watch is started and stopped with the flag set.
DWORD DoJob(LONG lJob, VARIANT, LONG lFlags, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemTokenModuleApp& m = CqemTokenModuleAppOf();
    return qem::token::HostDoJob(
        m, lJob, lFlags, plResult, [&] { return m.StartWatch(); }, [&] { return m.StopWatch(); },
        [&](LONG job) { return m.Find(job) != nullptr; });
  });
}

DWORD CloseJob(LONG lJob, LONG, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemTokenModuleApp& app = CqemTokenModuleAppOf();
    if (!app.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    return Store(plResult, app.Close(lJob));
  });
}

DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemTokenModuleApp& app = CqemTokenModuleAppOf();
    if (!app.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    DWORD id = 0;
    if (!DataId(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    if (lJob == 0) {
      if (id != QEMJOB_NP_WNDNOTIFY) return Store(plResult, QEM_E_NOT_SUPPORTED);
      // Widened through ULONG so that a handle with its top bit set is not sign-extended.
      app.SetWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(
          static_cast<ULONG>(vValue.lVal))));
      return Store(plResult, QEM_S_OK);
    }
    const auto job = app.Find(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    // When the module does not handle cards, the three card commands below leave the switch and
    // end in QEM_E_NOT_SUPPORTED, like an unknown id.
    const bool cardAccess = app.Settings().handlingFlags & QEM_SCT_HANDLES_CARD;
    switch (id) {
      case QEMJOB_NP_SCT_INDEX:
        job->m_number = vValue.lVal;
        return Store(plResult, QEM_S_OK);
      case QEMJOB_JOB_SCT_CONNECT:
        // The caller gets QEM_S_OK whatever the check finds; its outcome is not part of this
        // answer.
        app.PresenceCheck(*job, vValue.lVal);
        return Store(plResult, QEM_S_OK);
      case QEMJOB_JOB_SC_SETOPTION:
        job->m_shareMode = static_cast<DWORD>(vValue.lVal);
        return Store(plResult, QEM_S_OK);
      case QEMJOB_JOB_SC_TRANSMIT_APDU:
        if (!cardAccess) break;
        // The code from Transmit is handed to the caller as it is, so a failure keeps its own
        // number.
        return Store(plResult, app.Transmit(*job, Bytes(vValue)));
      case QEMJOB_JOB_SCT_TRANSMIT_CMD:
        if (!cardAccess) break;
        return Store(plResult, app.ReaderCommand(*job, Bytes(vValue)));
      case QEMJOB_JOB_SC_POWER_OFF:
        if (!cardAccess) break;
        return Store(plResult, app.PowerOff(*job));
      default:
        break;
    }
    return Store(plResult, QEM_E_NOT_SUPPORTED);
  });
}

DWORD GetData(LONG lJob, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemTokenModuleApp& app = CqemTokenModuleAppOf();
    if (!app.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    DWORD id = 0;
    if (!DataId(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    if (lJob == 0) {
      if (id == QEMJOB_NP_MODULE_NAME) {
        PutText(pvValue, app.Settings().moduleName, 0);
        // The answer is 0 even though the text has been handed over; callers should look at the
        // variant.
        return Store(plResult, 0);
      }
      if (id == QEMJOB_NP_MODULE_INFO) {
        PutText(pvValue, app.Settings().info, 0);
        return Store(plResult, 0);
      }
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
    const auto job = app.Find(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    const bool cardAccess = app.Settings().handlingFlags & QEM_SCT_HANDLES_CARD;
    switch (id) {
      case QEMJOB_NP_SCT_NAME:
        return Store(plResult, PutText(pvValue, job->m_name, QEM_S_OK));
      case QEMJOB_NP_SCT_CAPS:
        return Store(plResult, PutNumber(pvValue, static_cast<LONG>(app.Settings().handlingFlags)));
      case QEMJOB_JOB_SC_GETSTATE: {
        // Answers 0 here, not QEM_E_NOT_SUPPORTED, and leaves the variant untouched.
        if (!cardAccess) return Store(plResult, 0);
        // Asking for the state connects the reader if need be; the ATR is handed out only after
        // Connect reports QEM_S_OK, otherwise its code is passed on.
        const DWORD rc = app.Connect(*job);
        if (rc != QEM_S_OK) return Store(plResult, rc);
        if (pvValue) PutBytes(pvValue, job->m_atr);
        return Store(plResult, QEM_S_OK);
      }
      case QEMJOB_JOB_SC_TRANSMIT_APDU:
      // Both ids read the same slot, so a response can be fetched under either, whichever command
      // produced it.
      case QEMJOB_JOB_SCT_TRANSMIT_CMD: {
        if (!job->m_hasResponse) return Store(plResult, QEM_E_EXCEPTION);
        if (pvValue) PutBytes(pvValue, job->m_response);
        // Reading uses the response up: a second call gets QEM_E_EXCEPTION. A call with a null
        // pvValue discards it too.
        job->m_response.clear();
        job->m_hasResponse = false;
        return Store(plResult, QEM_S_OK);
      }
      default:
        return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
  });
}

}  // extern "C"
