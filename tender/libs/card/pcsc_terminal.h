// The PC/SC side of the card library: the manager that lists the readers and the terminal
// objects for them (a plain class and the two PIN-pad readers whose PIN commands need a reader
// control call).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tender/libs/card/manager.h"
#include "tender/libs/card/terminal.h"
#include "tender/libs/card/winscard_api.h"

namespace pelmo::card {

class ProcessMgr;

class PCSCTerminalMgr final : public Manager {
 public:
  explicit PCSCTerminalMgr(ProcessMgr* owner);
  ~PCSCTerminalMgr() override;
  const char* name() const override { return "PCSCTerminalMgr"; }

  // Appends a fresh terminal for every reader of the list to the terminal manager; 0 always.
  std::uint32_t createTerminals();
  const std::vector<std::string>& readers() const { return m_readers; }

 private:
  void readReaderList();

  ProcessMgr* m_owner;
  WinSCardApi m_api;
  ScardContext m_context = 0;
  std::vector<std::string> m_readers;
};

class PcscTerminal : public Terminal {
 public:
  PcscTerminal(TerminalMgr* manager, std::string readerName);
  ~PcscTerminal() override;

  bool open() override;
  bool resetTerminal() override { return true; }
  bool getInfo(TerminalInfo& info) override;
  bool ejectCard() override;
  bool requestCard(std::uint8_t) override { return false; }
  bool isCardPresent() override { return resetCard(); }
  // Connects (a card handle held already is given back first, resetting the card, so no
  // earlier verification survives a new identification) and reads the ATR.
  bool resetCard() override;
  bool close() override;
  bool unusedQuery() override { return true; }
  std::uint32_t transmit(const ApduCommand& command) override;
  std::uint32_t transmitTo(std::uint8_t, std::uint16_t, const std::uint8_t*) override { return 0; }
  std::uint32_t identifyCard() override;
  bool hasPinPad() override { return m_pinPad != 0; }
  bool isOpen() override { return m_open == 1; }
  std::uint32_t getTerminalNumber() override { return 0; }
  std::string getName() override { return m_reader; }
  std::uint32_t getResponse(ByteBuffer& buffer, int mode) override;
  std::uint32_t copyResponse(std::uint8_t* target, std::uint16_t capacity,
                             std::uint16_t* outLength) override;

  void setPinPad(bool pinPad) { m_pinPad = pinPad ? 1 : 0; }
  std::uint32_t lastResult() const { return m_lastResult; }

 protected:
  std::uint32_t plainTransmit(const std::uint8_t* command, std::size_t length);
  // The reader control call with the command; a service error as is, else the reply's status word.
  std::uint32_t controlTransmit(std::uint32_t code, const std::uint8_t* command, std::size_t length);
  std::uint32_t responseStatus() const;

  std::string m_reader;
  WinSCardApi m_api;
  ScardContext m_context = 0;
  std::int32_t m_pinPad = 0;
  std::int32_t m_open = 0;
  ScardHandle m_card = 0;
  std::uint32_t m_protocol = 2;
  std::uint32_t m_lastResult = 0;
  std::uint8_t m_receive[1024] = {};
  std::uint32_t m_receiveLength = 0;
};

class KobilPcscTerminal final : public PcscTerminal {
 public:
  using PcscTerminal::PcscTerminal;
  std::uint32_t transmit(const ApduCommand& command) override;
  std::uint32_t transmitTo(std::uint8_t, std::uint16_t, const std::uint8_t*) override {
    return 0x1000000B;
  }
};

class CherryPcscTerminal final : public PcscTerminal {
 public:
  using PcscTerminal::PcscTerminal;
  std::uint32_t transmit(const ApduCommand& command) override;
  std::uint32_t transmitTo(std::uint8_t, std::uint16_t, const std::uint8_t*) override {
    return 0x1000000B;
  }
};

}  // namespace pelmo::card
