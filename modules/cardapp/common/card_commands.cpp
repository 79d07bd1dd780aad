// The card applications' command helpers (card_commands.h).
#include "modules/cardapp/common/card_commands.h"

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"

// Sends single commands to the card and reshapes bytes read from it. A hex command is decoded and
// then takes the same way as a raw one, and the reply keeps transmit result, data and status bytes
// apart. Its three tests build on each other: sent, then 90xx, then exactly 9000. The other
// helpers work on bytes in memory and send nothing.
bool CqemApduReply::Sent() const noexcept { return !CqemIsErrorCode(static_cast<DWORD>(result)); }

bool CqemApduReply::Ok() const noexcept { return Sent() && sw1 == 0x90; }

bool CqemApduReply::Exact() const noexcept { return Ok() && sw2 == 0x00; }

namespace qem::cardapp {

CqemApduReply SendApdu(CqemCardChannel& channel, std::string_view bytes) {
  CqemApduReply reply;
  BYTE response[1026];
  DWORD size = sizeof response;
  reply.result = channel.Transmit(reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()), response, &size, &reply.sw1,
                                  &reply.sw2);
  // The status word is cut from the end: an answer of 10 bytes leaves 8 of data, one of 2 leaves
  // none.
  if (!CqemIsErrorCode(reply.result) && size >= 2)
    reply.data.assign(reinterpret_cast<const char*>(response), size - 2);
  return reply;
}

CqemApduReply SendHexApdu(CqemCardChannel& channel, std::string_view hex) {
  BYTE apdu[300];
  DWORD length = 0;
  // Text the decoder refuses gives the default reply, result -1 with both status bytes 0.
  if (!qemCardHexDecode(hex, apdu, sizeof apdu, &length)) return {};
  return SendApdu(channel, std::string_view(reinterpret_cast<const char*>(apdu), length));
}

std::string FileIdHex(WORD fid) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(fid >> shift) & 0xF]);
  return out;
}

std::string Base64Text(std::string_view bytes) {
  CqemString data, text;
  if (data.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) != 1 ||
      text.Base64Encode(data, nullptr, 0) != 1)
    return {};
  return std::string(text.GetText(), text.GetLength());
}

std::string FirstDerElement(std::string_view bytes) {
  if (bytes.size() < 2) return std::string(bytes);
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t header = 2, length = at(1);
  if (length & 0x80) {
    const std::size_t count = length & 0x7F;
    // A count of 0 is the indefinite form, which gives no length to cut by; three length bytes at
    // most keep the sum below from overflowing.
    if (count == 0 || count > 3 || bytes.size() < 2 + count) return std::string(bytes);
    length = 0;
    // 30 82 01 0A has count 2 and length 0x010A = 266; with the header of 4, 270 bytes are kept.
    for (std::size_t i = 0; i < count; ++i) length = length << 8 | at(2 + i);
    header += count;
  }
  if (header + length > bytes.size()) return std::string(bytes);
  return std::string(bytes.substr(0, header + length));
}

bool DecodesAsCertificate(std::string_view bytes, CqemCertificate& certificate) {
  if (bytes.empty() ||
      certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())) != 1)
    return false;
  return CqemSucceeded(certificate.Decode());
}

}  // namespace qem::cardapp
