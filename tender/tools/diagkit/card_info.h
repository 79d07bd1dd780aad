// The card information that the card library's Pelmo_getTerminalInfo gives for the card in a
// reader (128 bytes: sixteen 32-bit little-endian integers and the model name), and the text
// of it that the support report shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace diagkit {

struct CardInfo {
  std::int32_t modelId = 0;
  std::int32_t pinCount = 0;
  std::array<std::int32_t, 5> pinTypes{};       // the first two: indexes of the signature and
                                                // decryption PIN's retry counters
  std::array<std::int32_t, 5> retryCounters{};  // -1 expired, -2 not active, -3 unknown
  std::int32_t signatureCertificates = 0;
  std::int32_t encryptionCertificates = 0;
  std::int32_t multipleUse = 0;     // 1 yes
  std::int32_t pinProtection = 0;   // 0 null PIN, 1 transport PIN, 2 none
  std::string modelName;

  static constexpr std::size_t kSize = 128;
  // From the record's bytes; the model name ends at its first zero or after 64 bytes.
  static CardInfo fromBytes(const std::uint8_t (&bytes)[kSize]);
};

// A retry counter as the PIN lines show it.
std::string retryText(std::int32_t counter);

// The card block of the report, every line ended by CR LF.
std::string cardText(const CardInfo& info);

}  // namespace diagkit
