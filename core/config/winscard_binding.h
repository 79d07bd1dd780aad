// CqemWinscard: pcsc-lite's libpcsclite.so.1 loaded by name on first use and bound by name, so
// the suite loads on systems without smart-card support.
//
// pcsc-lite spells the functions without the A suffix, its DWORD is unsigned long and its
// SCARDCONTEXT a long; the binding converts at its edge. SCardListCards does not exist in
// pcsc-lite and SCardCancelTransaction nor the two protocol-control records need be there: the
// other fifteen entry points are required. All calls through one binding run one at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/os/types.h"

// A PC/SC context as pcsc-lite hands it out.
using QemScardContext = std::intptr_t;
// A card handle as pcsc-lite hands it out.
using QemScardHandle = std::intptr_t;

inline constexpr DWORD QEM_SCARD_SCOPE_USER = 0;
inline constexpr const char* QEM_SCARD_DEFAULT_READERS = "SCard$DefaultReaders";

class CqemWinscard final {
 public:
  // The library to bind: pcsc-lite's by default; tests name stand-ins. The kernel's binding and
  // the CCID module's require SCardIsValidContext; the plain PC/SC module's does not look for it.
  explicit CqemWinscard(const char* library = "libpcsclite.so.1", bool needsIsValidContext = true);
  // Unload.
  ~CqemWinscard();
  CqemWinscard(const CqemWinscard&) = delete;
  CqemWinscard& operator=(const CqemWinscard&) = delete;

  // 0x21000001 when the library is (already) bound; 0xE100FFFF when it cannot be loaded or a
  // required entry point is missing: the library is freed again, the next call tries anew.
  DWORD Load() noexcept;
  // Frees the library: 0x21000001, or 0xE100FFFF when freeing failed.
  DWORD Unload() noexcept;
  bool IsLoaded() const noexcept;
  // Whether the optional SCardCancelTransaction was found.
  bool HasCancelTransaction() const noexcept;

  // The PC/SC result of the call (pcsc-lite's codes, 0 for success), or 0xE100FFFF when the
  // library is not usable or the call threw.
  DWORD EstablishContext(DWORD scope, QemScardContext* context) noexcept;
  // A multi-string of reader names into buffer; *length is the capacity in, the size out.
  DWORD ListReaders(QemScardContext context, const char* groups, char* buffer,
                    DWORD* length) noexcept;
  DWORD ReleaseContext(QemScardContext context) noexcept;
  // SCardIsValidContext: 0 while the context is usable; 0xE100FFFF when the binding was made
  // without it.
  DWORD IsValidContext(QemScardContext context) noexcept;

  // Card access; handles, protocols and lengths as pcsc-lite gives them, narrowed to DWORD.
  DWORD Connect(QemScardContext context, const char* reader, DWORD shareMode,
                DWORD preferredProtocols, QemScardHandle* card, DWORD* activeProtocol) noexcept;
  DWORD Disconnect(QemScardHandle card, DWORD disposition) noexcept;
  DWORD BeginTransaction(QemScardHandle card) noexcept;
  DWORD EndTransaction(QemScardHandle card, DWORD disposition) noexcept;
  // protocol 1 sends with the T=0 record, any other with the T=1 one; *received is the capacity
  // in, the answer's length out.
  DWORD Transmit(QemScardHandle card, DWORD protocol, const BYTE* command, DWORD length,
                 BYTE* answer, DWORD* received) noexcept;
  // A control code in the Windows form (FILE_DEVICE_SMARTCARD, function n: 0x00310000 | n << 2)
  // goes as pcsc-lite's SCARD_CTL_CODE(n); any other code, such as one a reader reported, passes
  // unchanged.
  DWORD Control(QemScardHandle card, DWORD code, const BYTE* in, DWORD inLength, BYTE* out,
                DWORD outLength, DWORD* returned) noexcept;
  DWORD GetAttrib(QemScardHandle card, DWORD id, BYTE* buffer, DWORD* length) noexcept;
  // SCardStatus into the given buffers (the values are not returned).
  DWORD Status(QemScardHandle card) noexcept;
  // SCardGetStatusChange for one reader: current state in, the event state and the ATR (up to
  // 36 bytes) out.
  DWORD GetStatusChange(QemScardContext context, DWORD timeout, const char* reader,
                        DWORD currentState, DWORD* eventState, BYTE* atr,
                        DWORD* atrLength) noexcept;

 private:
  struct Bound;
  std::unique_ptr<Bound> m_bound;
};

// The kernel process's binding.
CqemWinscard& CqemKernelWinscard();
