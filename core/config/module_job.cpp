// CqemModuleJob: binding state taken at construction, the owned module deleted at the end.
#include "core/config/module_job.h"

#include "core/config/module.h"

CqemModuleJob::CqemModuleJob(CqemModule* module, DWORD hostInterface) noexcept
    : m_bBound(module && module->m_bLoaded ? 1 : 0),
      m_pModule(module),
      m_dwHostInterface(hostInterface) {}

CqemModuleJob::~CqemModuleJob() {
  if (m_bOwnsModule) delete m_pModule;
  m_pModule = nullptr;
  m_bOwnsModule = 0;
}
