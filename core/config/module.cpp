// CqemModule: load, bind by the decorated export names, initialise, finalise and free.
#include "core/config/module.h"

#include "core/base/result_codes.h"
#include "core/config/library_helpers.h"

namespace {

// The names binders ask for. ELF carries the plain C names; GetProcAddress maps each decorated
// name to its plain name, so a module exports `initialize`, `finalize`, ... as extern "C".
constexpr const char* kInitializeName = "?initialize@@YGKPAUtagSqemModuleInfo@@@Z";
constexpr const char* kFinalizeName = "?finalize@@YGKXZ";
constexpr const char* kSetJobName = "?SetJob@@YGKUtagVARIANT@@JPAJ1@Z";
constexpr const char* kDoJobName = "?DoJob@@YGKJUtagVARIANT@@JPAJ@Z";
constexpr const char* kCloseJobName = "?CloseJob@@YGKJJPAJ@Z";
constexpr const char* kSetDataName = "?SetData@@YGKJUtagVARIANT@@0JPAJ@Z";
constexpr const char* kGetDataName = "?GetData@@YGKJUtagVARIANT@@JPAU1@PAJ@Z";

template <class Proc>
Proc Bind(HMODULE module, const char* name) noexcept {
  return reinterpret_cast<Proc>(CqemGetProcAddress(module, name));
}

}  // namespace

CqemModule::~CqemModule() {
#ifndef QEM_CONNECTOR_BUILD
  if (m_hInstance && m_bLoaded && finalize) finalize();
#else
  FreeInstance();
#endif
}

DWORD CqemModule::Load(const char* path) noexcept {
  if (m_bLoaded) static_cast<void>(Unload());

  DWORD status = QEM_E_MODULE_INCOMPLETE;
  m_hInstance = CqemLoadLibrary(path);
  if (!m_hInstance) {
    status = CqemLastErrorStatus();
  } else {
    initialize = Bind<InitializeProc>(m_hInstance, kInitializeName);
    finalize = Bind<FinalizeProc>(m_hInstance, kFinalizeName);
    SetJob = Bind<SetJobProc>(m_hInstance, kSetJobName);
    DoJob = Bind<DoJobProc>(m_hInstance, kDoJobName);
    CloseJob = Bind<CloseJobProc>(m_hInstance, kCloseJobName);
    SetData = Bind<SetDataProc>(m_hInstance, kSetDataName);
    GetData = Bind<GetDataProc>(m_hInstance, kGetDataName);
    if (initialize && finalize && SetJob && DoJob && CloseJob && SetData && GetData) {
      m_bLoaded = 1;
      m_info.cbSize = sizeof(tagSqemModuleInfo);
      status = Initialize(&m_info);
      if (!CqemSucceeded(status)) m_bLoaded = 0;  // refused: freed without finalize
    }
  }
  if (!m_bLoaded) {
    // Null rather than left pointing into a freed library.
    ClearEntryPoints();
    FreeInstance();
  }
  return status;
}

DWORD CqemModule::Initialize(tagSqemModuleInfo* pInfo) noexcept {
  if (!m_bLoaded) return QEM_E_NOT_SUPPORTED;
  return initialize(pInfo);
}

DWORD CqemModule::Unload() noexcept {
  const DWORD status = m_bLoaded ? finalize() : QEM_E_NOT_SUPPORTED;
  m_bLoaded = 0;
  ClearEntryPoints();
  FreeInstance();
  m_info = tagSqemModuleInfo{};
  return status;
}

void CqemModule::ClearEntryPoints() noexcept {
  initialize = nullptr;
  finalize = nullptr;
  SetJob = nullptr;
  DoJob = nullptr;
  CloseJob = nullptr;
  SetData = nullptr;
  GetData = nullptr;
}

void CqemModule::FreeInstance() noexcept {
  if (!m_hInstance) return;
  CqemFreeLibrary(m_hInstance);
  m_hInstance = nullptr;
}
