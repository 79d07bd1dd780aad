// CqemCardPin: the PIN-operations object. Every kernel operation that needs a PIN of an inserted
// card (status, verification, change, unblocking, activation) or its key (signing, deciphering)
// goes through it; it is created empty on the caller's stack for one operation.
//
// The card is touched only inside its card session (CqemReaderMutex); a verified PIN keeps that
// session until its last permitted use is spent.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemWrapIqemJob;
class CqemCardEntry;
class CqemCardKeyEntry;
class CqemPinEntry;

class CqemCardPin {
 public:
  CqemCardPin() = default;
  ~CqemCardPin();  // wipes the PIN text
  CqemCardPin(const CqemCardPin&) = delete;
  CqemCardPin& operator=(const CqemCardPin&) = delete;

  // The state of one PIN as the card reports it: the card-OS module's raw answer, 0 when no
  // card-OS job ran, 0xE100F000 while the kernel stops. `extra` is the key entry for kind 1005,
  // `pin` the PIN entry for kinds 1006 to 1008. `job` may be null.
  DWORD CheckPin(CqemWrapIqemJob* job, CqemCardEntry* card, LONG kind, CqemCardKeyEntry* extra,
                 CqemPinEntry* pin, DWORD flags);
  // Obtains the PIN (dialog or PIN pad) and presents it: 0x21000001 verified, 0x21000002 the
  // user chose the PIN pad (kinds 1007/1008), 0xE100F000, 0xE100FFF5, 0xE100FFF6, 0xE100FFFF,
  // 0xE1401000, 0xE1401001. `inOutPin` is read for kinds 1006 to 1008 and filled with the PIN
  // used when it was null and verification succeeded. The PIN entry "CAN;" (an identity card's
  // card access number) is only asked for and kept in the card entry's store: 0x21000001 for six
  // characters, else 0xE100FFF5; nothing is sent to the card.
  DWORD VerifyPin(CqemWrapIqemJob* job, CqemCardEntry* card, LONG kind, CqemCardKeyEntry* extra,
                  CqemPinEntry** inOutPin, DWORD flags);
  DWORD ChangePin(CqemWrapIqemJob* job, CqemCardEntry* card, CqemPinEntry* pin);
  DWORD UnblockPin(CqemWrapIqemJob* job, CqemCardEntry* card, CqemPinEntry* pin);
  DWORD ActivatePin(CqemWrapIqemJob* job, CqemCardEntry* card, CqemPinEntry* pin);
  // Has the card's key sign `data` (as a rule a DER DigestInfo); `signature` is emptied first
  // and receives the raw signature bytes. Returns the result of the signing path.
  DWORD DoSignFile(CqemWrapIqemJob* job, CqemCardEntry* card, CqemCardKeyEntry* key,
                   const CqemString& data, CqemString& signature);
  // The deciphering twin of DoSignFile: `plain` receives the recovered bytes.
  DWORD DecipherData(CqemWrapIqemJob* job, CqemCardEntry* card, CqemCardKeyEntry* key,
                     const CqemString& data, CqemString& plain);

  // The PIN the user entered, where a routine hands it back ("*": entry on the PIN pad).
  CqemString m_strPinText;
  // Caller flags; the signing routine reads bit 0x08000000 (other-signature scope).
  DWORD m_dwFlags = 0;
};
