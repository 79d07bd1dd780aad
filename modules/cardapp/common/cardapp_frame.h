// The frame every card-application module shares: the seven exports in their two builds, the
// module table (all modules, as data), the settings file, the host-interface hand-over and the
// card-state gate. A module is its table row (found by its file name) and its registration
// worker; QEM_CARDAPP_EXPORTS makes the seven exports of the two.
//
// Edges: no export throws (an exception answers 0xE100FFFF). Before initialize every export but
// finalize answers 0xE100FFF1. The modules open no jobs of their own, so every job handle is
// unknown. The host interfaces are the kernel's binders, found by number on each use; a number
// the kernel never handed over finds no binder and every call through it counts as failed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/config/module.h"
#include "core/config/module_entry_points.h"
#include "platform/os/types.h"

enum class CqemCardAppBuild { First, Second };
// What SetData asks of the offered card before the worker runs (second build only).
enum class CqemCardAppGate { None, Pkcs15, SigG };
// How initialize reads the settings file.
enum class CqemCardAppSettings { None, Plain, WhenPresent };

// One value of the settings file: section, key and the value that stands when it is missing.
struct CqemCardAppSetting {
  const char* section;
  const char* key;
  const char* defaultValue;
  const char* absentValue;  // WhenPresent: the value when the file is missing
};

struct CqemCardAppRow {
  const char* fileName;      // "qem2dbnk.dll", also the GetData(0, 0xC0000002) answer
  const char* cardName;      // the GetData(0, 0xC0000003) answer
  DWORD order;               // written into dwOrder
  DWORD flags;               // ORed into dwFlags
  const char* cardOsModule;  // the card-OS module's file name demanded, null for none
  CqemCardAppBuild build;
  CqemCardAppGate gate;
  CqemCardAppSettings settingsKind;
  const CqemCardAppSetting* settings;
  std::size_t settingCount;
};

// The module table, in the order the kernel offers a card.
const CqemCardAppRow* CqemCardAppTable(std::size_t* count) noexcept;
// The row of a module file name, null when the table has none.
const CqemCardAppRow* CqemFindCardAppRow(std::string_view fileName) noexcept;

// What a worker gets: the module's row, the host interfaces as the hand-over left them (null
// when not answered) and the settings as read at initialize (by the row's setting index).
struct CqemCardAppContext {
  const CqemCardAppRow* row;
  CqemModule* tokenInterface;
  CqemModule* cardInterface;
  const std::string* settings;
};

// The registration worker: the card offer's value (VT_I4 card handle) and *plResult (may be
// null); its answer is the offer's answer.
using CqemCardAppWorker = DWORD (*)(const CqemCardAppContext& context, const VARIANT& vValue,
                                    LONG* plResult);

namespace qem::cardapp {

DWORD Initialize(const CqemCardAppRow& row, tagSqemModuleInfo* pInfo);
DWORD SetJob(const CqemCardAppRow& row, const VARIANT& vJobType, LONG* phJob, LONG* plResult);
DWORD DoJob(const CqemCardAppRow& row, LONG hJob, LONG* plResult);
DWORD CloseJob(const CqemCardAppRow& row, LONG hJob, LONG* plResult);
DWORD GetData(const CqemCardAppRow& row, LONG hJob, const VARIANT& vDataId, VARIANT* pvValue,
              LONG* plResult);
DWORD SetData(const CqemCardAppRow& row, CqemCardAppWorker worker, LONG hJob,
              const VARIANT& vDataId, const VARIANT& vValue, LONG lFlags, LONG* plResult);

// The folder of this module's file, ending in '/'; empty when it cannot be found.
std::string ModuleFolder();

// The row of this module, or a fatal stop at load when the table lacks the name.
const CqemCardAppRow& RowOf(const char* fileName);

// The default digest name as a suite digest id, qem2dbnk's order (unknown: SHA-256) or the
// order of qem2ds3, qem2ds2 and qem2spk3 (unknown: SHA-1); and the scheme text registered.
LONG DigestIdFirstOrder(std::string_view name);
LONG DigestIdSecondOrder(std::string_view name);
const char* SchemeText(std::string_view name);

}  // namespace qem::cardapp

#define QEM_CARDAPP_EXPORTS(fileName, worker)                                                  \
  namespace {                                                                                  \
  const CqemCardAppRow& Row() {                                                                \
    static const CqemCardAppRow& row = qem::cardapp::RowOf(fileName);                          \
    return row;                                                                                \
  }                                                                                            \
  }                                                                                            \
  extern "C" {                                                                                 \
  DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::cardapp::Initialize(Row(), pInfo); } \
  DWORD finalize() { return 0x21000001u; }                                                     \
  DWORD SetJob(VARIANT vJobType, LONG, LONG* phJob, LONG* plResult) {                          \
    return qem::cardapp::SetJob(Row(), vJobType, phJob, plResult);                             \
  }                                                                                            \
  DWORD DoJob(LONG hJob, VARIANT, LONG, LONG* plResult) {                                      \
    return qem::cardapp::DoJob(Row(), hJob, plResult);                                         \
  }                                                                                            \
  DWORD CloseJob(LONG hJob, LONG, LONG* plResult) {                                            \
    return qem::cardapp::CloseJob(Row(), hJob, plResult);                                      \
  }                                                                                            \
  DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {     \
    return qem::cardapp::SetData(Row(), worker, hJob, vDataId, vValue, lFlags, plResult);      \
  }                                                                                            \
  DWORD GetData(LONG hJob, VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) {          \
    return qem::cardapp::GetData(Row(), hJob, vDataId, pvValue, plResult);                     \
  }                                                                                            \
  }
