#include "tender/libs/card/pcsc_terminal.h"

#include <cstring>

#include "tender/libs/card/card_result.h"
#include "tender/libs/card/process_mgr.h"
#include "tender/libs/card/terminal_mgr.h"

namespace pelmo::card {

PCSCTerminalMgr::PCSCTerminalMgr(ProcessMgr* owner) : m_owner(owner) {
  m_api.establishContext(0, &m_context);
  readReaderList();
}

PCSCTerminalMgr::~PCSCTerminalMgr() {
  if (m_context) m_api.releaseContext(m_context);
}

void PCSCTerminalMgr::readReaderList() {
  char* list = nullptr;
  unsigned long length = 0;
  if (m_api.listReaders(m_context, &list, &length) != 0 || !list) return;
  for (const char* name = list; *name; name += std::strlen(name) + 1) m_readers.emplace_back(name);
  m_api.freeMemory(m_context, list);
}

std::uint32_t PCSCTerminalMgr::createTerminals() {
  TerminalMgr* terminals = m_owner ? m_owner->terminalMgr() : nullptr;
  if (!terminals) return 0;
  for (const std::string& name : m_readers) {
    std::unique_ptr<PcscTerminal> terminal;
    if (name.find("KOBIL Systems") != std::string::npos)
      terminal = std::make_unique<KobilPcscTerminal>(terminals, name);
    else if (name.find("Cherry GmbH SmartCardKeyboard 0") != std::string::npos)
      terminal = std::make_unique<CherryPcscTerminal>(terminals, name);
    else
      terminal = std::make_unique<PcscTerminal>(terminals, name);
    terminal->setPinPad(name.find("REINER SCT") != std::string::npos ||
                        name.find("KOBIL Systems") != std::string::npos);
    terminals->addTerminal(std::move(terminal));
  }
  return 0;
}

PcscTerminal::PcscTerminal(TerminalMgr* manager, std::string readerName)
    : Terminal(manager), m_reader(std::move(readerName)) {
  m_api.establishContext(0, &m_context);
}

PcscTerminal::~PcscTerminal() {
  releaseCard();
  // A card left connected is given back, so the reader is free for the next user.
  if (m_card) m_api.disconnect(m_card, 0);
  if (m_context) m_api.releaseContext(m_context);
}

bool PcscTerminal::open() {
  m_open = 1;
  return true;
}

bool PcscTerminal::getInfo(TerminalInfo& info) {
  std::memset(info.name, 0, sizeof info.name);
  std::strncpy(info.name, m_reader.c_str(), sizeof info.name - 1);
  info.interfaceKind = 2;
  info.pinPad = m_pinPad;
  return true;
}

bool PcscTerminal::ejectCard() {
  const std::uint32_t rc = m_api.disconnect(m_card, 3);
  if (!isOk(rc)) return false;
  m_card = 0;
  return true;
}

bool PcscTerminal::resetCard() {
  if (m_card) {
    m_api.disconnect(m_card, 1);
    m_card = 0;
  }
  m_lastResult = m_api.connect(m_context, m_reader.c_str(), 2, 3, &m_card, &m_protocol);
  std::uint32_t state = 0;
  m_receiveLength = sizeof m_receive;
  m_lastResult = m_api.status(m_card, &state, &m_protocol, m_receive, &m_receiveLength);
  return state > 3 && m_lastResult == 0;
}

bool PcscTerminal::close() {
  if (!m_card) return true;
  if (m_api.disconnect(m_card, 0) != 0) return false;
  m_open = 0;
  m_card = 0;
  return true;
}

std::uint32_t PcscTerminal::responseStatus() const {
  if (m_receiveLength < 2) return 0;
  return (static_cast<std::uint32_t>(m_receive[m_receiveLength - 2]) << 8) |
         m_receive[m_receiveLength - 1];
}

std::uint32_t PcscTerminal::plainTransmit(const std::uint8_t* command, std::size_t length) {
  m_receiveLength = sizeof m_receive;
  m_lastResult = m_api.transmit(m_card, m_protocol, command, static_cast<std::uint32_t>(length),
                                m_receive, &m_receiveLength);
  if (m_lastResult != 0) return m_lastResult;
  const std::uint32_t sw = responseStatus();
  const std::uint32_t sw1 = sw >> 8;
  if (m_protocol == 1 && (sw1 == 0x61 || sw1 == 0x6C)) {
    // 6Cxx asks for the same command again with Le = xx; 61xx for GET RESPONSE.
    std::uint8_t again[5 + 255 + 1];
    std::size_t againLength;
    if (sw1 == 0x6C && length >= 4 && length <= sizeof again - 1) {
      std::memcpy(again, command, length);
      againLength = length == 4 ? 5 : length;
      again[againLength - 1] = static_cast<std::uint8_t>(sw);
    } else {
      const std::uint8_t getResponse[] = {0x00, 0xC0, 0x00, 0x00, static_cast<std::uint8_t>(sw)};
      std::memcpy(again, getResponse, sizeof getResponse);
      againLength = sizeof getResponse;
    }
    m_receiveLength = sizeof m_receive;
    m_lastResult = m_api.transmit(m_card, m_protocol, again, static_cast<std::uint32_t>(againLength),
                                  m_receive, &m_receiveLength);
    if (m_lastResult != 0) return m_lastResult;
    return responseStatus();
  }
  return sw;
}

std::uint32_t PcscTerminal::transmit(const ApduCommand& command) {
  return plainTransmit(command.bytes(), command.size());
}

std::uint32_t PcscTerminal::controlTransmit(std::uint32_t code, const std::uint8_t* command,
                                            std::size_t length) {
  std::uint32_t returned = 0;
  m_lastResult = m_api.control(m_card, code, command, static_cast<std::uint32_t>(length),
                               m_receive, sizeof m_receive, &returned);
  m_receiveLength = m_lastResult == 0 ? returned : 0;
  if (m_lastResult != 0) return m_lastResult;
  return responseStatus();
}

std::uint32_t PcscTerminal::identifyCard() {
  if (m_open != 1) return kTerminalNotOpen;
  if (!resetCard()) return responseStatus();
  return identifyFromAtr(m_receive, m_receiveLength, false);
}

std::uint32_t PcscTerminal::getResponse(ByteBuffer& buffer, int mode) {
  const std::size_t length = m_receiveLength >= 2 ? m_receiveLength - 2u : 0u;
  if (mode == 0) buffer.assign(m_receive, length);
  else if (mode == 1) buffer.append(m_receive, length);
  else return static_cast<std::uint32_t>(mode - 1);
  return 0;
}

std::uint32_t PcscTerminal::copyResponse(std::uint8_t* target, std::uint16_t capacity,
                                         std::uint16_t* outLength) {
  if (!target) return kNullObject;
  if (capacity < m_receiveLength) return kNullArgument;
  if (!outLength) return kInputTooShort;
  const std::uint16_t length =
      static_cast<std::uint16_t>(m_receiveLength >= 2 ? m_receiveLength - 2 : 0);
  std::memcpy(target, m_receive, length);
  *outLength = length;
  return 0;
}

std::uint32_t KobilPcscTerminal::transmit(const ApduCommand& command) {
  const auto& bytes = command.data();
  if (bytes.size() >= 2 && bytes[0] == 0x20 && (bytes[1] == 0x18 || bytes[1] == 0x19))
    return controlTransmit(0x3100DC, bytes.data(), bytes.size());
  return PcscTerminal::transmit(command);
}

std::uint32_t CherryPcscTerminal::transmit(const ApduCommand& command) {
  const auto& bytes = command.data();
  if (bytes.size() >= 2 && bytes[0] == 0x20 && bytes[1] == 0x19) return kPinPadChangeRefused;
  if (bytes.size() >= 2 && bytes[0] == 0x20 && bytes[1] == 0x18) {
    const std::uint8_t vendor[] = {0x6D, 0x52, 0x07, 0x01, 0x06, 0x06, 0x00, 0x20, 0x00,
                                   bytes.back()};
    return controlTransmit(0x330000, vendor, sizeof vendor);
  }
  return PcscTerminal::transmit(command);
}

}  // namespace pelmo::card
