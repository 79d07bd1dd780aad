/*
 * Turns an ATR into the card object and card profile that later operations use: the card manager
 * maps the ATR to a type and creates the card object, whose reported id then selects the profile.
 */
#include "tender/libs/card/terminal.h"

#include "tender/libs/card/card_mgr.h"
#include "tender/libs/card/card_object.h"
#include "tender/libs/card/card_profile.h"
#include "tender/libs/card/card_result.h"

namespace pelmo::card {

Terminal::Terminal(TerminalMgr* manager) : m_manager(manager) {}

Terminal::~Terminal() { releaseCard(); }

CardProfile* Terminal::getCardProfile() { return m_cardProfile.get(); }

void Terminal::releaseCard() {
  // The profile goes first, because it was created with a plain pointer to the card object.
  m_cardProfile.reset();
  m_cardObject.reset();
}

std::uint32_t Terminal::identifyFromAtr(const std::uint8_t* atr, std::size_t length,
                                        bool readerCommandForId1) {
  CardMgr* manager = cardManagerOf(this);
  if (!manager) return kUnknownCardType;
  const std::int32_t type = manager->findCardType(atr, length);
  if (type < 0) return kUnknownCardType;
  m_cardObject = manager->createCard(type, this);
  if (!m_cardObject) return kNoCardObject;
  const std::uint8_t id = m_cardObject->identifyProfile();
  // The result of this command is ignored, so identification goes on even when the reader rejects
  // it.
  if (readerCommandForId1 && id == 1)
    transmit(ApduCommand(ApduCommand::kReader, {0x80, 0x60, 0x01, 0x00, 0x03, 0x22, 0x01, 0x02}));
  m_cardProfile = manager->createProfile(id, this, m_cardObject.get());
  return m_cardProfile ? 0 : kNoCardProfile;
}

}  // namespace pelmo::card
