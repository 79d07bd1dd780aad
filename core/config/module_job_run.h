// CqemModuleJobRun: one job on a bound plug-in module, the one road of SetJob ... SetData ...
// DoJob ... GetData ... CloseJob.
//
//   CqemModuleJobRun run(module, QEMJOB_JOB_GETOCSP);
//   run.SetText(QEMJOB_NP_URL, url);
//   run.Run(0);
//   if (run.Succeeded()) run.SetResult(run.Read(QEMJOB_NP_OCSPRESPONSE, 0, response));
//   return run.Result();  // the job is closed when run goes
//
// The constructor opens the job and the destructor closes it (when the module opened one and is
// still loaded). Each call's result is the module's status when that is not a success
// (CqemSucceeded), else the result the module stored; the setters and Run act only while the
// result is a success and advance it. Every VARIANT made is cleared after its call.
#pragma once

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "platform/automation/ole_types.h"
#include "platform/automation/owned_variant.h"
#include "platform/os/types.h"

class CqemModule;
class IDispatch;

class CqemModuleJobRun final {
 public:
  // Opens jobType (VT_I4; setJobParam in SetJob's second argument, which the kernel's card
  // interface reads as the card's token): 0xE100FFF0 for a module not loaded, 0xE100FFFF for a
  // zero handle.
  CqemModuleJobRun(CqemModule& module, DWORD jobType, LONG setJobParam = 0) noexcept;
  ~CqemModuleJobRun();
  CqemModuleJobRun(const CqemModuleJobRun&) = delete;
  CqemModuleJobRun& operator=(const CqemModuleJobRun&) = delete;

  bool Succeeded() const noexcept { return CqemSucceeded(m_dwResult); }
  DWORD Result() const noexcept { return m_dwResult; }
  void SetResult(DWORD result) noexcept { m_dwResult = result; }
  LONG Handle() const noexcept { return m_lJob; }

  // While the result is a success, one data item (the id as VT_I4); each advances the result.
  void Set(DWORD item, platform::OwnedVariant value, LONG flags = 0) noexcept;
  void SetUi4(DWORD item, DWORD value) noexcept;
  void SetI4(DWORD item, LONG value) noexcept;
  // The text as a BSTR.
  void SetText(DWORD item, const CqemString& text) noexcept;
  // The bytes as a BSTR of base64 text without line breaks.
  void SetBase64(DWORD item, const CqemString& bytes) noexcept;
  void SetObject(DWORD item, IDispatch* object) noexcept;
  // While the result is a success, one value named by text (the key as a BSTR).
  void SetNamed(const char* name, platform::OwnedVariant value) noexcept;
  void SetNamedText(const char* name, const CqemString& text) noexcept;
  // While the result is a success: DoJob with an empty VARIANT.
  void Run(LONG flags) noexcept;
  // While the result is a success: DoJob with the parameter as VT_I4 (a step of the job).
  void RunStep(DWORD parameter, LONG flags) noexcept;

  // The steps of a job that goes on whatever an item or the run answered: each calls the module
  // while the job is open (a failed Result() does not stop it), answers as Get does and leaves
  // Result() as it was. QEM_E_NOT_SUPPORTED when no job is open.
  DWORD Put(DWORD item, platform::OwnedVariant value, LONG flags = 0) noexcept;
  // The same for a value the caller keeps (and clears, e.g. after wiping a secret).
  DWORD Put(DWORD item, const VARIANT& value, LONG flags = 0) noexcept;
  DWORD PutText(DWORD item, const CqemString& text) noexcept;
  DWORD PutI4(DWORD item, LONG value) noexcept;
  // DoJob with params (an empty VARIANT when null).
  DWORD Do(LONG flags, const VARIANT* params = nullptr) noexcept;
  bool Open() const noexcept { return m_lJob != 0 && Loaded(); }
  // The last call's own status and the result the module stored in it, for a caller that
  // answers them apart: 0 and 0 before any, 0xE100FFF0 and 0 for a step that could not call.
  DWORD LastStatus() const noexcept { return m_dwLastStatus; }
  LONG LastStored() const noexcept { return m_lLastStored; }

  // GetData of item into value (emptied first). The module's stored result when read, its
  // status when that failed, 0xE100FFF0 when unloaded. Does not advance the result: the caller
  // decides.
  DWORD Get(DWORD item, LONG flags, platform::OwnedVariant& value) noexcept;
  // Get into answer: VT_ARRAY | VT_UI1 as bytes, a BSTR as ANSI text base64-decoded; 0xE100FFFF
  // for another type. answer is replaced only when read.
  DWORD Read(DWORD item, LONG flags, CqemString& answer) noexcept;
  // GetData of a text item (flags 0) into text: a BSTR as ANSI text, not decoded; codes as for
  // Read, another type 0xE100FFFF.
  DWORD ReadText(DWORD item, CqemString& text) noexcept;
  // The same for a value named by text.
  DWORD ReadNamedText(const char* name, CqemString& text) noexcept;

 private:
  bool Loaded() const noexcept;
  // Notes the call's status and stored result; answers the one rule's result of them.
  DWORD Took(DWORD status, LONG stored) noexcept;
  void SetKey(platform::OwnedVariant key, platform::OwnedVariant value, LONG flags) noexcept;
  DWORD ReadTextOf(platform::OwnedVariant key, CqemString& text) noexcept;

  CqemModule& m_module;
  LONG m_lJob = 0;
  DWORD m_dwResult = 0;
  DWORD m_dwLastStatus = 0;
  LONG m_lLastStored = 0;
};
