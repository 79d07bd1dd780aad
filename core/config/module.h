// CqemModule: the host's binder of one plug-in module file and its seven entry points.
//
// Load maps the file, binds initialize, finalize, SetJob, DoJob, CloseJob, SetData and GetData
// and starts the module with its information record; Unload stops and frees it. Callers reach a
// bound module through the entry-point members and test m_bLoaded first: an unbound binder is
// answered as 0xE100FFF0 (QEM_E_NOT_SUPPORTED) without a call. The binder has no lock; its owner
// loads, uses and unloads it.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

// The record a host hands to a module's initialize: 20 bytes, cbSize first. The module writes
// its sort key (dwOrder, ascending within a family) and flags (bit 31: drop after loading).
struct tagSqemModuleInfo {
  DWORD cbSize;
  DWORD dwOrder;
  DWORD dwFlags;
  DWORD dwReserved1;
  DWORD dwReserved2;
};
static_assert(sizeof(tagSqemModuleInfo) == 20);

class CqemModule {
 public:
  // The seven entry points. VARIANT arguments travel by value; the VARIANT that GetData fills
  // belongs to the caller. Every entry stores its status through plResult when that is not null.
  using InitializeProc = DWORD (*)(tagSqemModuleInfo* pInfo);
  using FinalizeProc = DWORD (*)();
  using SetJobProc = DWORD (*)(VARIANT vJob, LONG lFlags, LONG* plJob, LONG* plResult);
  using DoJobProc = DWORD (*)(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult);
  using CloseJobProc = DWORD (*)(LONG lJob, LONG lFlags, LONG* plResult);
  using SetDataProc = DWORD (*)(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags,
                                LONG* plResult);
  using GetDataProc = DWORD (*)(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue,
                                LONG* plResult);

  // Not bound, no library, entry points and record zeroed.
  CqemModule() noexcept = default;
  // Kernel build: a bound binder calls finalize once and leaves the library loaded (its owner's
  // Unload, or the process end, frees it). Connector build: frees a held library without
  // calling finalize.
  virtual ~CqemModule();
  CqemModule(const CqemModule&) = delete;
  CqemModule& operator=(const CqemModule&) = delete;

  // Binds the module file at path (a bare name goes through the library search). A bound binder
  // is unloaded first (finalize of the old module). Returns:
  //   the status of initialize   all seven found; bound only when it is above 0 (finalize is
  //                              not called for a refusal)
  //   0xE100FFF3                 one or more of the seven missing (QEM_E_MODULE_INCOMPLETE)
  //   last-error status          the file cannot be loaded (0xEFFF0000 | Win32 error)
  // Whenever the binder ends unbound, the library is freed and the entry points are null.
  DWORD Load(const char* path) noexcept;
  // The module's initialize with the record given; 0xE100FFF0 when not bound.
  DWORD Initialize(tagSqemModuleInfo* pInfo) noexcept;
  // finalize's status when bound, else 0xE100FFF0; then unbound, library freed, record zeroed.
  DWORD Unload() noexcept;

  HMODULE m_hInstance = nullptr;
  InitializeProc initialize = nullptr;
  FinalizeProc finalize = nullptr;
  SetJobProc SetJob = nullptr;
  DoJobProc DoJob = nullptr;
  CloseJobProc CloseJob = nullptr;
  SetDataProc SetData = nullptr;
  GetDataProc GetData = nullptr;
  BYTE m_bLoaded = 0;
  tagSqemModuleInfo m_info{};

 private:
  void ClearEntryPoints() noexcept;
  void FreeInstance() noexcept;
};
