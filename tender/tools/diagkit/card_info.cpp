/*
 * Decodes a fixed binary record about a smart card and renders it as a German report for display.
 * fromBytes() reads sixteen 32-bit words and a name behind them into a CardInfo, and cardText()
 * formats that structure without access to the bytes. A PIN type serves as an index into the retry
 * counters, and negative counters carry special states that retryText() puts into words.
 */
#include "tender/tools/diagkit/card_info.h"

#include <cstdio>
#include <cstring>

namespace diagkit {

namespace {

// Directly behind the sixteen words of four bytes that fromBytes() reads, indexes 0 to 15.
constexpr std::size_t kNameOffset = 64;
constexpr std::size_t kNameLength = 64;
constexpr std::int32_t kExpired = -1;
constexpr std::int32_t kNotActive = -2;
constexpr std::int32_t kUnknown = -3;

// Puts the lowest byte first whatever the host's byte order or the alignment of the data. Widening
// before the shift avoids overflowing a signed int; four bytes FF give -1.
std::int32_t wordAt(const std::uint8_t* bytes, std::size_t index) {
  const std::uint8_t* p = bytes + index * 4;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

// Negative values appear in their 32-bit pattern, so -1 becomes "ffffffff".
std::string hex(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return text;
}

// The retry text of the counter a PIN type names; a type outside 0 to 4 names none.
std::string retryOfPin(const CardInfo& info, std::int32_t pinType) {
  // The type comes from the record and is used as an index, so the range check must precede the
  // access. With type 2 and retryCounters[2] equal to 3, the result is "3".
  if (pinType < 0 || pinType >= static_cast<std::int32_t>(info.retryCounters.size()))
    return retryText(kUnknown);
  return retryText(info.retryCounters[static_cast<std::size_t>(pinType)]);
}

const char* protectionText(std::int32_t protection) {
  switch (protection) {
    case 0: return "NullPin-Verfahren";
    case 1: return "TransportPin-Verfahren";
    case 2: return "Kein Sicherungsverfahren";
    default: return "";
  }
}

}  // namespace

// Taking the array by reference makes its size part of the type, so a buffer of another length
// does not compile.
CardInfo CardInfo::fromBytes(const std::uint8_t (&bytes)[kSize]) {
  CardInfo info;
  info.modelId = wordAt(bytes, 0);
  info.pinCount = wordAt(bytes, 1);
  // The five types occupy words 2 to 6 and the five counters words 7 to 11.
  for (std::size_t i = 0; i < 5; ++i) info.pinTypes[i] = wordAt(bytes, 2 + i);
  for (std::size_t i = 0; i < 5; ++i) info.retryCounters[i] = wordAt(bytes, 7 + i);
  info.signatureCertificates = wordAt(bytes, 12);
  info.encryptionCertificates = wordAt(bytes, 13);
  info.multipleUse = wordAt(bytes, 14);
  info.pinProtection = wordAt(bytes, 15);
  const char* name = reinterpret_cast<const char*>(bytes + kNameOffset);
  // The name may fill its whole field without a terminating zero; strnlen then stops at 64.
  info.modelName.assign(name, strnlen(name, kNameLength));
  return info;
}

std::string retryText(std::int32_t counter) {
  if (counter == kUnknown) return "unbekannt";
  if (counter == kNotActive) return "nicht aktiv";
  if (counter == kExpired) return "abgelaufen";
  // Negative values other than the three above are printed as plain numbers.
  return std::to_string(counter);
}

std::string cardText(const CardInfo& info) {
  // The escapes are UTF-8 bytes. A hex escape runs on over following hex digits, so it matters
  // that the next letter is not one of a to f when the wording changes.
  std::string text = "Anzahl der m\xC3\xB6glichen falschen PIN-Eingaben:\r\n";
  // Any count other than 1, including 0, gives the two-line form with the first two types.
  if (info.pinCount == 1) {
    text += "Globale PIN : " + retryOfPin(info, info.pinTypes[0]) + "\r\n\r\n";
  } else {
    text += "Signatur-PIN         : " + retryOfPin(info, info.pinTypes[0]) + "\r\n";
    text += "Entschl\xC3\xBCsselungs-PIN : " + retryOfPin(info, info.pinTypes[1]) + "\r\n\r\n";
  }
  text += "1. Anzahl der Sig Zertifikate\t\t: " + std::to_string(info.signatureCertificates) + "\r\n";
  text += "2. Anzahl der EncDec Zertifikate\t: " + std::to_string(info.encryptionCertificates) + "\r\n";
  text += "3. Anzahl der Pin's             \t: " + std::to_string(info.pinCount) + "\r\n";
  text += "4. interne Model-Id             \t: 0x" + hex(info.modelId) + "\r\n";
  text += "5. Pin Types                    \t: ";
  for (std::int32_t type : info.pinTypes) text += hex(type) + "  ";
  text += "\r\n6. Retry Counter                \t: ";
  // All five counters are shown raw whatever the PIN count, so an expired one reads "ffffffff"
  // here and "abgelaufen" above.
  for (std::int32_t counter : info.retryCounters) text += hex(counter) + "  ";
  text += "\r\n7. Flag multiple Use            \t: ";
  text += info.multipleUse == 1 ? "JA" : "NEIN";
  text += "\r\n8. Flag Pin Protection          \t: ";
  // An unknown value yields an empty text, leaving only the label on this line.
  text += protectionText(info.pinProtection);
  text += "\r\n9. Model Name                   \t: " + info.modelName + "\r\n";
  return text;
}

}  // namespace diagkit
