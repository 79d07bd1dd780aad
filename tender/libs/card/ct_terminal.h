// CtTerminal: one card slot of a reader driven through its maker's CT-API driver (CT-BCS reader
// commands and card commands through CT_data), and the maker-specific variants.
#pragma once

#include <cstdint>
#include <vector>

#include "tender/libs/card/ct_api_driver.h"
#include "tender/libs/card/terminal.h"

namespace pelmo::card {

class CtTerminal : public Terminal {
 public:
  CtTerminal(TerminalMgr* manager, CtApiDriver* driver, std::vector<std::uint8_t> ports);
  ~CtTerminal() override;

  bool open() override;
  bool resetTerminal() override;
  bool getInfo(TerminalInfo& info) override;
  bool ejectCard() override;
  bool requestCard(std::uint8_t timeout) override;
  bool isCardPresent() override;
  bool resetCard() override;
  bool close() override;
  bool unusedQuery() override { return false; }
  std::uint32_t transmit(const ApduCommand& command) override;
  std::uint32_t transmitTo(std::uint8_t destination, std::uint16_t length,
                           const std::uint8_t* bytes) override;
  std::uint32_t identifyCard() override;
  bool hasPinPad() override { return m_pinPad != 0; }
  bool isOpen() override { return m_open == 1; }
  std::uint32_t getTerminalNumber() override { return m_terminalNumber; }
  std::string getName() override { return m_driver ? m_driver->maker() : std::string(); }
  std::uint32_t getResponse(ByteBuffer& buffer, int mode) override;
  std::uint32_t copyResponse(std::uint8_t* target, std::uint16_t capacity,
                             std::uint16_t* outLength) override;

  void setPinPad(bool pinPad) { m_pinPad = pinPad ? 1 : 0; }
  CtApiDriver* driver() const { return m_driver; }
  // The last response's status word (0 for fewer than two bytes).
  std::uint32_t statusWord() const;
  const std::uint8_t* response() const { return m_response; }
  std::uint16_t responseLength() const { return m_responseLength; }

  // One process-wide counter: 1, 2, 3 ... (wraps after 65535).
  static std::uint16_t nextTerminalNumber();

 protected:
  // The CT_data exchange into this terminal's response buffer.
  std::uint32_t exchange(std::uint8_t destination, std::size_t length, const std::uint8_t* bytes);
  // Base transmit, then one GET RESPONSE for 61xx / 6Cxx.
  std::uint32_t transmitWithGetResponse(const ApduCommand& command);

  CtApiDriver* m_driver;
  std::vector<std::uint8_t> m_ports;
  std::uint16_t m_terminalNumber = 0;
  std::int32_t m_open = 0;
  std::uint8_t m_pinPad = 0;
  std::uint8_t m_response[512] = {};
  std::uint16_t m_responseLength = 0;
  std::uint8_t m_cardStatus = 0;
};

class OrgaTerminal final : public CtTerminal {
 public:
  OrgaTerminal(TerminalMgr* manager, CtApiDriver* driver);
  bool open() override;
  bool getInfo(TerminalInfo& info) override;
  bool isCardPresent() override;
  bool close() override;

 private:
  std::int32_t m_useCount = 0;
};

// The second card slot of an ORGA reader: its commands go through the first slot's connection.
class Mkt52Terminal final : public CtTerminal {
 public:
  Mkt52Terminal(TerminalMgr* manager, CtApiDriver* driver, OrgaTerminal* first);
  bool open() override;
  bool resetTerminal() override;
  bool getInfo(TerminalInfo& info) override;
  bool isCardPresent() override;
  bool resetCard() override;
  bool close() override;
  bool isOpen() override;
  std::uint32_t transmit(const ApduCommand& command) override;
  std::uint32_t transmitTo(std::uint8_t destination, std::uint16_t length,
                           const std::uint8_t* bytes) override;
  std::uint32_t identifyCard() override;

 private:
  std::uint32_t viaFirst(std::uint8_t destination, std::size_t length, const std::uint8_t* bytes);
  OrgaTerminal* m_first;
  std::uint32_t m_lastStatus = 0;
};

class ReinerTerminal final : public CtTerminal {
 public:
  ReinerTerminal(TerminalMgr* manager, CtApiDriver* driver);
  bool getInfo(TerminalInfo& info) override;
  std::uint32_t transmit(const ApduCommand& command) override;
  std::uint32_t identifyCard() override;
};

class TowitokoTerminal final : public CtTerminal {
 public:
  TowitokoTerminal(TerminalMgr* manager, CtApiDriver* driver);
  bool getInfo(TerminalInfo& info) override;
  std::uint32_t transmit(const ApduCommand& command) override;
};

class CherryTerminal final : public CtTerminal {
 public:
  CherryTerminal(TerminalMgr* manager, CtApiDriver* driver);
  bool open() override;
  bool getInfo(TerminalInfo& info) override;
  bool isCardPresent() override;
  bool resetCard() override;
};

class KobilTerminal final : public CtTerminal {
 public:
  KobilTerminal(TerminalMgr* manager, CtApiDriver* driver);
  bool open() override;
  bool getInfo(TerminalInfo& info) override;
  bool isCardPresent() override;
  bool resetCard() override;
};

class OmnikeyTerminal final : public CtTerminal {
 public:
  OmnikeyTerminal(TerminalMgr* manager, CtApiDriver* driver);
  bool getInfo(TerminalInfo& info) override;
  std::uint32_t transmit(const ApduCommand& command) override;
};

}  // namespace pelmo::card
