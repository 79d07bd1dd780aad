#include "platform/contract/card_commands.h"
#include "tender/libs/card/further_profiles.h"

#include <cstring>
#include <string>

#include "tender/libs/card/card_object.h"
#include "tender/libs/card/card_result.h"
#include "tender/libs/card/mass_engine.h"
#include "tender/libs/card/terminal.h"

namespace pelmo::card {

namespace {

std::uint32_t withPad(std::uint32_t sw) {
  return sw == kNoPinPad ? sw : CardProfile::pinResult(sw);
}

struct LabelledMember {
  const char* label;
  CardOsMember member;
};

const LabelledMember kMembers[] = {
    {"Morvane card 3c 2.0", {"Siemens HiPath SIcurity 2048 CardOS", true, false, 0x4302, 0x02, 0x85}},
    {"Morvane card 2.0 2c", {"Morvane 2048 2-key", true, false, 0x4301, 0x01, 0x01}},
    {"Morvane card 2.4 2c", {"Morvane 2.4 (32k) 2-key", false, false, 0x4301, 0x01, 0x01}},
    {"Morvane card 2.4 2 c", {"Morvane 2.4 (64k) 2-key", false, false, 0x4301, 0x01, 0x01}},
    {"Morvane card 2.0 3cc", {"Morvane 2048 3-key", true, false, 0x4302, 0x02, 0x85}},
    {"Swisscom TrustCert", {"swisscom 3-key", true, true, 0x4303, 0x03, 0x03}},
    {"Morvane card 2.2 2ca", {"Morvane 2048 2-key SHA2", false, false, 0x4301, 0x01, 0x01}},
};

}  // namespace

const CardOsMember* findCardOsMember(const std::string& tokenInformation) {
  for (const LabelledMember& entry : kMembers)
    if (tokenInformation.find(entry.label) != std::string::npos) return &entry.member;
  return nullptr;
}

// ---- Telesec PKS

TelesecPksProfile::TelesecPksProfile(Terminal* terminal, CardObject* card)
    : CardProfile(terminal, card) {
  setInfo(0x80, "Telesec PKS", {2}, 1, 1, 1, 0);
  m_massSign = std::make_unique<MassEngine>(MassEngine::Kind::Sign);
  m_massDecrypt = std::make_unique<MassEngine>(MassEngine::Kind::Decrypt);
}

std::uint32_t TelesecPksProfile::verifyPin(const char* pin, std::int32_t) {
  const std::uint32_t selected = m_card->selectApplication();
  if (!isOk(selected)) return selected;
  if (send({0x00, 0x20, 0x00, 0x81}) == 0x6985) return kPinNotUsable;
  if (!pin) return withPad(pinPadVerify(0x01, 0x81));
  return pinResult(verifyCommand(0x81, pin, false));
}

std::uint32_t TelesecPksProfile::changePin(const char* oldPin, const char* newPin, std::int32_t) {
  const std::uint32_t selected = m_card->selectApplication();
  if (!isOk(selected)) return selected;
  if (send({0x00, 0x20, 0x00, 0x81}) == 0x6985) return kPinNotUsable;
  if (!oldPin && !newPin) return withPad(pinPadModify(0x01, 0x81));
  return pinResult(changeCommand(0x81, oldPin, newPin, false));
}

std::int32_t TelesecPksProfile::readFBZ(std::int32_t) {
  const std::uint32_t selected = m_card->selectApplication();
  if (!isOk(selected)) return static_cast<std::int32_t>(selected);
  return retryFromVerify(send({0x00, 0x20, 0x00, 0x81}), true);
}

std::uint32_t TelesecPksProfile::signData(const char* pin, std::int32_t pinType,
                                          ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  return signWholeInput(buffer);
}

std::uint32_t TelesecPksProfile::decryptData(const char* pin, std::int32_t pinType,
                                             ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  send({0x00, 0x22, 0xC1, 0xB8, 0x06, 0x80, 0x01, 0x10, 0x84, 0x01, 0x81});
  return decipher(buffer, {0x00, 0x2A, 0x80, 0x84}, false, -1);
}

std::uint32_t TelesecPksProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  if (type == 0) return readAfter(m_card->selectCertificate1(), buffer);
  if (type == 4)
    return readAfter(inOrder([&] { return m_card->selectApplication(); },
                             [&] { return m_card->selectCertificate2(); }),
                     buffer);
  return kUnknownCertificateType;
}

std::uint32_t TelesecPksProfile::activateCard(const char*, const char* newPin,
                                              std::int32_t pinType) {
  if (pinType == 0 || pinType == 1) return kUnknownPinType;
  if (!newPin) return kNullArgument;
  const std::size_t length = pinLength(newPin);
  if (length < 6 || length > 8) return kPinLength;
  const std::uint32_t selected = m_card->selectApplication();
  if (!isOk(selected)) return selected;
  if (send({0x00, 0x20, 0x00, 0x81}) != 0x6985) return kPinRefused;
  ApduCommand change(ApduCommand::kCard, {0x00, 0x24, 0x00, 0x81});
  change.append(static_cast<std::uint8_t>(length + 6));
  for (int i = 0; i < 6; ++i) change.append(0x00);
  change.append(reinterpret_cast<const std::uint8_t*>(newPin), length);
  const std::uint32_t sw = send(change);
  return isOk(sw) ? 0 : sw;
}

// ---- CardOS

CardOsProfile::CardOsProfile(Terminal* terminal, CardObject* card, const CardOsMember& member)
    : CardProfile(terminal, card), m_member(member) {
  setInfo(4, member.modelName, {0, 1}, 1, 1, 0, 1);
}

std::uint32_t CardOsProfile::selectKeyPath() {
  return inOrder([&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}); },
                 [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x15}); },
                 [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x43, 0x04}); });
}

std::uint32_t CardOsProfile::selectSecondKeyPath() {
  return inOrder([&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}); },
                 [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x15}); },
                 [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x72}); });
}

std::uint32_t CardOsProfile::selectFirstCertificate() {
  if (m_member.swisscomFirst)
    return inOrder([&] { return m_card->selectMF(); },
                   [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0xDF, 0xFF}); },
                   [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC0, 0x00}); });
  return inOrder([&] { return selectKeyPath(); },
                 [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x43, 0xF1}); });
}

std::uint32_t CardOsProfile::selectSecondCertificate() {
  const std::uint16_t fid = m_member.secondCertificate;
  return inOrder([&] { return selectKeyPath(); },
                 [&] {
                   return send({0x00, 0xA4, 0x02, 0x0C, 0x02, static_cast<std::uint8_t>(fid >> 8),
                                static_cast<std::uint8_t>(fid)});
                 });
}

std::uint32_t CardOsProfile::selectSecondPinPath() {
  return inOrder([&] { return selectSecondKeyPath(); },
                 [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x4B, m_member.secondPinDf}); });
}

std::uint32_t CardOsProfile::verifyPin(const char* pin, std::int32_t pinType) {
  std::uint32_t sw = m_card->selectMF();
  if (!isOk(sw)) return sw;
  const std::uint8_t p2 = pinType == 0 ? 0x81 : 0x01;
  if (pin) {
    const std::size_t length = pinLength(pin);
    if (length < 6 || length > 8) return kPinLength;
  } else if (!m_terminal->hasPinPad()) {
    return kNoPinPad;
  }
  sw = pinType == 0 ? m_card->selectApplication() : selectSecondPinPath();
  if (!isOk(sw)) return sw;
  return pin ? pinResult(verifyCommand(p2, pin, false)) : withPad(pinPadVerify(0x01, p2));
}

std::uint32_t CardOsProfile::changePin(const char* oldPin, const char* newPin,
                                       std::int32_t pinType) {
  const std::uint8_t p2 = pinType == 0 ? 0x81 : 0x01;
  if (!oldPin && !newPin) return withPad(pinPadModify(0x01, p2));
  return pinResult(changeCommand(p2, oldPin, newPin, false));
}

std::int32_t CardOsProfile::readFBZ(std::int32_t pinType) {
  if (pinType == 0) {
    static_cast<CardOsCard*>(m_card)->selectFE15();
    return -2;
  }
  if (pinType == 1) return -3;
  return pinType;
}

std::uint32_t CardOsProfile::getCardInfo(std::uint8_t* destination) {
  m_info.words[7] = 3;
  m_info.words[8] = 3;
  if (destination) std::memcpy(destination, &m_info, sizeof m_info);
  return 0;
}

std::uint32_t CardOsProfile::signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (!isOk(verified)) return verified;
  const std::uint32_t sw = send({0x00, 0x22, 0x41, 0xB6, 0x03, 0x83, 0x01, 0x02});
  if (!isOk(sw)) return sw;
  if (!m_member.hashInCommand) return signWholeInput(buffer);
  if (buffer.size() < 20) return kInputTooShort;
  const std::uint32_t signedSw = send(ApduCommand(
      ApduCommand::kCard, qem::card::PsoSign(buffer.bytes().data() + buffer.size() - 20, 20)));
  if (!isOk(signedSw)) return signedSw;
  takeResponse(buffer);
  return 0;
}

std::uint32_t CardOsProfile::decryptData(const char* pin, std::int32_t pinType,
                                         ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (!isOk(verified)) return verified;
  std::uint32_t sw =
      send({0x00, 0x22, 0x01, 0xB8, 0x03, 0x83, 0x01, decipherKeyReference()});
  if (!isOk(sw)) return sw;
  // Extended length: a 2048-bit cryptogram and its padding indicator do not fit one length byte.
  const std::size_t length = buffer.size() + 1;
  if (length > 0xFFFF) return kNullArgument;
  ApduCommand command(ApduCommand::kCard, {0x00, 0x2A, 0x80, 0x86, 0x00});
  command.append(static_cast<std::uint8_t>(length >> 8)).append(static_cast<std::uint8_t>(length));
  command.append(0x00).append(buffer.bytes()).append(0x01).append(0x00);
  sw = send(command);
  if (!isOk(sw)) return sw;
  takeResponse(buffer);
  return 0;
}

std::uint32_t CardOsProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  if (type == 0) return readAfter(selectFirstCertificate(), buffer);
  if (type == 4) return readAfter(selectSecondCertificate(), buffer);
  return kUnknownCertificateType;
}

std::uint32_t CardOsProfile::activateCard(const char* transportPin, const char* newPin,
                                          std::int32_t pinType) {
  const auto verifyTransport = [&](std::uint8_t p2) {
    return verifyCommand(p2, transportPin, false);
  };
  const auto setNew = [&](std::uint8_t p1, std::uint8_t p2) {
    const std::size_t length = pinLength(newPin);
    ApduCommand change(ApduCommand::kCard, {0x00, 0x24, p1, p2});
    change.append(static_cast<std::uint8_t>(length))
        .append(reinterpret_cast<const std::uint8_t*>(newPin ? newPin : ""), length);
    return send(change);
  };
  if (pinType == 0) {
    const std::uint32_t result =
        inOrder([&] { return m_card->selectMF(); }, [&] { return m_card->selectApplication(); },
                [&] { return verifyTransport(0xF1); }, [&] { return setNew(0x01, 0x81); });
    return isOk(result) ? 0 : result;
  }
  if (pinType == 1) {
    const std::uint32_t result =
        inOrder([&] { return m_card->selectMF(); }, [&] { return verifyTransport(0x70); },
                [&] { return setNew(0x00, 0x01); });
    return isOk(result) ? 0 : result;
  }
  return kUnknownPinType;
}

}  // namespace pelmo::card
