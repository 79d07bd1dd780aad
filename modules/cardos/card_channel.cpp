// The card channel: Base64 commands through the host's token interface, APDU lists, ATR table.
#include "modules/cardos/card_channel.h"

#include <cstring>
#include <string>

#include "core/base/byte_string.h"
#include "core/config/module.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"

namespace {

constexpr DWORD kListResponseCapacity = 256;
constexpr DWORD kLongestApdu = 1026;

// The token handle as the data-id argument of the token interface.
BSTR AsciiBstr(const CqemString& text) {
  const std::u16string wide(text.GetText(), text.GetText() + text.GetLength());
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

LONG qemMatchAtr(const BYTE* atr, DWORD length, const CqemAtrEntry* table, std::size_t count) {
  if (!atr || length == 0) return -2;
  for (std::size_t i = 0; i < count; ++i) {
    const CqemAtrEntry& entry = table[i];
    if (entry.length != length) continue;
    bool equal = true;
    for (DWORD k = 0; k < length && equal; ++k) {
      const BYTE mask = entry.mask ? entry.mask[k] : 0xFF;
      equal = (atr[k] & mask) == (entry.atr[k] & mask);
    }
    if (equal) return static_cast<LONG>(i + 1);
  }
  return -1;
}

bool qemCardHexDecode(std::string_view text, BYTE* out, DWORD capacity, DWORD* length) {
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > capacity) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out[i / 2] = static_cast<BYTE>(high * 16 + low);
  }
  *length = static_cast<DWORD>(text.size() / 2);
  return true;
}

LONG CqemCardChannel::Transmit(const BYTE* command, DWORD length, BYTE* response,
                               DWORD* responseLength, BYTE* sw1, BYTE* sw2) {
  return Send(QEMJOB_JOB_SC_TRANSMIT_APDU, command, length, response, responseLength, sw1, sw2);
}

LONG CqemCardChannel::ReaderTransmit(const BYTE* command, DWORD length, BYTE* response,
                                     DWORD* responseLength, BYTE* sw1, BYTE* sw2) {
  return Send(QEMJOB_JOB_SCT_TRANSMIT_CMD, command, length, response, responseLength, sw1, sw2);
}

LONG CqemCardChannel::Send(DWORD commandId, const BYTE* bytes, DWORD length, BYTE* response,
                           DWORD* responseLength, BYTE* sw1, BYTE* sw2) {
  if (!m_pTokenInterface || m_dwToken == 0 || !bytes || !responseLength)
    return static_cast<LONG>(QEM_E_INVALID_PARAMETER);
  CqemString raw, text;
  if (raw.SetBytes(bytes, length) != 1 || text.Base64Encode(raw) != 1)
    return static_cast<LONG>(QEM_E_MEMORY);
  if (!m_pTokenInterface->m_bLoaded) return static_cast<LONG>(QEM_E_NOT_SUPPORTED);

  const DWORD capacity = *responseLength;
  *responseLength = 0;
  VARIANT apdu;
  VariantInit(&apdu);
  apdu.vt = VT_BSTR;
  apdu.bstrVal = AsciiBstr(text);
  if (!apdu.bstrVal) return static_cast<LONG>(QEM_E_MEMORY);
  LONG status = 0;
  const LONG sent = static_cast<LONG>(m_pTokenInterface->SetData(
      static_cast<LONG>(commandId), platform::NumberVariant(m_dwToken), apdu, kQemHostCallFlag, &status));
  VariantClear(&apdu);
  if (sent < 0) return sent;
  // Out status 0 is the kernel's "not carried"; a negative one is its refusal. Neither is a
  // status word the card gave.
  if (!CqemSucceeded(status) || status > 0xFFFF)
    return static_cast<LONG>(CqemIsErrorCode(status) ? static_cast<DWORD>(status) : QEM_E_EXCEPTION);
  if (sw1) *sw1 = static_cast<BYTE>(status >> 8);
  if (sw2) *sw2 = static_cast<BYTE>(status);

  VARIANT answer;
  VariantInit(&answer);
  LONG answerStatus = 0;
  static_cast<void>(m_pTokenInterface->GetData(static_cast<LONG>(QEMJOB_JOB_SC_GETRESPONSE),
                                               platform::NumberVariant(m_dwToken),
                                               kQemHostCallFlag, &answer, &answerStatus));
  std::string ascii;
  const bool isText = answer.vt == VT_BSTR;
  if (isText && answer.bstrVal) {
    const UINT n = SysStringLen(answer.bstrVal);
    ascii.resize(n);
    for (UINT i = 0; i < n; ++i) ascii[i] = static_cast<char>(answer.bstrVal[i]);
  }
  VariantClear(&answer);
  if (answerStatus < 0) return answerStatus;
  if (answerStatus == 0) return sent;
  if (!isText) return static_cast<LONG>(QEM_E_EXCEPTION);
  CqemString encoded, decoded;
  const DWORD n = static_cast<DWORD>(ascii.size());
  if (encoded.SetBytes(ascii.data(), n) != 1 || decoded.Base64Decode(encoded) != 1)
    return static_cast<LONG>(QEM_E_MEMORY);
  // A response the caller cannot hold is a failed transmit, never a short or empty answer.
  if (decoded.GetLength() > capacity) return static_cast<LONG>(QEM_E_EXCEPTION);
  if (response && decoded.GetLength()) std::memcpy(response, decoded.GetData(), decoded.GetLength());
  *responseLength = decoded.GetLength();
  return sent;
}

LONG CqemCardChannel::TransmitList(std::string_view list) {
  LONG result = static_cast<LONG>(QEM_S_OK);
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find(',', pos);
    if (end == std::string_view::npos) end = list.find(';', pos);
    const std::string_view item =
        list.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? list.size() : end + 1;
    BYTE apdu[kLongestApdu];
    DWORD length = 0;
    if (!qemCardHexDecode(item, apdu, sizeof apdu, &length))
      return static_cast<LONG>(QEM_E_INVALID_PARAMETER);
    BYTE response[kListResponseCapacity];
    DWORD responseLength = sizeof response;
    BYTE sw1 = 0, sw2 = 0;
    const LONG sent = Transmit(apdu, length, response, &responseLength, &sw1, &sw2);
    if (sent < 0 || sw1 != 0x90) return sent;
  }
  return result;
}
