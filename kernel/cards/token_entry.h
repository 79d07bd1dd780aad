// CqemTokenEntry: the kernel's record of one reader that a token-access module serves, and the
// byte-level transport through that module.
//
// Every call into the token module passes the entry's reader job as hJob and the data id as a
// VT_I4 VARIANT; an unbound module is not called and counts as 0xE100FFF0. Bytes travel to the
// module as VT_ARRAY | VT_UI1. The Tx/Rx log lines hide the data of VERIFY, CHANGE REFERENCE
// DATA and RESET RETRY COUNTER commands and of PSO DECIPHER answers. Modules reach an entry by
// its handle-table token (Token()), never by its address.
#pragma once

#include <atomic>
#include <mutex>

#include "core/base/byte_string.h"
#include "kernel/cards/held_reader_lock.h"
#include "platform/automation/ole_types.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

class CqemModule;
class CqemCardEntry;

// A list of hexadecimal APDUs separated by "," or ";" (the card modules' select paths).
class CqemApduList {
 public:
  void Set(const char* text) { m_strApdus.SetText(text); }
  DWORD SetFromBstr(OLECHAR* bstr) { return m_strApdus.SetFromBstr(bstr); }
  bool IsEmpty() const noexcept { return m_strApdus.IsEmpty() != 0; }
  const CqemString& Text() const noexcept { return m_strApdus; }

 private:
  CqemString m_strApdus;
};

class CqemTokenEntry final : public platform::HandleObject {
 public:
  CqemTokenEntry() = default;
  // Close().
  ~CqemTokenEntry() override;
  CqemTokenEntry(const CqemTokenEntry&) = delete;
  CqemTokenEntry& operator=(const CqemTokenEntry&) = delete;

  // One APDU to the card. *responseLength is the capacity in, the length out. 0x21000001 with
  // the response (SW1 SW2 its last two bytes, also in sw1/sw2 when there are two); 0xE100FFF9
  // without a token module; 0xE100FFFC (length 0, nothing copied) for a response above the
  // capacity; the failing call's status (0xE100FFF0 unbound) with length 0; 0xE100FFFF after an
  // exception. A response of two bytes or more becomes the last response.
  DWORD Transmit(const BYTE* apdu, DWORD length, BYTE* response, DWORD* responseLength, BYTE* sw1,
                 BYTE* sw2) noexcept;
  // One command to the reader itself; first tells the module the reader name, the card's
  // application text and the current PIN's display name (a PIN pad shows them). Failures leave
  // the caller's length as it was; a success keeps the response without its status bytes.
  DWORD ReaderTransmit(const BYTE* command, DWORD length, BYTE* response, DWORD* responseLength,
                       BYTE* sw1, BYTE* sw2) noexcept;
  // Each APDU of the list (items end at the next ",", else the next ";", else the text's end;
  // empty items are sent as empty APDUs). 0x21000001; the first status of 0 or below;
  // 0xE100FFFF when an answer's SW1 is not 0x90.
  DWORD TransmitList(const CqemApduList& list) noexcept;
  // READ BINARY of the selected file from offset 0 in reads of 125 bytes until an answer ends
  // it (6282 appends its data first, any other non-9000 status appends nothing, 9000 without
  // data ends). Never addresses an offset above 0x7FFF (P1 bit 7 means a short file id), so a
  // file that never ends stops there. 0x21000001 when anything was read, else 0 (or the first
  // failing status of 0 or below).
  DWORD ReadBinary(CqemString& out) noexcept;
  // One DER SEQUENCE starting at offset: a 4-byte head, then reads of at most 125 bytes. A file
  // starting with FF is empty space (out empty, 0x21000001); not a SEQUENCE: 0; a length form
  // beyond 0x82: out empty, 1; a failed read in the loop: -1. An object that would reach past
  // offset 0x7FFF is not read (0).
  DWORD ReadDerObject(CqemString& out, DWORD offset) noexcept;
  // UPDATE BINARY in chunks of 127 bytes from offset; 0x21000001 (also for empty data), or
  // 0xE100FFFF and a message box with text 5076 when a chunk fails or would pass 0x7FFF.
  DWORD UpdateBinary(const CqemString& data, DWORD offset) noexcept;
  // Item 1001: the ATR (0x21000001); other items 0xE100FFFC.
  DWORD GetAtr(DWORD item, CqemString& out) const noexcept;
  // Why the reader's soft token stayed closed (kQemSoftTokenPinCancelled,
  // kQemSoftTokenPinRefused), as its module says; 0 for any other module or reason.
  LONG SoftTokenClosedCause() const noexcept;
  // The display name and the handle word (the first two SHA-1 bytes of the name, high 16 bits).
  DWORD SetDisplayName(const char* text) noexcept;
  // Kills the reader timer, closes the reader job (CloseJob on the module) and forgets the
  // module, so an entry held past the list's Clear never calls it. Idempotent.
  void Close() noexcept;

  // The number modules hold for this entry (non-zero while the entry lives).
  DWORD Token() const noexcept { return m_dwToken; }
  // Set by the token list, which inserts the entry into the handle table and erases it again.
  void SetToken(DWORD token) noexcept { m_dwToken = token; }

  // The named mutex "SEM_Mutex_" + reader name while this process holds it.
  std::unique_ptr<CqemHeldReaderLock> m_pReaderLock;
  DWORD m_dwLockCount = 0;  // nested acquisitions, on any thread of the process
  // Serialises taking and giving back the lock: an identification and a job may reach one
  // entry at the same moment.
  std::mutex m_lockGuard;
  CqemModule* m_pTokenModule = nullptr;  // not owned
  LONG m_lReaderJob = 0;
  HWND m_hKernelWindow = nullptr;
  LONG m_lLastReaderStatus = 0;
  CqemCardEntry* m_pCard = nullptr;  // the card identified in this reader (card layer's)
  CqemString m_strAtr;
  CqemString m_strLastResponse;
  LONG m_lTokenKind = 0;     // 8 reader, 0 placeholder
  LONG m_lCapabilities = 0;  // bit 0x10: PIN pad
  CqemString m_strCapabilities;
  CqemString m_strDisplayName;
  LONG m_lIndex = 0;  // position in the token list; reader message 0x8000 + index
  DWORD m_dwHandleWord = 0;
  LONG m_lSessionState = 2000;
  DWORD m_dwReaderFlags = 0;
  // Set while the reader's module reports it gone (unplugged, unavailable).
  std::atomic<bool> m_bReaderGone{false};
  DWORD m_dwIdentifyFlags = 0;
  UINT_PTR m_uTimerId = 0;
  BYTE m_bPinVerified = 0;
  CqemString m_strReaderName;  // names the reader lock
  DWORD m_dwOsClass = 0;       // the lock is used from 400 on

 private:
  DWORD m_dwToken = 0;
};
