// Attribute certificates built by hand for the tests: a holder, a role attribute, no signature check.
#pragma once

#include <string>

#include "testing/bytes.h"

namespace qem::testing {

// An attribute certificate (RFC 5755, without version) whose holder baseCertificateID is the
// issuer Name element and serial INTEGER element given, with the serial content own (which
// tells otherwise equal ones apart), a validity of 2024 to 2040 and the role "Prokurist".
inline std::string AttributeCertificate(const std::string& issuerName, const std::string& serial,
                                        const std::string& own) {
  const std::string alg =
      Tlv(0x30, Tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B") + std::string("\x05\x00", 2));
  const std::string holder = Tlv(0xA0, Tlv(0x30, Tlv(0xA4, issuerName)) + serial);
  const std::string aa =
      Tlv(0x30,
          Tlv(0xA4, Tlv(0x30, Tlv(0x31, Tlv(0x30, Tlv(0x06, "\x55\x04\x03") + Tlv(0x0C, "AA"))))));
  const std::string validity =
      Tlv(0x30, Tlv(0x18, "20240101000000Z") + Tlv(0x18, "20400101000000Z"));
  const std::string role = Tlv(0x30, Tlv(0x06, "\x55\x04\x48") + Tlv(0x31, Tlv(0x0C, "Prokurist")));
  const std::string info =
      Tlv(0x30, holder + aa + alg + Tlv(0x02, own) + validity + Tlv(0x30, role));
  return Tlv(0x30, info + alg + Tlv(0x03, std::string("\x00\x11", 2)));
}

}  // namespace qem::testing
