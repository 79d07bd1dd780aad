/*
 * Talks to each card family in ISO 7816 commands: selecting files, reading them and working out
 * which profile the card needs. Every command passes through send, which returns a status word;
 * the data is then fetched from the terminal with getResponse. Selecting changes the card's
 * current file and readBinary reads whatever is current, so a select has to come right before the
 * read it serves. The families share one read loop and differ in their select commands and in the
 * status word that marks the end of a file. The id from identifyProfile is what
 * CardMgr::createProfile switches on.
 */
#include "tender/libs/card/card_object.h"

#include <string>

#include "tender/libs/card/card_mgr.h"
#include "tender/libs/card/card_result.h"
#include "tender/libs/card/further_profiles.h"
#include "tender/libs/card/terminal.h"

namespace pelmo::card {

std::uint32_t CardObject::send(std::initializer_list<std::uint8_t> bytes) {
  return send(ApduCommand(ApduCommand::kCard, bytes));
}

// Without a terminal the caller gets an error code in place of a status word, so code that goes on
// to use m_terminal must first have seen a status it accepts.
std::uint32_t CardObject::send(const ApduCommand& command) {
  return m_terminal ? m_terminal->transmit(command) : kNoTerminalAtProfile;
}

// Reads the current file in blocks of up to 0xFA (250) bytes, with the offset split over P1 and
// P2. A 600-byte file is read at offsets 0, 250 (00 FA) and 500 (01 F4); the last read brings 100
// bytes with the end word, and the result is 0. An alsoEnd of 0 means there is no second end word.
// On an error the blocks read so far stay in the buffer.
std::uint32_t CardObject::readBinaryUntil(ByteBuffer& buffer, std::uint32_t endWord,
                                          std::uint32_t alsoEnd, bool getResponseOn61) {
  buffer.clear();
  std::size_t offset = 0;
  // A card that answers 6286 for ever would keep the loop running: a bound on the repeats.
  int repeats = 0;
  for (;;) {
    // READ BINARY has 15 bits for the offset; the top bit of P1 would mean a short file identifier
    // instead.
    if (offset > 0x7FFF) return 0x6B00;
    const std::uint32_t sw =
        send({0x00, 0xB0, static_cast<std::uint8_t>(offset >> 8),
              static_cast<std::uint8_t>(offset & 0xFF), 0xFA});
    if (sw == 0x9000) {
      const std::size_t before = buffer.size();
      m_terminal->getResponse(buffer, 1);
      // A card that answers 9000 without data would keep the loop at one offset.
      if (buffer.size() == before) return 0;
      // Taken from the bytes received rather than by adding 250, so a shorter block leaves no gap.
      offset = buffer.size();
      repeats = 0;
      continue;
    }
    // The end word can arrive together with the last, shorter block, so the data is fetched before
    // returning success.
    if (sw == endWord || (alsoEnd && sw == alsoEnd)) {
      m_terminal->getResponse(buffer, 1);
      return 0;
    }
    if (sw == 0x6286) {
      // Only consecutive answers count, since a successful block resets the counter; the 101st in
      // a row is returned as the error.
      if (++repeats > 100) return sw;
      continue;
    }
    // 61xx says that xx bytes are waiting, and GET RESPONSE asks for that many: 0x6120 sends 00 C0
    // 00 00 20. The read ends with this block.
    if (getResponseOn61 && (sw >> 8) == 0x61) {
      send({0x00, 0xC0, 0x00, 0x00, static_cast<std::uint8_t>(sw)});
      m_terminal->getResponse(buffer, 1);
      return 0;
    }
    return sw;
  }
}

// ---- TCOS (types 1, 2 and any other)

std::uint32_t TcosCard::selectMF() { return send({0x00, 0xA4, 0x00, 0x0C}); }
std::uint32_t TcosCard::selectGDO() {
  return inOrder([&] { return selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x2F, 0x02}); });
}
std::uint32_t TcosCard::selectApplication() {
  return inOrder([&] { return selectMF(); },
                 [&] {
                   return send({0x00, 0xA4, 0x04, 0x0C, 0x06, 0xD2, 0x76, 0x00, 0x00, 0x66, 0x01});
                 });
}
std::uint32_t TcosCard::selectCertificate1() {
  return inOrder([&] { return selectMF(); }, [&] { return selectApplication(); },
                 [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC0, 0x00}); });
}
// Sends only the file selection, so the application must already be current, for instance after
// selectCertificate1.
std::uint32_t TcosCard::selectCertificate2() {
  return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC2, 0x00});
}
std::uint32_t TcosCard::readBinary(ByteBuffer& buffer) {
  return readBinaryUntil(buffer, 0x6282, 0, false);
}
// Accepts only mode -1, which reads all records: one READ RECORD to start, then "next record"
// until the card answers 6A83, record not found. The loop bound limits this to 256 records in case
// that answer never comes.
std::uint32_t TcosCard::readRecords(ByteBuffer& buffer, std::int32_t mode) {
  if (mode != -1) return kNullArgument;
  std::uint32_t sw = send({0x00, 0xB2, 0x00, 0x00, 0x00});
  if (!isOk(sw)) return sw;
  m_terminal->getResponse(buffer, 0);
  for (int records = 0; records < 255; ++records) {
    sw = send({0x00, 0xB2, 0x00, 0x02, 0x00});
    if (sw == 0x6A83) return 0;
    if (!isOk(sw)) return sw;
    m_terminal->getResponse(buffer, 1);
  }
  return 0;
}
// The status words are not checked on the way: if selecting or reading yields fewer than 7 bytes,
// findIssuer answers 0xFF and no profile is built.
std::uint8_t TcosCard::identifyProfile() {
  selectMF();
  selectGDO();
  ByteBuffer gdo;
  readBinary(gdo);
  CardMgr* manager = cardManagerOf(m_terminal);
  std::uint8_t id = manager ? manager->findIssuer(&gdo) : 0xFF;
  // Two profiles share issuer key 0x90. If the directory DF02 can be selected under the MF the id
  // becomes 2 (DatevProfile), otherwise it stays 0x90 (E4KeyProfile). The MF is selected again
  // because the GDO was the last selection.
  if (id == 0x90) {
    selectMF();
    if (isOk(send({0x00, 0xA4, 0x01, 0x0C, 0x02, 0xDF, 0x02}))) id = 2;
  }
  return id;
}

// ---- STARCOS (type 3)

std::uint32_t StarcosCard::selectMF() { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}); }
std::uint32_t StarcosCard::selectGDO() {
  return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x2F, 0x02});
}
std::uint32_t StarcosCard::selectApplication() { return kNotSupported; }
std::uint32_t StarcosCard::selectCertificate1() { return kNotSupported; }
std::uint32_t StarcosCard::selectCertificate2() { return kNotSupported; }
std::uint32_t StarcosCard::readBinary(ByteBuffer& buffer) {
  return readBinaryUntil(buffer, 0x6282, 0, false);
}
std::uint32_t StarcosCard::readRecords(ByteBuffer&, std::int32_t) { return kNotSupported; }
std::uint8_t StarcosCard::identifyProfile() {
  selectMF();
  // A card on which 5015 can be selected is profile 3 whatever its GDO says; only the others are
  // looked up by issuer key.
  if (isOk(send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x15}))) return 3;
  selectGDO();
  ByteBuffer gdo;
  readBinary(gdo);
  CardMgr* manager = cardManagerOf(m_terminal);
  return manager ? manager->findIssuer(&gdo) : 0xFF;
}

// ---- MICADO (type 4)

std::uint32_t MicadoCard::selectMF() { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}); }
std::uint32_t MicadoCard::selectGDO() { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x2F, 0x02}); }
std::uint32_t MicadoCard::selectApplication() { return kNotSupported; }
std::uint32_t MicadoCard::selectCertificate1() { return kNotSupported; }
std::uint32_t MicadoCard::selectCertificate2() { return kNotSupported; }
std::uint32_t MicadoCard::readBinary(ByteBuffer& buffer) {
  // The only family that lets the read loop answer 61xx with GET RESPONSE.
  return readBinaryUntil(buffer, 0x6282, 0, true);
}
std::uint32_t MicadoCard::readRecords(ByteBuffer&, std::int32_t) { return kNotSupported; }
std::uint8_t MicadoCard::identifyProfile() { return 1; }

// ---- CardOS (type 5)

std::uint32_t CardOsCard::selectMF() { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}); }
std::uint32_t CardOsCard::selectGDO() {
  return inOrder([&] { return selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x2F, 0x02}); });
}
std::uint32_t CardOsCard::selectApplication() {
  return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x1F, 0xFF});
}
std::uint32_t CardOsCard::readBinary(ByteBuffer& buffer) {
  // The end word here is 6A86, so a 6282 from this card comes back to the caller as an error.
  return readBinaryUntil(buffer, 0x6A86, 0, false);
}
std::uint32_t CardOsCard::readRecords(ByteBuffer&, std::int32_t) { return kNotSupported; }
// Id 4 makes CardMgr::createProfile call back into createProfile below, which picks the actual
// profile.
std::uint8_t CardOsCard::identifyProfile() { return 4; }
std::uint32_t CardOsCard::selectTokenInformation() {
  return inOrder([&] { return selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x15}); },
                 [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x50, 0x32}); });
}
std::uint32_t CardOsCard::selectFE15() {
  return inOrder([&] { return selectMF(); }, [&] { return selectApplication(); },
                 [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0xFE, 0x15}); });
}
// Reads file 5032 under 5015 and looks for a known member's label in it; a failed select, a failed
// read or an unknown label gives null. The card's current file has changed afterwards, so later
// reads must select again.
CardProfile* CardOsCard::createProfile(Terminal* terminal) {
  if (!isOk(selectTokenInformation())) return nullptr;
  ByteBuffer information;
  if (!isOk(readBinary(information))) return nullptr;
  // The label is searched in all bytes read, zero bytes included.
  const std::string text(information.bytes().begin(), information.bytes().end());
  const CardOsMember* member = findCardOsMember(text);
  return member ? PELMO_NEW CardOsProfile(terminal, this, *member) : nullptr;
}

// ---- SECCOS (type 6)

std::uint32_t SeccosCard::selectMF() { return send({0x00, 0xA4, 0x00, 0x0C}); }
std::uint32_t SeccosCard::selectGDO() {
  return inOrder([&] { return selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x2F, 0x02}); });
}
std::uint32_t SeccosCard::selectApplication() {
  return inOrder([&] { return selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x01, 0x0C, 0x02, 0xAB, 0x00}); });
}
std::uint32_t SeccosCard::selectCertificate1() {
  return inOrder([&] { return selectApplication(); },
                 [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC0, 0x00}); });
}
// Both certificate selections start from the application, so unlike the TCOS pair they can be
// called in either order.
std::uint32_t SeccosCard::selectCertificate2() {
  return inOrder([&] { return selectApplication(); },
                 [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC5, 0x00}); });
}
std::uint32_t SeccosCard::readBinary(ByteBuffer& buffer) {
  // 6B00 is a second end word, for a read that starts past the end: a 500-byte file gives two full
  // blocks and then 6B00 at offset 500. The loop's own 0x6B00 for an offset above 0x7FFF is still
  // returned as an error.
  return readBinaryUntil(buffer, 0x6282, 0x6B00, false);
}
std::uint32_t SeccosCard::readRecords(ByteBuffer&, std::int32_t) { return kNotSupported; }
std::uint8_t SeccosCard::identifyProfile() { return 5; }

}  // namespace pelmo::card
