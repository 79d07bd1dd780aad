// Terminal: the card library's terminal interface, one object per reader slot, CT-API and PC/SC
// alike. It holds the card object and card profile of the card it last identified.
#pragma once

#include <cstdint>
#include <string>

#include "tender/libs/card/apdu_command.h"
#include "tender/libs/card/byte_buffer.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo::card {

class CardObject;
class CardProfile;
class TerminalMgr;

// What a terminal reports of itself; the terminal manager turns it into PelmoTerminalInfo.
struct TerminalInfo {
  char manufacturer[10];
  char terminalType[10];
  char softwareVersion[10];
  char name[256];
  std::int32_t pinPad;
  std::int32_t interfaceKind;  // 1 CT-API, 2 PC/SC
};

class Terminal {
 public:
  explicit Terminal(TerminalMgr* manager);
  virtual ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  virtual bool open() = 0;
  virtual bool resetTerminal() = 0;
  virtual bool getInfo(TerminalInfo& info) = 0;
  virtual bool ejectCard() = 0;
  virtual bool requestCard(std::uint8_t timeout) = 0;
  virtual bool isCardPresent() = 0;
  virtual bool resetCard() = 0;
  virtual bool close() = 0;
  virtual bool unusedQuery() = 0;
  // A CT-API error (negative) or the status word.
  virtual std::uint32_t transmit(const ApduCommand& command) = 0;
  virtual std::uint32_t transmitTo(std::uint8_t destination, std::uint16_t length,
                                   const std::uint8_t* bytes) = 0;
  virtual std::uint32_t identifyCard() = 0;
  virtual CardProfile* getCardProfile();
  virtual bool hasPinPad() = 0;
  virtual bool isOpen() = 0;
  virtual std::uint32_t getTerminalNumber() = 0;
  virtual std::string getName() = 0;
  // Mode 0 replaces the buffer's contents with the response without its status word, mode 1
  // appends it.
  virtual std::uint32_t getResponse(ByteBuffer& buffer, int mode) = 0;
  virtual std::uint32_t copyResponse(std::uint8_t* target, std::uint16_t capacity,
                                     std::uint16_t* outLength) = 0;

  // The handle callers hold: a token of the terminal manager's list, never an address.
  std::uint32_t handle() const { return m_handle; }
  void setHandle(std::uint32_t handle) { m_handle = handle; }
  TerminalMgr* manager() const { return m_manager; }
  CardObject* cardObject() const { return m_cardObject.get(); }

 protected:
  // Stages 2 to 6 of the identification over the ATR just read: card type, card object,
  // profile id, card profile. readerCommandForId1 sends the CT-API reader command when the
  // card object names profile id 1.
  std::uint32_t identifyFromAtr(const std::uint8_t* atr, std::size_t length,
                                bool readerCommandForId1);
  void releaseCard();

  TerminalMgr* m_manager;
  RefPtr<CardObject> m_cardObject;
  RefPtr<CardProfile> m_cardProfile;

 private:
  std::uint32_t m_handle = 0;
};

}  // namespace pelmo::card
