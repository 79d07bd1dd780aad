// CqemCardChannel: card commands of one token through the host's token interface, and the ATR
// table check (qemMatchAtr) that every card module shares.
//
// Transmit sends the command as Base64 text to command 0x4201 with flag 0x40000000 and reads
// the response (data and status bytes) from 0x4204. Its result only says whether the command
// was sent; the status word comes in sw1/sw2. Results:
//   >= 0         sent; the n response bytes (status bytes last) are copied, *responseLength = n
//   0xE100FFFC   no token interface or token handle (nothing sent)
//   0xE100FFF0   token interface not loaded (nothing sent)
//   0xE100FFFF   the kernel could not carry the command (out status 0) or the response does
//                not fit the caller's buffer; *responseLength is then 0
//   other < 0    the token interface's own refusal
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/os/types.h"

class CqemModule;

// One ATR of a module's table: bytes and mask of equal length.
struct CqemAtrEntry {
  const BYTE* atr;
  const BYTE* mask;  // null: exact comparison
  DWORD length;
};

// 1-based index of the first entry of equal length whose masked bytes equal the ATR; -1 when
// none matches, -2 for an empty ATR.
LONG qemMatchAtr(const BYTE* atr, DWORD length, const CqemAtrEntry* table, std::size_t count);

class CqemCardChannel {
 public:
  // tokenInterface is the host's binder (not owned; may be null), token the card's handle.
  CqemCardChannel(CqemModule* tokenInterface, DWORD token) noexcept
      : m_pTokenInterface(tokenInterface), m_dwToken(token) {}

  // The host's token interface and the card's token handle the channel was made with.
  CqemModule* TokenInterface() const noexcept { return m_pTokenInterface; }
  DWORD Token() const noexcept { return m_dwToken; }

  LONG Transmit(const BYTE* command, DWORD length, BYTE* response, DWORD* responseLength,
                BYTE* sw1, BYTE* sw2);
  // The same for a reader command (0x4203: CT-BCS to a PIN pad).
  LONG ReaderTransmit(const BYTE* command, DWORD length, BYTE* response, DWORD* responseLength,
                      BYTE* sw1, BYTE* sw2);
  // Sends a list of hex APDUs separated by "," or ";" (the next "," is looked for before the
  // next ";"), 256 response bytes each. Stops at the first APDU that fails or whose SW1 is not
  // 0x90 and answers its result; an item that is not hex text is not sent and answers
  // 0xE100FFFC. 0x21000001 for a list that went through, or an empty one.
  LONG TransmitList(std::string_view list);

 private:
  LONG Send(DWORD command, const BYTE* bytes, DWORD length, BYTE* response,
            DWORD* responseLength, BYTE* sw1, BYTE* sw2);

  CqemModule* m_pTokenInterface;
  DWORD m_dwToken;
};

// Strict hex: pairs of digits, either case; false for an empty or odd text or a non-digit.
bool qemCardHexDecode(std::string_view text, BYTE* out, DWORD capacity, DWORD* length);
