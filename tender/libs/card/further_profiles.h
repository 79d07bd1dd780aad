// The Telesec PKS profile and the CardOS profile family (one class; its members differ only by
// the rows of their table, chosen by the card's token label).
#pragma once

#include "tender/libs/card/card_profile.h"

namespace pelmo::card {

class TelesecPksProfile final : public CardProfile {
 public:
  TelesecPksProfile(Terminal* terminal, CardObject* card);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;
  std::uint32_t activateCard(const char* transportPin, const char* newPin,
                             std::int32_t pinType) override;
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
};

struct CardOsMember {
  const char* modelName;
  bool hashInCommand;       // sign the last 20 bytes (SHA-1) rather than the whole input
  bool swisscomFirst;       // first certificate in DF DFFF / EF C000
  std::uint16_t secondCertificate;  // EF after the key path
  std::uint8_t secondPinDf;         // 4Bxx after the second key path
  std::uint8_t decipherKey;
};

class CardOsProfile final : public CardProfile {
 public:
  CardOsProfile(Terminal* terminal, CardObject* card, const CardOsMember& member);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;
  std::uint32_t activateCard(const char* transportPin, const char* newPin,
                             std::int32_t pinType) override;
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t getCardInfo(std::uint8_t* destination) override;

  std::uint32_t selectKeyPath();
  std::uint32_t selectFirstCertificate();
  std::uint32_t selectSecondCertificate();
  std::uint32_t selectSecondKeyPath();
  std::uint32_t selectSecondPinPath();
  std::uint8_t decipherKeyReference() const { return m_member.decipherKey; }

 private:
  CardOsMember m_member;
};

// The member whose label the token information holds first in the table's order; null for none.
const CardOsMember* findCardOsMember(const std::string& tokenInformation);

}  // namespace pelmo::card
