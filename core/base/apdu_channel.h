// CqemApduChannel: sends card commands through the kernel's host interface for one token.
#pragma once

#include "core/base/byte_string.h"
#include "core/base/host_interface.h"

// Data items of the token interface and the flag the channel passes with them.
inline constexpr DWORD QEM_DATA_APDU_COMMAND = 0x4201u;
inline constexpr DWORD QEM_DATA_APDU_RESPONSE = 0x4204u;
inline constexpr DWORD QEM_DATA_TOKEN_FLAG = 0x40000000u;

class CqemApduChannel {
 public:
  // host is not owned; it outlives the channel (the kernel keeps it).
  CqemApduChannel(CqemHostInterface* host, DWORD tokenHandle) noexcept
      : m_pHost(host), m_dwToken(tokenHandle) {}

  // Sends one command (base64 text to data item 0x4201) and returns the call's result. A
  // non-negative result is the status word (sw1 = high byte, sw2 = low byte); the response
  // data is then read from data item 0x4204 and decoded into response. A failed call leaves
  // response empty and the status bytes as they were. 0xE100FFF1 without host, token or
  // connection (nothing is sent), 0xE100FFF9 for a null command with a length.
  LONG Transmit(const BYTE* command, DWORD length, CqemString& response, BYTE* sw1, BYTE* sw2);

 private:
  CqemHostInterface* m_pHost;
  DWORD m_dwToken;
};
