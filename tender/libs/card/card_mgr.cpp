/*
 * Matches a card's ATR against a masked table to get its type, builds the card object for that
 * type and turns a profile id into a card profile. The constructor fills the ATR and issuer
 * tables, and the lookups only read them afterwards. Between the two creation steps the card
 * object works out the profile id, and some card types come back here for it through cardManagerOf
 * and findIssuer. Created objects are returned as raw pointers and the manager keeps no record of
 * them.
 */
#include "tender/libs/card/card_mgr.h"

#include "tender/libs/card/card_object.h"
#include "tender/libs/card/card_profiles.h"
#include "tender/libs/card/further_profiles.h"
#include "tender/libs/card/process_mgr.h"
#include "tender/libs/card/terminal.h"
#include "tender/libs/card/terminal_mgr.h"

namespace pelmo::card {

namespace {

std::vector<std::uint8_t> fullMask(std::size_t n) { return std::vector<std::uint8_t>(n, 0xFF); }

// The SECCOS rows compare only 11 08 43 and 05 30 at their positions.
std::vector<std::uint8_t> seccosMask(std::size_t leading) {
  // The mask must be as long as its ATR, because matches() indexes both together. With 11 leading
  // bytes it is 11 + 3 + 8 + 3 = 25 long, with 10 it is 24, as the two SECCOS rows need.
  std::vector<std::uint8_t> mask(leading, 0x00);
  mask.insert(mask.end(), {0xFF, 0xFF, 0xFF});
  mask.insert(mask.end(), 8, 0x00);
  mask.insert(mask.end(), {0xFF, 0xFF, 0x00});
  return mask;
}

}  // namespace

// The length must agree exactly; then XOR finds the differing bits and the mask drops those that
// do not count. For example 0x7B against 0x60 differs by 0x1B, which under mask 0xFF rejects the
// first TCOS row and leaves the match to the second.
bool CardTypeEntry::matches(const std::uint8_t* bytes, std::size_t length) const {
  if (!bytes || length != atr.size()) return false;
  for (std::size_t i = 0; i < length; ++i)
    if ((bytes[i] ^ atr[i]) & mask[i]) return false;
  return true;
}

CardMgr::CardMgr() {
  const auto row = [&](std::uint8_t type, const char* name, std::vector<std::uint8_t> atr,
                       std::vector<std::uint8_t> mask = {}) {
    // No mask means that every byte counts. This has to run before the ATR is moved into the
    // entry, while its size is still known.
    if (mask.empty()) mask = fullMask(atr.size());
    m_cardTypes.push_back({type, name, std::move(atr), std::move(mask)});
  };
  row(1, "TCOS 2.0 Release 3", {0x3B, 0xBA, 0x96, 0x00, 0x81, 0x31, 0x86, 0x5D, 0x00, 0x64,
                                0x05, 0x60, 0x02, 0x03, 0x31, 0x80, 0x90, 0x00, 0x66});
  row(1, "TCOS 2.0 Release 3", {0x3B, 0xBA, 0x96, 0x00, 0x81, 0x31, 0x86, 0x5D, 0x00, 0x64,
                                0x05, 0x7B, 0x02, 0x03, 0x31, 0x80, 0x90, 0x00, 0x7D});
  row(2, "TCOS 2.0 Release 2", {0x3B, 0xBA, 0x14, 0x00, 0x81, 0x31, 0x86, 0x5D, 0x00, 0x64,
                                0x05, 0x14, 0x02, 0x02, 0x31, 0x80, 0x90, 0x00, 0x91});
  row(3, "STARCOS SPK2.3-Karte", {0x3B, 0xB7, 0x94, 0x00, 0x81, 0x31, 0xFE, 0x65, 0x53, 0x50,
                                  0x4B, 0x32, 0x33, 0x90, 0x00, 0xD1});
  row(4, "MICADO-Karte", {0x3B, 0xFF, 0x94, 0x00, 0xFF, 0x80, 0xB1, 0xFE, 0x45, 0x1F, 0x03, 0x00,
                          0x68, 0xD2, 0x76, 0x00, 0x00, 0x28, 0xFF, 0x05, 0x1E, 0x31, 0x80, 0x00,
                          0x90, 0x00, 0x23});
  row(4, "MICADO-Karte", {0x3B, 0x6F, 0x00, 0xFF, 0x00, 0x68, 0xD2, 0x76, 0x00, 0x00, 0x28, 0xFF,
                          0x05, 0x1E, 0x31, 0x80, 0x00, 0x90, 0x00});
  row(5, "CardOS V4.3", {0x3B, 0xF2, 0x18, 0x00, 0x02, 0xC1, 0x0A, 0x31, 0xFE, 0x58, 0xC8, 0x08,
                         0x74});
  row(6, "SECCOS V5.30",
      {0x3B, 0xFF, 0x18, 0x00, 0xFF, 0x81, 0x31, 0xFE, 0x45, 0x65, 0x63, 0x11, 0x08,
       0x43, 0x02, 0x50, 0x00, 0x10, 0x47, 0x80, 0x01, 0x18, 0x05, 0x30, 0xE6},
      seccosMask(11));
  row(6, "SECCOS V5.30",
      {0x3B, 0xEF, 0x00, 0xFF, 0x81, 0x31, 0xFE, 0x45, 0x65, 0x63, 0x11, 0x08,
       0x43, 0x02, 0x50, 0x00, 0x10, 0x47, 0x80, 0x01, 0x18, 0x05, 0x30, 0xE6},
      seccosMask(10));
  // Byte 6 is the only one findIssuer compares; it is the varying key in these rows and 0xF0 in
  // the last one.
  for (std::uint8_t key : {0x30, 0x60, 0x70, 0x80, 0x90, 0x00}) {
    m_issuers.push_back({{0x5A, 0x0A, 0x89, 0x49, 0x01, 0x72, key, 0, 0, 0, 0, 0}, 12});
  }
  m_issuers.push_back({{0x5A, 0x0D, 0xD2, 0x76, 0x00, 0x00, 0xF0, 0, 0, 0, 0, 0}, 12});
}

std::int32_t CardMgr::findCardType(const std::uint8_t* atr, std::size_t length) const {
  for (const CardTypeEntry& entry : m_cardTypes)
    if (entry.matches(atr, length)) return entry.cardType;
  return -1;
}

// Index 6 is read, hence the minimum of 7 bytes. A GDO starting 5A 0A 89 49 01 72 80 gives 0x80,
// which createProfile turns into TelesecPksProfile. A missing or short GDO and an unlisted key all
// give 0xFF, for which no profile exists.
std::uint8_t CardMgr::findIssuer(const ByteBuffer* gdo) const {
  if (!gdo || gdo->size() < 7) return 0xFF;
  const std::uint8_t key = gdo->bytes()[6];
  for (const IssuerEntry& entry : m_issuers)
    if (entry.bytes[6] == key) return key;
  return 0xFF;
}

CardObject* CardMgr::createCard(std::int32_t cardType, Terminal* terminal) const {
  switch (cardType) {
    case 1:
    case 2:
      return PELMO_NEW TcosCard(terminal);
    case 3:
      return PELMO_NEW StarcosCard(terminal);
    case 4:
      return PELMO_NEW MicadoCard(terminal);
    case 5:
      return PELMO_NEW CardOsCard(terminal);
    case 6:
      return PELMO_NEW SeccosCard(terminal);
    // Also reached with the -1 that findCardType gives for an unknown ATR.
    default:
      return nullptr;
  }
}

CardProfile* CardMgr::createProfile(std::uint32_t profileId, Terminal* terminal,
                                    CardObject* card) const {
  // Only the low byte selects. Ids 1 to 5 are set by the card objects' identifyProfile, while the
  // other cases are issuer keys from findIssuer, so a new id must not collide with either group.
  switch (profileId & 0xFF) {
    case 0x00:
      return PELMO_NEW SignTrustProfile(terminal, card);
    case 0x01:
      return PELMO_NEW MorvaneMicadoProfile(terminal, card);
    case 0x02:
      return PELMO_NEW DatevProfile(terminal, card);
    case 0x03:
      return PELMO_NEW QuorelStarcosProfile(terminal, card);
    case 0x04: {
      // Which CardOS profile fits depends on data on the card, so the card object chooses it. A
      // null card or one of another class gives null.
      auto* cardOs = dynamic_cast<CardOsCard*>(card);
      return cardOs ? cardOs->createProfile(terminal) : nullptr;
    }
    case 0x05:
      return PELMO_NEW QuorelSeccosProfile(terminal, card);
    case 0x30:
      return PELMO_NEW D4UreZedProfile(terminal, card);
    case 0x60:
      return PELMO_NEW NetKey2000Profile(terminal, card);
    case 0x80:
      return PELMO_NEW TelesecPksProfile(terminal, card);
    case 0x90:
      return PELMO_NEW E4KeyProfile(terminal, card);
    case 0xF0:
      return PELMO_NEW TcTrustCenterProfile(terminal, card);
    default:
      // 0x70 and 0xFF have no profile.
      return nullptr;
  }
}

// Walks from the terminal to its manager and on to that manager's owner, giving null if a link is
// absent. Callers must therefore check the result.
CardMgr* cardManagerOf(Terminal* terminal) {
  if (!terminal || !terminal->manager() || !terminal->manager()->owner()) return nullptr;
  return dynamic_cast<CardMgr*>(terminal->manager()->owner()->findManager("CardMgr"));
}

}  // namespace pelmo::card
