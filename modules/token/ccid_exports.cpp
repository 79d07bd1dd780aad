// The seven exports of qem0ccid over CqemCcidModuleApp.
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/token/export_guard.h"
#include "modules/token/ccid_module.h"
#include "modules/token/module_values.h"
#include "platform/automation/variant.h"

namespace {

using namespace qem::token;

constexpr DWORD kHostWindow = 0x80001010u, kHostInterface = 0xF0010001u;
constexpr DWORD kSctIndex = 0x80001140u, kCardType = 0x80001280u, kPinName = 0x80001440u;
constexpr DWORD kTokenHandle = 0xF0020002u, kSetOption = 0x4205u, kTransmit = 0x4201u;
constexpr DWORD kReaderCommand = 0x4203u, kPowerOff = 0x4202u, kGetState = 0x4200u;
constexpr DWORD kModuleName = 0xC0000002u, kModuleInfo = 0xC0000003u;
constexpr DWORD kSctName = 0x80001110u, kSctType = 0x80001160u, kSctOpen = 0x4101u;
// The kernel's query for the PC/SC card handle of a reader job's connection (the eID module
// opens the PACE channel on it).
constexpr DWORD kCardHandle = 0xF0040003u;

}  // namespace

extern "C" {

DWORD initialize(tagSqemModuleInfo* pInfo) {
  return Guarded(nullptr, [&]() -> DWORD {
    if (!pInfo) return QEM_E_NULL_POINTER;
    // A short record is not refused; only its order key stays unwritten.
    if (pInfo->cbSize >= 20) pInfo->dwOrder = CqemCcidModule().Settings().order;
    return CqemCcidModule().Initialise(ModuleFolder(), *pInfo);
  });
}

DWORD finalize() {
  return Guarded(nullptr, [] {
    CqemCcidModule().Finish();
    return QEM_S_OK;
  });
}

DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemCcidModuleApp& app = CqemCcidModule();
    if (!app.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    if (!plJob || !plResult) return QEM_E_NULL_POINTER;
    DWORD rc = 0;
    if (vJob.vt == VT_BSTR)
      rc = app.OpenReaderJob(TextOf(vJob), false, plJob);
    else if (vJob.vt == VT_I4 && static_cast<DWORD>(vJob.lVal) == kSctOpen)
      rc = app.OpenReaderJob({}, true, plJob);
    else
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    return Store(plResult, rc);
  });
}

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
      if (id == kHostWindow) {
        app.SetWindow(
            reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<ULONG>(vValue.lVal))));
        return Store(plResult, QEM_S_OK);
      }
      if (id == kHostInterface) {
        app.SetHostInterface(static_cast<DWORD>(vValue.lVal));
        return Store(plResult, QEM_S_OK);
      }
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
    const auto job = app.Find(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    const bool cardAccess = app.HandlingFlags() & 1;
    switch (id) {
      case kTransmit:
      case kReaderCommand:
        if (!cardAccess) return Store(plResult, 0);
        return Store(plResult, app.Command(*job, Bytes(vValue)) == 0 ? QEM_S_OK : 0);
      case kPowerOff:
        if (!cardAccess) return Store(plResult, QEM_E_EXCEPTION);
        if (!job->m_context || !app.Disconnect(*job)) return Store(plResult, QEM_E_BAD_HANDLE);
        return Store(plResult, QEM_S_OK);
      case kSetOption:
        job->m_shareMode = static_cast<DWORD>(vValue.lVal);
        return Store(plResult, QEM_S_OK);
      case kSctIndex:
        job->m_number = vValue.lVal;
        return Store(plResult, QEM_S_OK);
      case kCardType:
        job->m_cardName = TextOf(vValue);
        return Store(plResult, 0);
      case kPinName:
        job->m_pinName = TextOf(vValue);
        return Store(plResult, 0);
      case kTokenHandle:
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
      if (id == kModuleName)
        return Store(plResult, PutText(pvValue, app.Settings().moduleName, QEM_S_OK));
      if (id == kModuleInfo) {
        PutText(pvValue, app.Settings().info, 0);
        return Store(plResult, 0);
      }
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
    const auto job = app.Find(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    switch (id) {
      case kSctName:
        return Store(plResult, PutText(pvValue, job->m_name, QEM_S_OK));
      case kSctType:
        return Store(plResult,
                     PutNumber(pvValue, static_cast<LONG>(app.HandlingFlags() |
                                                          (job->m_securePin ? 0x10u : 0u))));
      case kGetState: {
        const DWORD rc = app.Connect(*job);
        if (rc != QEM_S_OK) return Store(plResult, rc);
        if (pvValue) PutBytes(pvValue, job->m_atr);
        return Store(plResult, QEM_S_OK);
      }
      case kCardHandle: {
        const QemScardHandle card = job->m_card;
        if (!card) return Store(plResult, 0);
        if (pvValue) {
          VariantClear(pvValue);
          pvValue->vt = VT_UI4;
          pvValue->ulVal = static_cast<ULONG>(card);
        }
        return Store(plResult, QEM_S_OK);
      }
      case kTransmit:
      case kReaderCommand:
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
