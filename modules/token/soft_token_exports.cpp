// The seven exports of a soft-token module over its CqemSoftTokenModule.
#include <string>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "core/config/module_job_ids.h"
#include "modules/token/export_guard.h"
#include "modules/token/soft_token.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/soft_token_ids.h"
#include "platform/contract/token_ids.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace {

using qem::token::Guarded;

// These ids arrive in GetData's job-handle position, where they replace a handle; vKey then
// carries the token handle instead of an item id. An id missing here would be taken for a job
// handle and answered as a bad one.
bool IsTokenRequest(DWORD id) {
  switch (id) {
    case QEMJOB_JOB_VERIFYPIN:
    case QEMJOB_JOB_SIGN:
    case QEMJOB_JOB_DECIPHER:
    case QEMJOB_NP_SC_NAME:  // the card's serial number
    case QEMJOB_NP_TOKEN_CERTIFICATE:
    case QEMJOB_NP_PFX_KEYDIGEST:  // the last certificate's identifier
    case QEMJOB_NP_TOKEN_SETTING:
      return true;
    default:
      return false;
  }
}

// Puts the status into the result slot and returns the same value, so an export can answer both
// ways in one statement. A null slot is skipped.
DWORD Store(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// The 32 bits of an id or number: VT_I4 as often as VT_UI4.
bool Number(const VARIANT& value, DWORD& out) {
  // The 32 bits are taken as they stand, so an id with its top bit set survives either type:
  // 0xC0000002 sent as VT_I4 is -1073741822 and comes out as 0xC0000002 again.
  if (value.vt == VT_I4 || value.vt == VT_UI4 || value.vt == VT_INT || value.vt == VT_UINT) {
    out = value.ulVal;
    return true;
  }
  // Other types, numeric text among them, go through a conversion. On failure out keeps its old
  // value, and a converted VT_UI4 owns no memory that would need clearing.
  VARIANT converted;
  VariantInit(&converted);
  if (VariantChangeType(&converted, &value, 0, VT_UI4) != S_OK) return false;
  out = converted.ulVal;
  return true;
}

// Gives no status: with a null out, or one that can't be cleared, nothing is written, so callers
// that need an answer test the pointer themselves.
void PutText(VARIANT* out, const char* text) {
  if (!out || VariantClear(out) != S_OK) return;
  const std::u16string wide = platform::Utf8ToUtf16(text);
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                   static_cast<UINT>(wide.size()));
}

// Bytes into the caller's VARIANT; what it held before is freed first, as PutText does.
DWORD PutRaw(VARIANT* out, std::string_view bytes) {
  if (!out) return QEM_E_NULL_POINTER;
  if (VariantClear(out) != S_OK) return QEM_E_INVALID_PARAMETER;
  CqemString value;
  // Empty input skips SetBytes and goes on as an empty CqemString, so it isn't reported as a
  // memory failure.
  if (!bytes.empty() && value.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) != 1)
    return QEM_E_MEMORY;
  return CqemBytesToVariant(out, value);
}

std::string ModuleFolder() {
  HMODULE self = nullptr;
  // Looks the library up by the address of this very function, which yields the module's own path
  // and not that of the host program.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&ModuleFolder), &self))
    return {};
  char path[1024];
  const DWORD n = GetModuleFileNameA(self, path, sizeof path);
  // A length equal to the buffer size means the path was cut off; it then counts as empty, and so
  // does the folder.
  std::string folder(path, n < sizeof path ? n : 0);
  const std::size_t slash = folder.find_last_of('/');
  // The trailing slash stays, so a file name can be appended directly: "/a/b.so" gives "/a/".
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

extern "C" {

DWORD initialize(tagSqemModuleInfo* pInfo) {
  return Guarded(nullptr, [&]() -> DWORD {
    if (!pInfo) return QEM_E_NULL_POINTER;
    // dwOrder is written only if the caller's record is at least 20 bytes long; a shorter one is
    // left untouched and initialisation still goes ahead.
    if (pInfo->cbSize >= 20) pInfo->dwOrder = 0x306;
    CqemSoftTokenModuleOf().Initialise(ModuleFolder());
    return QEM_S_OK;
  });
}

// Also forgets the state: the library may stay mapped after the host frees it, and a later
// load must start afresh.
DWORD finalize() {
  return Guarded(nullptr, [] {
    CqemSoftTokenModuleOf().Shutdown();
    return QEM_S_OK;
  });
}

DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemSoftTokenModule& module = CqemSoftTokenModuleOf();
    if (!module.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    if (!plJob || !plResult) return QEM_E_NULL_POINTER;
    DWORD type = 0;
    // Text is refused before Number sees it, because Number would convert "16641" to 0x4101 and
    // accept it as the job type.
    if (vJob.vt == VT_BSTR || !Number(vJob, type) || type != QEMJOB_JOB_SCT_ENUMERATE)
      return Store(plResult, QEM_E_EXCEPTION);
    const DWORD rc = module.OpenReader(plJob);
    if (rc == 0) return 0;  // the one reader is out: neither handle nor result
    return Store(plResult, rc);
  });
}

DWORD DoJob(LONG lJob, VARIANT, LONG lFlags, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemSoftTokenModule& m = CqemSoftTokenModuleOf();
    return qem::token::HostDoJob(
        m, lJob, lFlags, plResult, [&] { return m.StartThreads(); },
        [&] { return m.StopThreads(); }, [&](LONG job) { return m.IsReaderJob(job); });
  });
}

DWORD CloseJob(LONG lJob, LONG, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemSoftTokenModule& module = CqemSoftTokenModuleOf();
    if (!module.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    return Store(plResult, module.CloseReader(lJob));
  });
}

DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemSoftTokenModule& module = CqemSoftTokenModuleOf();
    if (!module.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    const DWORD command = static_cast<DWORD>(lJob);
    // For these three ids lJob is no handle but names the input, and vKey holds the token handle.
    // They have to be sorted out before lJob is compared with 0 or with the reader job.
    if (command == QEMJOB_NP_TOKEN_DATA || command == QEMJOB_NP_TOKEN_CERTID ||
        command == QEMJOB_NP_TOKEN_PIN) {
      DWORD token = 0;
      if (!Number(vKey, token)) return Store(plResult, QEM_E_INVALID_PARAMETER);
      return Store(plResult, module.SetInput(command, token, vValue));
    }
    DWORD id = 0;
    if (!Number(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    // Job 0 addresses the module itself, not the reader.
    if (lJob == 0) {
      DWORD value = 0;
      if (id == QEMJOB_NP_WNDNOTIFY) {
        // The handle comes as 32 bits and is widened through ULONG; straight from LONG, 0x80000010
        // would be sign-extended to 0xFFFFFFFF80000010 on a 64-bit platform.
        module.SetWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(
            static_cast<ULONG>(vValue.lVal))));
        return Store(plResult, QEM_S_OK);
      }
      // The value is only checked for being a number; it isn't kept.
      if (id == QEMJOB_NP_HOST_INTERFACE)
        return Store(plResult, Number(vValue, value) ? QEM_S_OK : QEM_E_INVALID_PARAMETER);
      return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
    if (!module.IsReaderJob(lJob)) return Store(plResult, QEM_E_BAD_HANDLE);
    switch (id) {
      case QEMJOB_NP_SCT_INDEX:
        module.AddReaderIndex(vValue.lVal);
        return Store(plResult, QEM_S_OK);
      // Accepted without any effect, so a host that treats the reader like one with a real card
      // gets a success.
      case QEMJOB_JOB_SC_POWER_OFF:
      case QEMJOB_JOB_SC_SETOPTION:
        return Store(plResult, QEM_S_OK);
      case QEMJOB_JOB_SCT_TRANSMIT_CMD:
        return Store(plResult, module.ReaderCommand(vValue));
      default:
        return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
  });
}

DWORD GetData(LONG lJob, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  return Guarded(plResult, [&]() -> DWORD {
    CqemSoftTokenModule& module = CqemSoftTokenModuleOf();
    if (!module.IsInitialised()) return QEM_E_NOT_INITIALIZED;
    const DWORD command = static_cast<DWORD>(lJob);
    if (IsTokenRequest(command)) {
      DWORD token = 0;
      // A key that is no number counts as token 0 here, whereas SetData refuses it.
      if (!Number(vKey, token)) token = 0;
      return Store(plResult, module.TokenRequest(command, token, pvValue));
    }
    DWORD id = 0;
    if (!Number(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    const CqemSoftTokenNames& names = module.Names();
    if (lJob == 0) {
      if (id != QEMJOB_NP_MODULE_NAME && id != QEMJOB_NP_MODULE_INFO)
        return Store(plResult, QEM_E_NOT_SUPPORTED);
      PutText(pvValue, id == QEMJOB_NP_MODULE_NAME ? names.moduleName : names.info);
      // The module's texts are answered with 0, while the reader items below answer QEM_S_OK on
      // success.
      return Store(plResult, 0);
    }
    if (!module.IsReaderJob(lJob)) return Store(plResult, QEM_E_BAD_HANDLE);
    switch (id) {
      case QEMJOB_JOB_SC_GETSTATE:
        // The marker is fixed, so this answer doesn't change with the store being open or closed.
        return Store(plResult, PutRaw(pvValue, names.state));
      case QEMJOB_NP_SCT_NAME:
        PutText(pvValue, names.readerName);
        return Store(plResult, pvValue ? QEM_S_OK : QEM_E_NULL_POINTER);
      case QEMJOB_NP_SCT_CAPS:
        return Store(plResult, PutRaw(pvValue, names.type));
      case kQemSoftTokenClosedItem:
        // The old content is freed before the type changes, otherwise a string or array held there
        // would leak.
        if (!pvValue || VariantClear(pvValue) != S_OK) return Store(plResult, QEM_E_NULL_POINTER);
        pvValue->vt = VT_I4;
        pvValue->lVal = module.ClosedCause();
        return Store(plResult, QEM_S_OK);
      default:
        return Store(plResult, QEM_E_NOT_SUPPORTED);
    }
  });
}

}  // extern "C"
