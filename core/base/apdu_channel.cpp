// CqemApduChannel: base64 text out through one data item, the response back through another.
#include "core/base/apdu_channel.h"

// Encodes the command, sends it, splits the status word and fetches the answer, in that order. The
// response is freed before the command is read, so command must not point into it. A result of
// 0x9000 gives sw1 0x90 and sw2 0x00.
LONG CqemApduChannel::Transmit(const BYTE* command, DWORD length, CqemString& response, BYTE* sw1,
                               BYTE* sw2) {
  response.Free();
  if (!m_pHost || m_dwToken == 0 || !m_pHost->IsConnected())
    return static_cast<LONG>(QEM_E_NOT_INITIALIZED);
  if (!command && length) return static_cast<LONG>(QEM_E_NULL_POINTER);
  CqemString bytes, text;
  bytes.SetView(command, length);
  if (!CqemSucceeded(text.Base64Encode(bytes))) return static_cast<LONG>(QEM_E_MEMORY);

  const LONG result = m_pHost->SetData(QEM_DATA_APDU_COMMAND, m_dwToken, text, QEM_DATA_TOKEN_FLAG);
  if (result < 0) return result;
  if (sw1) *sw1 = static_cast<BYTE>(result >> 8);
  if (sw2) *sw2 = static_cast<BYTE>(result);
  CqemString answer;
  // When the answer can't be fetched, the status word is still returned and response stays empty.
  if (m_pHost->GetData(QEM_DATA_APDU_RESPONSE, m_dwToken, answer, QEM_DATA_TOKEN_FLAG) >= 0)
    (void)response.Base64Decode(answer);
  return result;
}
