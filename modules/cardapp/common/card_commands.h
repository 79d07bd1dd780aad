// Small helpers of the card applications that send their own commands: one APDU (bytes or hex
// text) through the card channel with its answer, a file id as hex text, Base64 of bytes and a
// certificate test of file bytes.
#pragma once

#include <string>
#include <string_view>

#include "core/cert/certificate.h"
#include "modules/cardos/card_channel.h"
#include "platform/os/types.h"

struct CqemApduReply {
  LONG result = -1;
  std::string data;  // without the status word
  BYTE sw1 = 0, sw2 = 0;
  // Transmit answered (the count of response bytes), not an error code: the command was sent.
  bool Sent() const noexcept;
  // A completed exchange with SW1 0x90 (SW2 not tested).
  bool Ok() const noexcept;
  // A completed exchange with 9000 exactly.
  bool Exact() const noexcept;
};

namespace qem::cardapp {

// One APDU, responses up to 1024 data bytes; text that is not hex sends nothing.
CqemApduReply SendApdu(CqemCardChannel& channel, std::string_view bytes);
CqemApduReply SendHexApdu(CqemCardChannel& channel, std::string_view hex);
// Four upper-case hex digits.
std::string FileIdHex(WORD fid);
// Base64 without line breaks; empty when it cannot be made.
std::string Base64Text(std::string_view bytes);
// The first DER element of the bytes (a card file padded after its certificate); the bytes as
// they are when no whole element heads them.
std::string FirstDerElement(std::string_view bytes);
// Whether the bytes decode as a certificate (attribute certificates too); the certificate
// keeps them.
bool DecodesAsCertificate(std::string_view bytes, CqemCertificate& certificate);

}  // namespace qem::cardapp
