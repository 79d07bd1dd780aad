// The seven exports of qem0p11, the token-access module for PKCS#11 libraries, over its one
// CqemP11Module. Besides the reader jobs it answers the token operations of the soft-token
// card-OS module: their id stands in the job-handle position and the data id carries the token
// handle the kernel gave the reader job.
#include <string>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "core/config/module_entry_points.h"
#include "core/config/module_job_ids.h"
#include "modules/token/export_guard.h"
#include "modules/token/p11_module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/soft_token_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace {

using qem::token::Guarded;

CqemP11Module& Module() {
  static CqemP11Module module;
  return module;
}

DWORD Store(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// The kernel sends ids such as 0x80001140 as VT_I4: their 32 bits are the id.
bool Ui4(const VARIANT& value, DWORD& out) {
  if (value.vt == VT_I4) {
    out = static_cast<DWORD>(value.lVal);
    return true;
  }
  VARIANT converted;
  VariantInit(&converted);
  if (VariantChangeType(&converted, &value, 0, VT_UI4) != S_OK) return false;
  out = converted.ulVal;
  return true;
}

// A text answer: 0 when the out value is null or cannot be cleared.
DWORD PutText(VARIANT* out, const std::string& text, DWORD ok) {
  if (!out || VariantClear(out) != S_OK) return 0;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                   static_cast<UINT>(wide.size()));
  return ok;
}

DWORD PutBytes(VARIANT* out, const CqemString& bytes, DWORD ok) {
  if (!out || VariantClear(out) != S_OK) return 0;
  const DWORD rc = CqemBytesToVariant(out, bytes);
  return rc == QEM_S_OK ? ok : rc;
}

std::string ModuleFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&ModuleFolder), &self))
    return {};
  char path[1024];
  const DWORD n = GetModuleFileNameA(self, path, sizeof path);
  std::string folder(path, n < sizeof path ? n : 0);
  const std::size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

bool IsTokenInput(DWORD id) {
  return id == QEMJOB_NP_TOKEN_DATA || id == QEMJOB_NP_TOKEN_CERTID || id == QEMJOB_NP_TOKEN_PIN;
}

bool IsTokenRequest(DWORD id) {
  switch (id) {
    case QEMJOB_JOB_VERIFYPIN:
    case QEMJOB_JOB_SIGN:
    case QEMJOB_JOB_DECIPHER:
    case QEMJOB_NP_SC_NAME:
    case QEMJOB_NP_TOKEN_CERTIFICATE:
    case QEMJOB_NP_PFX_KEYDIGEST:
    case QEMJOB_NP_TOKEN_SETTING:
    case QEMJOB_NP_PFX_DEFAULTDIGEST:
      return true;
    default:
      return false;
  }
}

DWORD TokenRequest(CqemP11Module& module, DWORD request, const VARIANT& token, VARIANT* out,
                   LONG* plResult) {
  DWORD handle = 0;
  if (!Ui4(token, handle)) return Store(plResult, QEM_E_INVALID_PARAMETER);
  const auto job = module.FindToken(handle);
  if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
  CqemString value;
  DWORD rc = QEM_E_EXCEPTION;
  switch (request) {
    case QEMJOB_JOB_VERIFYPIN:
      return Store(plResult, module.VerifyPin(*job));
    case QEMJOB_JOB_SIGN:
      rc = module.Sign(*job, value);
      break;
    case QEMJOB_JOB_DECIPHER:
      rc = module.Decipher(*job, value);
      break;
    case QEMJOB_NP_SC_NAME:
      rc = module.SerialNumber(*job, value);
      break;
    case QEMJOB_NP_TOKEN_CERTIFICATE:
      rc = module.NextCertificate(*job, value);
      break;
    case QEMJOB_NP_PFX_KEYDIGEST:
      rc = module.LastCertificateId(*job, value);
      break;
    case QEMJOB_NP_TOKEN_SETTING:
    case QEMJOB_NP_PFX_DEFAULTDIGEST: {
      const CqemP11Reader entry = module.EntryOf(*job);
      const std::string& text =
          request == QEMJOB_NP_TOKEN_SETTING ? entry.pin : entry.defaultDigest;
      rc = value.SetBytes(text.data(), static_cast<DWORD>(text.size())) == 1 ? QEM_S_OK
                                                                            : QEM_E_MEMORY;
      break;
    }
    default: break;
  }
  if (rc == QEM_S_OK) rc = PutBytes(out, value, QEM_S_OK);
  value.Wipe();  // a plaintext or a setting stays nowhere but with the caller
  return Store(plResult, rc);
}

}  // namespace

extern "C" {

DWORD initialize(tagSqemModuleInfo* pInfo) {
  return Guarded(nullptr, [&]() -> DWORD {
    if (!pInfo) return QEM_E_NULL_POINTER;
    if (pInfo->cbSize >= 20) pInfo->dwOrder = 0x305;
    CqemP11Module& module = Module();
    // A host that loads the module again (the library stays mapped) starts afresh.
    if (module.IsInitialised()) module.Shutdown();
    if (!module.Initialise(ModuleFolder())) return 0;
    return QEM_S_OK;
  });
}

// The libraries are finalised and freed here rather than only at process detach: the host
// calls finalize before it frees the module, and the module may stay mapped after that, so a
// later load must find every library uninitialised again.
DWORD finalize() {
  return Guarded(nullptr, [] {
    Module().Shutdown();
    return QEM_S_OK;
  });
}

DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemP11Module& module = Module();
    if (!module.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    if (!plJob || !plResult) return QEM_E_NULL_POINTER;
    DWORD type = 0;
    if (!Ui4(vJob, type) || type != QEMJOB_JOB_SCT_ENUMERATE)
      return Store(plResult, QEM_E_EXCEPTION);
    LONG job = 0;
    const DWORD rc = module.OpenReader(&job);
    if (rc == 0) return 0;
    if (rc != QEM_S_OK) return Store(plResult, rc);
    *plJob = job;
    return Store(plResult, QEM_S_OK);
  });
}

DWORD DoJob(LONG lJob, VARIANT, LONG lFlags, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemP11Module& m = Module();
    return qem::token::HostDoJob(
        m, lJob, lFlags, plResult, [&] { return m.StartWatch(); }, [&] { return m.StopWatch(); },
        [&](LONG job) { return m.Find(job) != nullptr; });
  });
}

DWORD CloseJob(LONG lJob, LONG, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemP11Module& module = Module();
    if (!module.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    return Store(plResult, module.Close(lJob));
  });
}

DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemP11Module& module = Module();
    if (!module.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    std::lock_guard calls(module.CallLock());
    if (IsTokenInput(static_cast<DWORD>(lJob))) {
      // The id argument carries the token handle: the inputs are that token's.
      DWORD token = 0;
      if (!Ui4(vKey, token)) return Store(plResult, QEM_E_INVALID_PARAMETER);
      const auto job = module.FindToken(token);
      if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
      CqemString bytes;
      if (CqemVariantToBytes(vValue, bytes) != QEM_S_OK) return Store(plResult, QEM_E_INVALID_PARAMETER);
      module.SetInput(*job, static_cast<DWORD>(lJob), bytes);
      bytes.Wipe();
      return Store(plResult, QEM_S_OK);
    }
    DWORD id = 0;
    if (!Ui4(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    if (lJob == 0) {
      DWORD value = 0;
      if (id == QEMJOB_NP_WNDNOTIFY) {
        if (!Ui4(vValue, value)) return Store(plResult, QEM_E_INVALID_PARAMETER);
        module.SetWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value)));
        return Store(plResult, QEM_S_OK);
      }
      if (id == QEMJOB_NP_HOST_INTERFACE) {
        if (!Ui4(vValue, value)) return Store(plResult, QEM_E_INVALID_PARAMETER);
        module.SetHostInterface(value);
        return Store(plResult, QEM_S_OK);
      }
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
    const auto job = module.Find(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    DWORD value = 0;
    switch (id) {
      case QEMJOB_NP_SCT_INDEX:
        if (!Ui4(vValue, value)) return Store(plResult, QEM_E_INVALID_PARAMETER);
        job->m_readerIndex = static_cast<LONG>(value);
        return Store(plResult, QEM_S_OK);
      case QEMJOB_NP_TOKEN_HANDLE:
        if (!Ui4(vValue, value)) return Store(plResult, QEM_E_INVALID_PARAMETER);
        job->m_token = value;
        job->m_hasToken = true;
        return Store(plResult, QEM_S_OK);
      case QEMJOB_JOB_SC_POWER_OFF:
      case QEMJOB_JOB_SC_SETOPTION:
        return Store(plResult, QEM_S_OK);
      default:
        return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
  });
}

DWORD GetData(LONG lJob, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemP11Module& module = Module();
    if (!module.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    std::lock_guard calls(module.CallLock());
    if (IsTokenRequest(static_cast<DWORD>(lJob)))
      return TokenRequest(module, static_cast<DWORD>(lJob), vKey, pvValue, plResult);
    DWORD id = 0;
    if (!Ui4(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    if (lJob == 0) {
      if (id == QEMJOB_NP_MODULE_NAME) {
        PutText(pvValue, "qem0p11.dll", 0);
        return Store(plResult, 0);
      }
      if (id == QEMJOB_NP_MODULE_INFO) {
        PutText(pvValue, "PKCS#11", 0);
        return Store(plResult, 0);
      }
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
    const auto job = module.Find(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    switch (id) {
      case QEMJOB_JOB_SC_GETSTATE: {
        // In place of an ATR: the marker by which the kernel routes the token to the
        // soft-token card-OS module.
        CqemString marker;
        static_cast<void>(marker.SetBytes("P11\0", 4));
        return Store(plResult, PutBytes(pvValue, marker, QEM_S_OK));
      }
      case QEMJOB_NP_SCT_NAME:
        return Store(plResult, PutText(pvValue, job->m_name, QEM_S_OK));
      case QEMJOB_NP_SCT_CAPS: {
        static constexpr char kType[] = "cryptographic token interface";
        CqemString type;
        static_cast<void>(type.SetBytes(kType, sizeof kType));
        return Store(plResult, PutBytes(pvValue, type, QEM_S_OK));
      }
      default:
        return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
  });
}

}  // extern "C"
