// One job on a plug-in module as the module-job requests run it: a current result that every
// call advances while it is a success, items skipped once it is not, the job closed at the end.
#pragma once

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class CqemModule;
class IDispatch;

namespace qem::config {

// Between 1 and 0x3FFFFFFF: the success codes (0x21xxxxxx) of the module-job sequences.
constexpr bool IsJobSuccess(DWORD result) noexcept {
  return CqemSucceeded(result) && result < 0x40000000u;
}

class ModuleJobRun final {
 public:
  explicit ModuleJobRun(CqemModule& module) noexcept : m_module(module) {}
  // Closes the job when one is open and the module is still loaded.
  ~ModuleJobRun();
  ModuleJobRun(const ModuleJobRun&) = delete;
  ModuleJobRun& operator=(const ModuleJobRun&) = delete;

  // Opens the job (VT_I4 jobType, flags 0). The result; 0xE100FFFF for a zero handle.
  DWORD Open(LONG jobType) noexcept;
  // While the result is a success, one data item with flags 0; each advances the result.
  void SetUi4(DWORD item, DWORD value) noexcept;
  void SetI4(DWORD item, LONG value) noexcept;
  void SetText(DWORD item, const CqemString& text) noexcept;
  // The bytes as a BSTR of base64 text without line breaks.
  void SetBase64(DWORD item, const CqemString& bytes) noexcept;
  void SetObject(DWORD item, IDispatch* object) noexcept;
  // While the result is a success: DoJob with an empty VARIANT.
  void Run(LONG flags) noexcept;
  // GetData of item into answer: VT_ARRAY | VT_UI1 as bytes, a BSTR as ANSI text
  // base64-decoded. 0x21000001 (or the module's stored success) when read; the module's status
  // or stored failure; 0xE100FFFF for another type; 0xE100FFF0 when unloaded. Does not advance
  // the result: the caller decides.
  DWORD Read(DWORD item, LONG flags, CqemString& answer) noexcept;
  // GetData of a text item (flags 0) into text: a BSTR as ANSI text, not decoded. The codes as
  // for Read; another type 0xE100FFFF.
  DWORD ReadText(DWORD item, CqemString& text) noexcept;

  DWORD Result() const noexcept { return m_dwResult; }
  void SetResult(DWORD result) noexcept { m_dwResult = result; }
  LONG Handle() const noexcept { return m_lJob; }

 private:
  // The status when it fails, else (also for a status of 0, the host interface's way) the result
  // the module stored.
  static DWORD Taken(DWORD status, LONG stored) noexcept;
  // Sends value and clears it.
  void SetItem(DWORD item, VARIANT& value) noexcept;

  CqemModule& m_module;
  LONG m_lJob = 0;
  DWORD m_dwResult = 0;
};

}  // namespace qem::config
