/*
 * Talks to card terminals through a CT-API driver. Commands end in exchange, or in viaFirst for
 * the second ORGA slot, which leave the answer in m_response and return its status word or the
 * driver's error. Later steps such as identifyCard and getInfo read that shared buffer, so they
 * must run before another command overwrites it. The maker classes differ mainly in the ports they
 * try, in how they detect a card and in whether they fetch pending response data. A terminal has
 * to be open before commands are sent.
 */
#include "tender/libs/card/ct_terminal.h"

#include <atomic>
#include <cstring>

#include "tender/libs/card/card_result.h"

namespace pelmo::card {

namespace {

constexpr std::uint8_t kHost = 2;
// In these reader commands the third byte addresses the unit: 0 for the terminal itself, 1 for the
// first card slot. Mkt52Terminal uses 2 for its own slot.
const ApduCommand kGetManufacturer(ApduCommand::kReader, {0x20, 0x13, 0x00, 0x46, 0x00});
const ApduCommand kGetIccStatus(ApduCommand::kReader, {0x20, 0x13, 0x00, 0x80, 0x00});
const ApduCommand kResetCt(ApduCommand::kReader, {0x20, 0x11, 0x00, 0x00, 0x00});
const ApduCommand kResetIcc1(ApduCommand::kReader, {0x20, 0x11, 0x01, 0x01, 0x00});
const ApduCommand kEjectIcc1(ApduCommand::kReader, {0x20, 0x15, 0x01, 0x06});

std::atomic<std::uint16_t> g_nextTerminalNumber{0};

// Five characters in a zeroed field of ten leave the code terminated.
void copyCode(char (&field)[10], const std::uint8_t* from) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, from, 5);
}

}  // namespace

CtTerminal::CtTerminal(TerminalMgr* manager, CtApiDriver* driver, std::vector<std::uint8_t> ports)
    : Terminal(manager), m_driver(driver), m_ports(std::move(ports)) {}

// In a destructor this runs CtTerminal::close even for an OrgaTerminal, so its use count does not
// hold the driver connection open.
CtTerminal::~CtTerminal() {
  if (m_open == 1) close();
}

std::uint16_t CtTerminal::nextTerminalNumber() { return ++g_nextTerminalNumber; }

// The last two bytes form the word: an answer ending in 90 01 gives 0x9001. A shorter answer gives
// 0, which isOk accepts, so callers that read the data also check m_responseLength.
std::uint32_t CtTerminal::statusWord() const {
  if (m_responseLength < 2) return 0;
  return (static_cast<std::uint32_t>(m_response[m_responseLength - 2]) << 8) |
         m_response[m_responseLength - 1];
}

// Ports are tried in the order given, all under one fresh terminal number, and the first that the
// driver accepts wins. An m_open other than 0 or 1 refuses the attempt.
bool CtTerminal::open() {
  if (m_open == 1) return true;
  if (m_open != 0 || !m_driver || !m_driver->init) return false;
  m_terminalNumber = nextTerminalNumber();
  for (std::uint8_t port : m_ports) {
    if (m_driver->init(m_terminalNumber, port) == 0) {
      m_open = 1;
      return true;
    }
  }
  return false;
}

// If the driver refuses, the terminal stays open and keeps its card, so the close can be tried
// again.
bool CtTerminal::close() {
  if (m_open != 1) return true;
  if (m_driver && m_driver->close && m_driver->close(m_terminalNumber) == 0) {
    m_open = 0;
    releaseCard();
  }
  return m_open == 0;
}

std::uint32_t CtTerminal::exchange(std::uint8_t destination, std::size_t length,
                                   const std::uint8_t* bytes) {
  if (m_open != 1) return kTerminalNotOpen;
  if (!m_driver || !m_driver->data || length > 0xFFFF) return kTerminalNotOpen;
  // The length goes in as the buffer's capacity and comes back as the size of the answer.
  m_responseLength = sizeof m_response;
  std::uint8_t dad = destination, sad = kHost;
  const std::int8_t rc = m_driver->data(m_terminalNumber, &dad, &sad,
                                        static_cast<std::uint16_t>(length), bytes,
                                        &m_responseLength, m_response);
  // Zeroing the length keeps the previous answer from being read as this one. The signed code is
  // widened, so -1 becomes 0xFFFFFFFF and can't be confused with a 16-bit status word.
  if (rc != 0) {
    m_responseLength = 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(rc));
  }
  // Later code indexes from the end of the answer, so a length beyond the buffer must not get
  // through.
  if (m_responseLength > sizeof m_response) m_responseLength = sizeof m_response;
  return statusWord();
}

std::uint32_t CtTerminal::transmit(const ApduCommand& command) {
  return exchange(command.destination() == ApduCommand::kCard ? 0 : 1, command.size(),
                  command.bytes());
}

std::uint32_t CtTerminal::transmitTo(std::uint8_t destination, std::uint16_t length,
                                     const std::uint8_t* bytes) {
  return exchange(destination, length, bytes);
}

std::uint32_t CtTerminal::transmitWithGetResponse(const ApduCommand& command) {
  // For 0x6110 the low byte 0x10 becomes the expected length, and 00 C0 00 00 10 fetches the data,
  // which replaces the first answer. Naming CtTerminal::transmit matters: the overrides in the
  // Reiner, Towitoko and Omnikey classes call this method, so dispatching to them would recurse
  // without end.
  const std::uint32_t result = CtTerminal::transmit(command);
  const std::uint32_t sw1 = result >> 8;
  if (result <= 0xFFFF && (sw1 == 0x61 || sw1 == 0x6C)) {
    const ApduCommand getResponse(ApduCommand::kCard,
                                  {0x00, 0xC0, 0x00, 0x00, static_cast<std::uint8_t>(result)});
    return CtTerminal::transmit(getResponse);
  }
  return result;
}

// The two status bytes are left out. Mode 0 replaces the buffer's content, mode 1 appends to it,
// and any other mode leaves it alone.
std::uint32_t CtTerminal::getResponse(ByteBuffer& buffer, int mode) {
  const std::size_t length = m_responseLength >= 2 ? m_responseLength - 2u : 0u;
  if (mode == 0) buffer.assign(m_response, length);
  else if (mode == 1) buffer.append(m_response, length);
  return 0;
}

std::uint32_t CtTerminal::copyResponse(std::uint8_t* target, std::uint16_t capacity,
                                       std::uint16_t* outLength) {
  if (!target) return kNullObject;
  // The capacity must cover the status word although it is not copied: 10 data bytes need room for
  // 12.
  if (capacity < m_responseLength) return kNullArgument;
  if (!outLength) return kInputTooShort;
  const std::uint16_t length = m_responseLength >= 2 ? m_responseLength - 2 : 0;
  std::memcpy(target, m_response, length);
  *outLength = length;
  return 0;
}

bool CtTerminal::resetCard() {
  if (m_open != 1) return false;
  // Success is 0x9001 exactly; 0x9000 does not count here. The card's answer to reset then stands
  // in m_response for identifyCard.
  return CtTerminal::transmit(kResetIcc1) == 0x9001;
}

bool CtTerminal::requestCard(std::uint8_t timeout) {
  if (m_open != 1) return false;
  const ApduCommand request(ApduCommand::kReader, {0x20, 0x12, 0x01, 0x00, 0x01, timeout});
  const std::uint32_t sw = CtTerminal::transmit(request);
  // True means that the card was found and also reset. The base resetCard is named because the
  // Cherry and KOBIL versions call requestCard themselves.
  if (sw == 0x6201 || sw == 0x9000 || sw == 0x9001) return CtTerminal::resetCard();
  return false;
}

bool CtTerminal::isCardPresent() {
  if (m_open != 1) return false;
  if (!isOk(CtTerminal::transmit(kGetIccStatus)) || m_responseLength < 3) return false;
  // Takes the last data byte before the status word: in a 5-byte answer that is index 2.
  m_cardStatus = m_response[m_responseLength - 3];
  return m_cardStatus != 0;
}

bool CtTerminal::resetTerminal() {
  return m_open == 1 && isOk(CtTerminal::transmit(kResetCt));
}

bool CtTerminal::ejectCard() { return m_open == 1 && isOk(CtTerminal::transmit(kEjectIcc1)); }

bool CtTerminal::getInfo(TerminalInfo& info) {
  if (m_open != 1) return false;
  // Two leading bytes, three codes of five and the status word make 19.
  if (!isOk(CtTerminal::transmit(kGetManufacturer)) || m_responseLength < 19) return false;
  copyCode(info.manufacturer, m_response + 2);
  copyCode(info.terminalType, m_response + 7);
  copyCode(info.softwareVersion, m_response + 12);
  info.interfaceKind = 1;
  return true;
}

std::uint32_t CtTerminal::identifyCard() {
  if (m_open != 1) return kTerminalNotOpen;
  if (!resetCard()) return statusWord();
  // The subtraction can't wrap, since a successful reset implies an answer of at least the two
  // status bytes.
  return identifyFromAtr(m_response, m_responseLength - 2u, true);
}

// ---- ORGA, first slot

OrgaTerminal::OrgaTerminal(TerminalMgr* manager, CtApiDriver* driver)
    : CtTerminal(manager, driver, {1, 2, 3, 4}) {
  m_pinPad = 1;
}

// Both ORGA slots share this one driver connection, so opens are counted. After an open for each
// slot, the first close just lowers the count from 2 to 1 and reports true; the second reaches the
// driver.
bool OrgaTerminal::open() {
  if (!CtTerminal::open()) return false;
  ++m_useCount;
  return true;
}

bool OrgaTerminal::getInfo(TerminalInfo& info) {
  info.pinPad = 1;
  return CtTerminal::getInfo(info);
}

bool OrgaTerminal::isCardPresent() {
  if (m_open != 1) return false;
  if (!isOk(CtTerminal::transmit(kGetIccStatus)) || m_responseLength < 3 + 2) return false;
  // The status answer lists both slots, so the position is fixed: index 2 is this slot and index 3
  // the second one. The base method, reading from the end, would pick index 3 from a 6-byte
  // answer.
  m_cardStatus = m_response[2];
  return m_cardStatus != 0;
}

bool OrgaTerminal::close() {
  if (m_useCount > 1) {
    --m_useCount;
    return true;
  }
  m_useCount = 0;
  return CtTerminal::close();
}

// ---- ORGA, second slot

Mkt52Terminal::Mkt52Terminal(TerminalMgr* manager, CtApiDriver* driver, OrgaTerminal* first)
    : CtTerminal(manager, driver, {2}), m_first(first) {
  m_pinPad = 1;
}

// The second slot has no driver connection of its own: opening, closing and the open state are
// those of the first slot's terminal.
bool Mkt52Terminal::open() { return m_first && m_first->open(); }
bool Mkt52Terminal::close() {
  const bool closed = !m_first || m_first->close();
  if (closed) releaseCard();
  return closed;
}
bool Mkt52Terminal::isOpen() { return m_first && m_first->isOpen(); }
bool Mkt52Terminal::resetTerminal() { return m_first && m_first->resetTerminal(); }

bool Mkt52Terminal::getInfo(TerminalInfo& info) {
  info.pinPad = 1;
  if (!isOpen() || !m_first->getInfo(info)) return false;
  // The first terminal has filled in its own type, which is replaced by this slot's name.
  std::memset(info.terminalType, 0, sizeof info.terminalType);
  std::memcpy(info.terminalType, "MKT-52", 6);
  info.pinPad = 1;
  return true;
}

std::uint32_t Mkt52Terminal::viaFirst(std::uint8_t destination, std::size_t length,
                                      const std::uint8_t* bytes) {
  if (!isOpen()) return kTerminalNotOpen;
  CtApiDriver* driver = m_first->driver();
  if (!driver || !driver->data || length > 0xFFFF) return kTerminalNotOpen;
  m_responseLength = sizeof m_response;
  // Destination 0, the card, becomes 2 to reach the second slot, while 1 still means the reader.
  // The terminal number is the first slot's, but the answer lands in this object's buffer.
  std::uint8_t dad = destination == 0 ? 2 : destination, sad = 2;
  const std::int8_t rc =
      driver->data(static_cast<std::uint16_t>(m_first->getTerminalNumber()), &dad, &sad,
                   static_cast<std::uint16_t>(length), bytes, &m_responseLength, m_response);
  if (rc != 0) {
    m_responseLength = 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(rc));
  }
  if (m_responseLength > sizeof m_response) m_responseLength = sizeof m_response;
  return statusWord();
}

std::uint32_t Mkt52Terminal::transmit(const ApduCommand& command) {
  std::vector<std::uint8_t> bytes = command.data();
  const bool reader = command.destination() == ApduCommand::kReader;
  // Such a command names its card slot in the third byte, so 20 18 01 00 goes out as 20 18 02 00.
  // The change is made on a copy and leaves the caller's command as it was.
  if (reader && bytes.size() > 2 && bytes[0] == 0x20 && bytes[1] == 0x18) bytes[2] = 0x02;
  return viaFirst(reader ? 1 : 0, bytes.size(), bytes.data());
}

std::uint32_t Mkt52Terminal::transmitTo(std::uint8_t destination, std::uint16_t length,
                                        const std::uint8_t* bytes) {
  return viaFirst(destination, length, bytes);
}

bool Mkt52Terminal::resetCard() {
  static const std::uint8_t kResetIcc2[] = {0x20, 0x11, 0x02, 0x01, 0x00};
  // Keeps the full result, a negative driver error included, for identifyCard to return.
  m_lastStatus = viaFirst(1, sizeof kResetIcc2, kResetIcc2);
  return m_lastStatus == 0x9001;
}

bool Mkt52Terminal::isCardPresent() {
  if (!isOpen()) return false;
  if (!isOk(viaFirst(1, kGetIccStatus.size(), kGetIccStatus.bytes())) || m_responseLength < 4 + 2)
    return false;
  m_cardStatus = m_response[3];
  return m_cardStatus != 0;
}

std::uint32_t Mkt52Terminal::identifyCard() {
  if (!isOpen()) return kTerminalNotOpen;
  if (!resetCard()) return m_lastStatus;
  return identifyFromAtr(m_response, m_responseLength - 2u, false);
}

// ---- Reiner SCT

ReinerTerminal::ReinerTerminal(TerminalMgr* manager, CtApiDriver* driver)
    : CtTerminal(manager, driver, {1, 2, 50, 52}) {
  m_pinPad = 1;
}

bool ReinerTerminal::getInfo(TerminalInfo& info) {
  info.pinPad = 1;
  info.interfaceKind = 1;
  if (m_open != 1) return false;
  if (!isOk(CtTerminal::transmit(kGetManufacturer)) || m_responseLength < 19) return false;
  copyCode(info.manufacturer, m_response + 2);
  copyCode(info.softwareVersion, m_response + 12);
  // A type code that begins with a blank, in an answer whose second byte is above 15, is reported
  // as CJACK.
  if (m_response[7] == ' ' && m_response[1] > 15) {
    std::memset(info.terminalType, 0, sizeof info.terminalType);
    std::memcpy(info.terminalType, "CJACK", 5);
  } else {
    copyCode(info.terminalType, m_response + 7);
  }
  return true;
}

std::uint32_t ReinerTerminal::transmit(const ApduCommand& command) {
  return transmitWithGetResponse(command);
}

std::uint32_t ReinerTerminal::identifyCard() {
  // The outcome is ignored; the card reset that follows decides.
  resetTerminal();
  return CtTerminal::identifyCard();
}

// ---- Towitoko

TowitokoTerminal::TowitokoTerminal(TerminalMgr* manager, CtApiDriver* driver)
    : CtTerminal(manager, driver, {0, 1}) {
  m_pinPad = 1;
}

bool TowitokoTerminal::getInfo(TerminalInfo& info) {
  info.pinPad = 1;
  return CtTerminal::getInfo(info);
}

std::uint32_t TowitokoTerminal::transmit(const ApduCommand& command) {
  return transmitWithGetResponse(command);
}

// ---- Cherry

CherryTerminal::CherryTerminal(TerminalMgr* manager, CtApiDriver* driver)
    : CtTerminal(manager, driver, {1}) {
  m_pinPad = 1;
}

// A port that accepts the init call is not enough: the reader must also answer the manufacturer
// query.
bool CherryTerminal::open() {
  if (!CtTerminal::open()) return false;
  TerminalInfo info{};
  return getInfo(info);
}

bool CherryTerminal::getInfo(TerminalInfo& info) {
  info.pinPad = 1;
  return CtTerminal::getInfo(info);
}

bool CherryTerminal::isCardPresent() {
  // The request's result is ignored and the status query decides. As requestCard resets a card it
  // finds, a mere presence check resets the card too.
  requestCard(1);
  return CtTerminal::isCardPresent();
}

bool CherryTerminal::resetCard() { return requestCard(1); }

// ---- KOBIL

KobilTerminal::KobilTerminal(TerminalMgr* manager, CtApiDriver* driver)
    : CtTerminal(manager, driver, {1, 2, 3, 9, 0}) {
  m_pinPad = 1;
}

bool KobilTerminal::open() {
  if (!CtTerminal::open()) return false;
  TerminalInfo info{};
  getInfo(info);
  // A type containing a question mark is refused. If getInfo fails, the zeroed type has none and
  // the open stands.
  return std::memchr(info.terminalType, '?', sizeof info.terminalType) == nullptr;
}

bool KobilTerminal::getInfo(TerminalInfo& info) {
  info.pinPad = 1;
  return CtTerminal::getInfo(info);
}

bool KobilTerminal::isCardPresent() {
  if (requestCard(1)) CtTerminal::resetCard();
  return CtTerminal::isCardPresent();
}

bool KobilTerminal::resetCard() { return requestCard(1); }

// ---- Omnikey

namespace {
std::vector<std::uint8_t> allPorts() {
  std::vector<std::uint8_t> ports(256);
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  // With this list, open may call the driver up to 256 times.
  for (int i = 0; i < 256; ++i) ports[i] = static_cast<std::uint8_t>(i);
  return ports;
}
}  // namespace

OmnikeyTerminal::OmnikeyTerminal(TerminalMgr* manager, CtApiDriver* driver)
    : CtTerminal(manager, driver, allPorts()) {}

bool OmnikeyTerminal::getInfo(TerminalInfo& info) {
  info.pinPad = 0;
  return CtTerminal::getInfo(info);
}

std::uint32_t OmnikeyTerminal::transmit(const ApduCommand& command) {
  return transmitWithGetResponse(command);
}

}  // namespace pelmo::card
