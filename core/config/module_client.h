// CqemModuleClient: the five job entry points of a bound module with plain arguments.
//
// The client turns numbers, texts and byte strings into the VARIANTs of the module contract and
// the module's answers back into byte strings; every VARIANT it makes is cleared before it
// returns. It has no lock; its owner calls it from one thread at a time.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemModule;

class CqemModuleClient {
 public:
  // How SetData reads its value.
  static constexpr LONG kValueText = 1;   // const char*: a zero-terminated ANSI text, sent as BSTR
  static constexpr LONG kValueBytes = 2;  // const CqemString*: bytes, sent as VT_ARRAY | VT_UI1
  // Any other kind: const CqemString* whose text is sent as BSTR.

  // Empty, owning whatever it will hold until Attach says otherwise.
  CqemModuleClient() noexcept = default;
  ~CqemModuleClient();
  CqemModuleClient(const CqemModuleClient&) = delete;
  CqemModuleClient& operator=(const CqemModuleClient&) = delete;

  // Releases the module held (an owned one is unloaded and deleted) and takes module without
  // owning it. 0x21000001, or 0 for null (then nothing is held).
  DWORD Attach(CqemModule* module) noexcept;
  CqemModule* GetModule() const noexcept { return m_pModule; }

  // Every call below answers:
  //   0                 no module is held
  //   0xE100FFF0        the module is not bound
  //   the module's own status when that is negative (a failure code)
  //   else the result the module stored through plResult.

  // Opens a job (the id as VT_I4); its handle goes to *handleOut (may be null).
  DWORD SetJob(LONG jobId, LONG* handleOut, LONG flags) noexcept;
  // One data item (the id as VT_I4); value and valueKind as the kinds above. A null value
  // is sent as an empty text (kind 1 and others) or an empty byte array (kind 2); a text that
  // cannot be made a BSTR goes as VT_ERROR E_OUTOFMEMORY, bytes that do not fit an array give
  // 0xE100FFFA without a call.
  DWORD SetData(LONG handle, LONG itemId, const void* value, LONG valueKind, LONG flags) noexcept;
  // One data item holding a VT_I4 number.
  DWORD SetNumber(LONG handle, LONG itemId, LONG number, LONG flags) noexcept;
  // Runs the job (no parameters, flags 0).
  DWORD DoJob(LONG handle) noexcept;
  // One result of the job into text: a BSTR answer as ANSI text, base64-decoded when bit 0 of
  // flags is set; a VT_ARRAY | VT_UI1 answer as its bytes; any other type gives 0xE100FFFF.
  // text is replaced only when the answer was read; flags also go to the module.
  DWORD GetData(LONG handle, LONG itemId, CqemString& text, LONG flags) noexcept;
  // Ends the job (flags 0).
  DWORD CloseJob(LONG handle) noexcept;

 private:
  void Release() noexcept;
  // 0 or 0xE100FFF0 when no call can be made, else 1.
  DWORD Usable() const noexcept;

  CqemModule* m_pModule = nullptr;
  bool m_bOwns = true;
};
