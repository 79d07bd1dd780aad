// CardMgr: tells which card sits in a terminal (ATR table → card type, card object → profile
// id) and builds the card object and card profile the rest of the library talks to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tender/libs/card/byte_buffer.h"
#include "tender/libs/card/manager.h"

namespace pelmo::card {

class CardObject;
class CardProfile;
class Terminal;

struct CardTypeEntry {
  std::uint8_t cardType;
  std::string cardName;
  std::vector<std::uint8_t> atr;
  std::vector<std::uint8_t> mask;
  bool matches(const std::uint8_t* atr, std::size_t length) const;
};

struct IssuerEntry {
  std::uint8_t bytes[12];
  std::uint8_t length;
};

class CardMgr final : public Manager {
 public:
  CardMgr();
  const char* name() const override { return "CardMgr"; }

  // The card type of the first matching ATR row, or -1.
  std::int32_t findCardType(const std::uint8_t* atr, std::size_t length) const;
  // The issuer key (byte 6 of EF.GDO) when a row has it, else 0xFF.
  std::uint8_t findIssuer(const ByteBuffer* gdo) const;
  CardObject* createCard(std::int32_t cardType, Terminal* terminal) const;
  CardProfile* createProfile(std::uint32_t profileId, Terminal* terminal, CardObject* card) const;

 private:
  std::vector<CardTypeEntry> m_cardTypes;
  std::vector<IssuerEntry> m_issuers;
};

// The card manager of the terminal's process manager, or null.
CardMgr* cardManagerOf(Terminal* terminal);

}  // namespace pelmo::card
