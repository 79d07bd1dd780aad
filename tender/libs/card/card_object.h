// CardObject: how to select and read files on one card operating system (TCOS, STARCOS, MICADO,
// CardOS, SECCOS), and which profile id the card's files give.
#pragma once

#include <cstdint>

#include "tender/libs/card/apdu_command.h"
#include "tender/libs/card/byte_buffer.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo::card {

class Terminal;
class CardProfile;

class CardObject : public RefCounted {
 public:
  explicit CardObject(Terminal* terminal) : m_terminal(terminal) {}

  virtual std::uint32_t selectMF() = 0;
  virtual std::uint32_t selectGDO() = 0;
  virtual std::uint32_t selectApplication() = 0;
  virtual std::uint32_t selectCertificate1() { return 0xFFFF; }
  virtual std::uint32_t selectCertificate2() { return 0xFFFF; }
  // Reads the selected transparent file (READ BINARY in pieces of 250 bytes) into buffer.
  virtual std::uint32_t readBinary(ByteBuffer& buffer) = 0;
  virtual std::uint32_t readRecords(ByteBuffer& buffer, std::int32_t mode) = 0;
  virtual std::uint8_t identifyProfile() = 0;

  Terminal* terminal() const { return m_terminal; }
  // One card command (destination card) through the terminal.
  std::uint32_t send(std::initializer_list<std::uint8_t> bytes);
  std::uint32_t send(const ApduCommand& command);

 protected:
  // The shared READ BINARY loop: endWord ends the read with 0 (its data appended), 6286 repeats,
  // any other answer but 9000 ends with it. alsoEnd is a second end word (0: none).
  std::uint32_t readBinaryUntil(ByteBuffer& buffer, std::uint32_t endWord, std::uint32_t alsoEnd,
                                bool getResponseOn61);

  Terminal* m_terminal;
};

class TcosCard final : public CardObject {
 public:
  using CardObject::CardObject;
  std::uint32_t selectMF() override;
  std::uint32_t selectGDO() override;
  std::uint32_t selectApplication() override;
  std::uint32_t selectCertificate1() override;
  std::uint32_t selectCertificate2() override;
  std::uint32_t readBinary(ByteBuffer& buffer) override;
  std::uint32_t readRecords(ByteBuffer& buffer, std::int32_t mode) override;
  std::uint8_t identifyProfile() override;
};

class StarcosCard final : public CardObject {
 public:
  using CardObject::CardObject;
  std::uint32_t selectMF() override;
  std::uint32_t selectGDO() override;
  std::uint32_t selectApplication() override;
  std::uint32_t selectCertificate1() override;
  std::uint32_t selectCertificate2() override;
  std::uint32_t readBinary(ByteBuffer& buffer) override;
  std::uint32_t readRecords(ByteBuffer& buffer, std::int32_t mode) override;
  std::uint8_t identifyProfile() override;
};

class MicadoCard final : public CardObject {
 public:
  using CardObject::CardObject;
  std::uint32_t selectMF() override;
  std::uint32_t selectGDO() override;
  std::uint32_t selectApplication() override;
  std::uint32_t selectCertificate1() override;
  std::uint32_t selectCertificate2() override;
  std::uint32_t readBinary(ByteBuffer& buffer) override;
  std::uint32_t readRecords(ByteBuffer& buffer, std::int32_t mode) override;
  std::uint8_t identifyProfile() override;
};

class CardOsCard final : public CardObject {
 public:
  using CardObject::CardObject;
  std::uint32_t selectMF() override;
  std::uint32_t selectGDO() override;
  std::uint32_t selectApplication() override;
  std::uint32_t readBinary(ByteBuffer& buffer) override;
  std::uint32_t readRecords(ByteBuffer& buffer, std::int32_t mode) override;
  std::uint8_t identifyProfile() override;
  std::uint32_t selectTokenInformation();
  std::uint32_t selectFE15();
  // The CardOS family profile named by the token information's label, or null.
  CardProfile* createProfile(Terminal* terminal);
};

class SeccosCard final : public CardObject {
 public:
  using CardObject::CardObject;
  std::uint32_t selectMF() override;
  std::uint32_t selectGDO() override;
  std::uint32_t selectApplication() override;
  std::uint32_t selectCertificate1() override;
  std::uint32_t selectCertificate2() override;
  std::uint32_t readBinary(ByteBuffer& buffer) override;
  std::uint32_t readRecords(ByteBuffer& buffer, std::int32_t mode) override;
  std::uint8_t identifyProfile() override;
};

}  // namespace pelmo::card
