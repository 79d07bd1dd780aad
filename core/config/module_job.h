// CqemModuleJob: the base of requests that run one job on a bound plug-in module.
//
// It holds the module's binder, the host job interface handed to the module (a module token,
// core/config/module_token.h), the parent window for the module's dialogs and an optional
// completion callback. Derived requests send their data items and read the answer; they test
// the binder's m_bLoaded before every call, since the binder may be unloaded between calls.
#pragma once

#include "platform/os/types.h"

class CqemModule;

class CqemModuleJob {
 public:
  // Called after a successful job, before the job is closed.
  using CompletionCallback = void (*)(CqemModule* module, DWORD result, LONG jobHandle,
                                      void* context);

  // Bound when module is given and loaded now; no callback, no parent window, not owning.
  CqemModuleJob(CqemModule* module, DWORD hostInterface) noexcept;
  // Deletes the module when m_bOwnsModule is set.
  virtual ~CqemModuleJob();
  CqemModuleJob(const CqemModuleJob&) = delete;
  CqemModuleJob& operator=(const CqemModuleJob&) = delete;

  BYTE m_bBound;
  CqemModule* m_pModule;    // owned only while m_bOwnsModule is set
  DWORD m_dwHostInterface;  // 0: none
  BYTE m_bOwnsModule = 0;
  CompletionCallback m_pfnCompletion = nullptr;
  void* m_pCompletionContext = nullptr;
  DWORD m_dwParentWindow = 0;  // 0: none
};
