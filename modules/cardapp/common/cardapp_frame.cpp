// The card-application module frame: exports of both builds, hand-over, settings, state gate.
#include "modules/cardapp/common/cardapp_frame.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/ini_read.h"
#include "core/base/result_codes.h"
#include "core/config/module_token.h"
#include "core/ident/suite_ids.h"
#include "modules/cardapp/common/card_registrar.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/cardapp_ids.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace {

// One set per loaded module: each module links its own copy of the frame.
std::atomic<LONG> g_state{0};
std::atomic<DWORD> g_hostInterface{0}, g_tokenInterface{0}, g_reservedInterface{0},
    g_cardInterface{0};
std::vector<std::string> g_settings;

bool Initialised() { return g_state.load() > 0; }
bool Second(const CqemCardAppRow& row) { return row.build == CqemCardAppBuild::Second; }

DWORD Answer(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// Not initialised: the second build also tells *plResult.
DWORD NotInitialised(const CqemCardAppRow& row, LONG* plResult) {
  return Second(row) ? Answer(plResult, QEM_E_NOT_INITIALIZED) : QEM_E_NOT_INITIALIZED;
}

bool ToUi4(const VARIANT& value, DWORD& out) {
  if (value.vt == VT_I4 || value.vt == VT_UI4 || value.vt == VT_INT || value.vt == VT_UINT) {
    out = value.ulVal;
    return true;
  }
  VARIANT converted;
  VariantInit(&converted);
  if (VariantChangeType(&converted, &value, 0, VT_UI4) == S_OK) {
    out = converted.ulVal;
    return true;
  }
  if (VariantChangeType(&converted, &value, 0, VT_I4) != S_OK) return false;
  out = static_cast<DWORD>(converted.lVal);
  return true;
}

void PutText(VARIANT* out, const char* text) {
  if (!out) return;
  VariantClear(out);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  BSTR value = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!value) {
    out->vt = VT_ERROR;
    out->scode = E_OUTOFMEMORY;
    return;
  }
  out->vt = VT_BSTR;
  out->bstrVal = value;
}

std::string FolderOfModule() {
  HMODULE self = nullptr;
  CqemString folder;
  static_cast<void>(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&FolderOfModule), &self));
  if (!self || folder.SetModuleDirectory(self) != 1) return {};
  std::string text(folder.GetText(), folder.GetLength());
  if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
  return text;
}

// The settings file beside the module: its name with ".ini" for ".dll".
void ReadSettings(const CqemCardAppRow& row) {
  g_settings.assign(row.settingCount, std::string());
  if (row.settingsKind == CqemCardAppSettings::None) return;
  std::string name = row.fileName;
  name.replace(name.size() - 4, 4, ".ini");
  const std::string file = FolderOfModule() + name;
  bool present = true;
  if (row.settingsKind == CqemCardAppSettings::WhenPresent) {
    FILE* probe = std::fopen(file.c_str(), "rb");
    present = probe != nullptr;
    if (probe) std::fclose(probe);
  }
  for (std::size_t i = 0; i < row.settingCount; ++i) {
    const CqemCardAppSetting& s = row.settings[i];
    if (!present) {
      g_settings[i] = s.absentValue ? s.absentValue : s.defaultValue;
      continue;
    }
    CqemString value;
    static_cast<void>(CqemReadIniString(file.c_str(), s.section, s.key, value, s.defaultValue));
    g_settings[i].assign(value.GetText() ? value.GetText() : "", value.GetLength());
  }
}

// One interface from the host: kept when the call answers >= 0 with lResult > 0.
void Fetch(CqemModule* host, DWORD id, const VARIANT& dataId, std::atomic<DWORD>& into) {
  if (!host || !host->m_bLoaded || !host->GetData) return;
  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  const DWORD rc = host->GetData(static_cast<LONG>(id), dataId, kQemHostCallFlag, &value, &result);
  DWORD number = 0;
  if (CqemHostAnswered(rc, result) && ToUi4(value, number)) into = number;
  VariantClear(&value);
}

DWORD HandOver(const VARIANT& dataId, const VARIANT& value) {
  DWORD host = 0;
  if (!ToUi4(value, host)) return QEM_E_INVALID_PARAMETER;
  g_hostInterface = host;
  CqemModule* binder = CqemFindModule(host);
  Fetch(binder, QEMJOB_NP_HOST_TOKENINTERFACE, dataId, g_tokenInterface);
  Fetch(binder, QEMJOB_NP_HOST_RESERVEDINTERFACE, dataId, g_reservedInterface);
  Fetch(binder, QEMJOB_NP_HOST_CARDINTERFACE, dataId, g_cardInterface);
  return QEM_S_OK;
}

CqemCardAppContext Context(const CqemCardAppRow& row) {
  return {&row, CqemFindModule(g_tokenInterface.load()), CqemFindModule(g_cardInterface.load()),
          g_settings.data()};
}

// The card-state gate: the worker runs only for a card whose state shows the application.
bool PassesGate(const CqemCardAppRow& row, const CqemCardAppContext& context,
                const VARIANT& card) {
  if (row.gate == CqemCardAppGate::None) return true;
  DWORD handle = 0;
  if (!ToUi4(card, handle)) return false;
  const CqemCardRegistrar registrar(context.cardInterface, handle);
  LONG state = 0;
  if (!registrar.GetNumber(QEMJOB_NP_SC_FLAGS, state)) return false;
  const LONG bit = row.gate == CqemCardAppGate::Pkcs15 ? kQemCardStatePkcs15 : kQemCardStateSigG;
  return (state & bit) != 0;
}

DWORD SetModuleData(const CqemCardAppRow& row, CqemCardAppWorker worker, const VARIANT& vDataId,
                    const VARIANT& vValue, LONG* plResult) {
  DWORD id = 0;
  if (!ToUi4(vDataId, id)) return QEM_E_INVALID_PARAMETER;
  if (id == QEMJOB_NP_HOST_INTERFACE) return HandOver(vDataId, vValue);
  if (id != QEMJOB_NP_CARD_REGISTERCERTS) return QEM_E_NOT_SUPPORTED;
  const CqemCardAppContext context = Context(row);
  if (!PassesGate(row, context, vValue)) return Answer(plResult, 0);
  return worker(context, vValue, plResult);
}

}  // namespace

namespace qem::cardapp {

std::string ModuleFolder() { return FolderOfModule(); }

const CqemCardAppRow& RowOf(const char* fileName) {
  const CqemCardAppRow* row = CqemFindCardAppRow(fileName);
  if (!row) {
    std::fprintf(stderr, "%s: not in the card-application module table\n", fileName);
    std::abort();
  }
  return *row;
}

DWORD Initialize(const CqemCardAppRow& row, tagSqemModuleInfo* pInfo) {
  return qem::Guard(__func__, [&]() -> DWORD {
    if (!pInfo) return QEM_E_NULL_POINTER;
    if (pInfo->cbSize < sizeof(tagSqemModuleInfo)) return QEM_E_INVALID_PARAMETER;
    pInfo->dwOrder = row.order;
    pInfo->dwFlags |= row.flags;
    ReadSettings(row);
    g_state = static_cast<LONG>(QEM_S_OK);
    return QEM_S_OK;
  });
}

DWORD SetJob(const CqemCardAppRow&, const VARIANT& vJobType, LONG* phJob, LONG* plResult) {
  return qem::Guard(__func__, [&]() -> DWORD {
    if (!Initialised()) return QEM_E_NOT_INITIALIZED;
    if (!phJob || !plResult) return QEM_E_NULL_POINTER;
    DWORD type = 0;
    if (!ToUi4(vJobType, type)) return QEM_E_INVALID_PARAMETER;
    return QEM_E_NOT_SUPPORTED;
  });
}

DWORD DoJob(const CqemCardAppRow& row, LONG, LONG* plResult) {
  if (!Second(row) && plResult) *plResult = 0;
  const DWORD status = qem::Guard(__func__, [&]() -> DWORD {
    if (!Initialised()) return NotInitialised(row, plResult);
    // No job is ever in the list.
    return Answer(plResult, QEM_E_INVALID_PARAMETER);
  });
  if (status == QEM_E_EXCEPTION && Second(row)) Answer(plResult, status);
  return status;
}

DWORD CloseJob(const CqemCardAppRow& row, LONG, LONG* plResult) {
  return qem::Guard(__func__, [&]() -> DWORD {
    if (!Initialised()) return NotInitialised(row, plResult);
    constexpr DWORD kNotFound = 0xFFFFFFFFu;
    return Second(row) ? Answer(plResult, kNotFound) : kNotFound;
  });
}

DWORD GetData(const CqemCardAppRow& row, LONG hJob, const VARIANT& vDataId, VARIANT* pvValue,
              LONG* plResult) {
  return qem::Guard(__func__, [&]() -> DWORD {
    if (!Initialised()) return NotInitialised(row, plResult);
    if (hJob != 0) return QEM_E_BAD_HANDLE;
    DWORD id = 0;
    if (!ToUi4(vDataId, id)) return QEM_E_INVALID_PARAMETER;
    if (id == QEMJOB_NP_MODULE_NAME) {
      PutText(pvValue, row.fileName);
      return 0;
    }
    if (id == QEMJOB_NP_MODULE_INFO) {
      PutText(pvValue, row.cardName);
      return 0;
    }
    return QEM_E_NOT_SUPPORTED;
  });
}

DWORD SetData(const CqemCardAppRow& row, CqemCardAppWorker worker, LONG hJob,
              const VARIANT& vDataId, const VARIANT& vValue, LONG lFlags, LONG* plResult) {
  return qem::Guard(__func__, [&]() -> DWORD {
    if (!Initialised()) return NotInitialised(row, plResult);
    DWORD status;
    if (hJob != 0) {
      status = Second(row) && (lFlags & kQemHostCallFlag) ? QEM_E_INVALID_PARAMETER
                                                          : QEM_E_BAD_HANDLE;
    } else {
      status = SetModuleData(row, worker, vDataId, vValue, plResult);
    }
    return Second(row) ? Answer(plResult, status) : status;
  });
}

LONG DigestIdFirstOrder(std::string_view name) {
  if (name == "SHA256") return kQemIdSha256;
  if (name == "SHA512") return kQemIdSha512;
  if (name == "SHA384") return kQemIdSha384;
  if (name == "SHA224") return kQemIdSha224;
  if (name == "RIPEMD160") return kQemIdRipemd160;
  if (name == "SHA1") return kQemIdSha1;
  return kQemIdSha256;
}

LONG DigestIdSecondOrder(std::string_view name) {
  if (name == "SHA256") return kQemIdSha256;
  if (name == "RIPEMD160") return kQemIdRipemd160;
  if (name == "SHA512") return kQemIdSha512;
  if (name == "SHA384") return kQemIdSha384;
  return kQemIdSha1;
}

const char* SchemeText(std::string_view name) {
  if (name == "PKCS#1-PSS") return "PKCS#1-PSS";
  if (name == "ISO 9796-2 DINSIG") return "ISO 9796-2 DINSIG";
  return "PKCS#1v1.5";
}

}  // namespace qem::cardapp
