// The card profiles of the TCOS, STARCOS, MICADO and SECCOS cards the card manager knows.
#pragma once

#include "tender/libs/card/card_profile.h"

namespace pelmo::card {

class MorvaneMicadoProfile final : public CardProfile {
 public:
  MorvaneMicadoProfile(Terminal* terminal, CardObject* card);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;
  std::uint32_t activateCard(const char* transportPin, const char* newPin,
                             std::int32_t pinType) override;
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t reactivatePin(const char* pin, std::int32_t pinType) override;
  std::uint32_t internalAuthenticate(const char* pin, ByteBuffer& buffer) override;

 private:
  std::uint32_t selectApplication();
  bool isPinUsable(std::int32_t pinType);
  // The stored length of the PIN in its PKCS#15 authentication object; -1 when unreadable.
  int probePinFormat();
  void updatePinObject();
  bool m_activation = false;
};

class QuorelSeccosProfile final : public CardProfile {
 public:
  QuorelSeccosProfile(Terminal* terminal, CardObject* card);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;
  std::uint32_t activateCard(const char*, const char*, std::int32_t) override { return 0x30000008; }
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
};

class QuorelStarcosProfile final : public CardProfile {
 public:
  QuorelStarcosProfile(Terminal* terminal, CardObject* card);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;
  std::uint32_t activateCard(const char*, const char*, std::int32_t) override { return 0; }
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;

 private:
  std::uint32_t selection();
};

class E4KeyProfile : public CardProfile {
 public:
  E4KeyProfile(Terminal* terminal, CardObject* card);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;

 protected:
  std::uint8_t pinReference(std::int32_t pinType) const { return pinType == 0 ? 0x81 : 0x01; }
};

class DatevProfile final : public E4KeyProfile {
 public:
  DatevProfile(Terminal* terminal, CardObject* card);
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::uint32_t activateCard(const char*, const char*, std::int32_t) override { return 0x30000008; }
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;

 private:
  std::uint32_t selection();
};

class TcTrustCenterProfile final : public CardProfile {
 public:
  TcTrustCenterProfile(Terminal* terminal, CardObject* card);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;
  std::uint32_t activateCard(const char* transportPin, const char* newPin,
                             std::int32_t pinType) override;
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;

 private:
  std::uint32_t selection();
  bool isPinUsable();
  bool m_activation = false;
};

class SignTrustProfile final : public CardProfile {
 public:
  SignTrustProfile(Terminal* terminal, CardObject* card);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;
  std::uint32_t activateCard(const char*, const char*, std::int32_t) override { return 0x30000008; }
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;

 private:
  // 0x10000004 for a PIN type other than 0 and 1.
  std::uint32_t selection(std::int32_t pinType);
};

class NetKey2000Profile final : public CardProfile {
 public:
  NetKey2000Profile(Terminal* terminal, CardObject* card);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;
  std::uint32_t activateCard(const char* unused, const char* pin, std::int32_t pinType) override;
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t selectApplicationForMass() override { return selection(); }

 private:
  std::uint32_t selection();
};

class D4UreZedProfile final : public CardProfile {
 public:
  D4UreZedProfile(Terminal* terminal, CardObject* card);
  std::uint32_t verifyPin(const char* pin, std::int32_t pinType) override;
  std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType) override;
  std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type) override;
  std::int32_t readFBZ(std::int32_t pinType) override;
  std::uint32_t activateCard(const char* unused, const char* pin, std::int32_t pinType) override;
  std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) override;
  int version() const { return m_version; }

 private:
  void detectVersion();
  int m_version = 1;
};

}  // namespace pelmo::card
