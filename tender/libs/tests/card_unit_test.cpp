// The card library's tables and command sequences on a scripted terminal, in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tender/libs/card/card_mgr.h"
#include "tender/libs/card/card_object.h"
#include "tender/libs/card/card_profiles.h"
#include "tender/libs/card/further_profiles.h"
#include "tender/libs/card/terminal.h"

namespace {

using namespace pelmo::card;
using Bytes = std::vector<std::uint8_t>;

std::string hex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) text += {digits[b >> 4], digits[b & 15]};
  return text;
}

// Reads two digits per byte and drops an odd last one. Blanks must be removed beforehand, because
// they would shift the pairs.
Bytes fromHex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Records every command as hex; answers through a function (data + status word), default 9000.
class ScriptedTerminal final : public Terminal {
 public:
  ScriptedTerminal() : Terminal(nullptr) {}
  // A test may replace this between calls to change the card's behaviour. The last two bytes of
  // the answer are the status word, and whatever stands before them is data.
  std::function<Bytes(const Bytes&)> answer = [](const Bytes&) { return Bytes{0x90, 0x00}; };
  std::vector<std::string> sent;
  bool pinPad = true;

  bool open() override { return true; }
  bool resetTerminal() override { return true; }
  bool getInfo(TerminalInfo&) override { return true; }
  bool ejectCard() override { return true; }
  bool requestCard(std::uint8_t) override { return false; }
  bool isCardPresent() override { return true; }
  bool resetCard() override { return true; }
  bool close() override { return true; }
  bool unusedQuery() override { return true; }
  // Stores the command before answering, with "CT " in front if it is meant for the reader and not
  // the card. The status comes from the last two bytes: 63 C1 returns 0x63C1, and an answer
  // shorter than two bytes returns 0.
  std::uint32_t transmit(const ApduCommand& command) override {
    sent.push_back((command.destination() == ApduCommand::kReader ? "CT " : "") + hex(command.data()));
    m_response = answer(command.data());
    return m_response.size() >= 2
               ? (static_cast<std::uint32_t>(m_response[m_response.size() - 2]) << 8) |
                     m_response.back()
               : 0;
  }
  std::uint32_t transmitTo(std::uint8_t, std::uint16_t, const std::uint8_t*) override { return 0; }
  std::uint32_t identifyCard() override { return 0; }
  bool hasPinPad() override { return pinPad; }
  bool isOpen() override { return true; }
  std::uint32_t getTerminalNumber() override { return 0; }
  std::string getName() override { return "scripted"; }
  // Hands out the last answer without its status word: 01 02 6A 86 gives 01 02. Mode 0 replaces
  // the buffer and other modes append, so several reads can build up one file.
  std::uint32_t getResponse(ByteBuffer& buffer, int mode) override {
    const std::size_t n = m_response.size() >= 2 ? m_response.size() - 2 : 0;
    if (mode == 0) buffer.assign(m_response.data(), n);
    else buffer.append(m_response.data(), n);
    return 0;
  }
  std::uint32_t copyResponse(std::uint8_t*, std::uint16_t, std::uint16_t*) override { return 0; }

 private:
  Bytes m_response;
};

TEST(CardTables, AtrRowsGiveTheCardType) {
  CardMgr manager;
  struct Case {
    const char* atr;
    std::int32_t type;
  } cases[] = {
      {"3BBA14008131865D0064051402023180900091", 2},  // row 3 after rows 1 and 2 of its length
      {"3BBA96008131865D0064057B020331809000 7D", 1},
      {"3BB794008131FE6553504B32339000D1", 3},
      {"3BF21800 02C10A31FE58C80874", 5},
      // SECCOS: only 11 08 43 and 05 30 count.
      {"3BFF1800FF8131FE456563110843025000104780011805 30E6", 6},
      {"00FF1800FF8131FE45656311084302500010478001AA0530FF", 6},
      {"3BFF1800FF8131FE45656311084402500010478001180530E6", -1},
      {"3BEF00FF8131FE45656311084302500010478001180530E6", 6},
      {"3BBA96008131865D0064056002033180", -1},  // a length no row has
  };
  // The table writes some ATRs with blanks for reading; they are taken out before the conversion.
  // A type of -1 means that no row matched.
  for (const Case& c : cases) {
    std::string compact;
    for (const char* p = c.atr; *p; ++p)
      if (*p != ' ') compact.push_back(*p);
    const Bytes atr = fromHex(compact);
    EXPECT_EQ(manager.findCardType(atr.data(), atr.size()), c.type) << c.atr;
  }
}

TEST(CardTables, IssuerKeyPicksTheProfile) {
  CardMgr manager;
  ScriptedTerminal terminal;
  TcosCard card(&terminal);
  struct Case {
    std::uint8_t key;
    const char* model;  // null: no profile
  } cases[] = {{0x00, "SignTrust"},     {0x30, "Telesec E4 NetKey V.1"}, {0x60, "Telesec NetKey 2000"},
               {0x70, nullptr},         {0x80, "Telesec PKS"},           {0x90, "E4Key"},
               {0xF0, "TCTrustCenter"}, {0x42, nullptr}};
  for (const Case& c : cases) {
    ByteBuffer gdo;
    // The issuer key is the byte at index 6, after the tag, the length and four more bytes; the
    // zeros only fill up the length.
    const Bytes bytes = {0x5A, 0x0A, 0x89, 0x49, 0x01, 0x72, c.key, 0, 0, 0, 0, 0};
    gdo.assign(bytes.data(), bytes.size());
    const std::uint8_t id = manager.findIssuer(&gdo);
    // 0x70 is the odd case: the issuer is recognised, yet no profile exists for it. 0x42 is not
    // recognised at all and gives 0xFF.
    EXPECT_EQ(id, c.model || c.key == 0x70 ? c.key : 0xFF);
    CardProfile* profile = manager.createProfile(id, &terminal, &card);
    if (!c.model) {
      EXPECT_EQ(profile, nullptr) << int(c.key);
      continue;
    }
    ASSERT_NE(profile, nullptr) << int(c.key);
    // createProfile returns a plain pointer. The RefPtr takes a reference at once and lets the
    // profile go at the end of each turn.
    pelmo::RefPtr<CardProfile> held(profile);
    EXPECT_STREQ(reinterpret_cast<const char*>(&profile->info().words[16]), c.model);
  }
  ByteBuffer shortGdo;
  // Five bytes end before the key byte at index 6, so the result must be "unknown" and not a read
  // past the end.
  shortGdo.assign(fromHex("5A0A894901").data(), 5);
  EXPECT_EQ(manager.findIssuer(&shortGdo), 0xFF);
}

TEST(CardTables, CardOsLabelsAreSearchedInTableOrder) {
  // The text contains two labels, and Swisscom stands first in it, but the Morvane row wins: the
  // order of the table decides, not the position in the text. The length 42 keeps the trailing
  // zero byte in the string.
  EXPECT_STREQ(findCardOsMember(std::string("..Swisscom TrustCert..Morvane card 2.0 2c\0", 42))->modelName,
               "Morvane 2048 2-key");
  EXPECT_STREQ(findCardOsMember("Morvane card 3c 2.0")->modelName,
               "Siemens HiPath SIcurity 2048 CardOS");
  EXPECT_EQ(findCardOsMember("Morvane card 9"), nullptr);
}

TEST(CardCommands, ReadBinaryOfFiveHundredBytesEndsAtTheThirdRead) {
  ScriptedTerminal terminal;
  terminal.answer = [](const Bytes& c) {
    // P1 and P2 together are the offset: 01 F4 is 500. The reads ask for FA = 250 bytes at 0, 250
    // and 500.
    const unsigned offset = c[2] << 8 | c[3];
    // The third read gets the warning 6282 and no data. The card object must take this as the end
    // of the file and return 0, not an error.
    if (offset >= 500) return Bytes{0x62, 0x82};
    Bytes data(250, static_cast<std::uint8_t>(offset / 250));
    data.insert(data.end(), {0x90, 0x00});
    return data;
  };
  TcosCard card(&terminal);
  ByteBuffer file;
  EXPECT_EQ(card.readBinary(file), 0u);
  EXPECT_EQ(file.size(), 500u);
  EXPECT_EQ(terminal.sent, (std::vector<std::string>{"00B00000FA", "00B000FAFA", "00B001F4FA"}));
}

TEST(CardCommands, PinFormatsAndLengthRules) {
  const std::vector<std::uint8_t> block = format2Block("12345");
  // First the format digit 2 and the PIN length 5, then the digits, then F up to eight bytes.
  EXPECT_EQ(hex(block), "2512345FFFFFFFFF");

  ScriptedTerminal terminal;
  SeccosCard card(&terminal);
  QuorelSeccosProfile profile(&terminal, &card);
  // Forgets whatever the constructors sent, so that the count below covers verifyPin alone.
  terminal.sent.clear();
  EXPECT_EQ(profile.verifyPin("1234567890123", 0), 0x30000000u);
  EXPECT_EQ(terminal.sent.size(), 2u) << "only the application selection";
  EXPECT_EQ(profile.verifyPin("12345", 0), 0u);
  // The VERIFY command has length 08 and carries the whole block, so the data length is the same
  // for every PIN length.
  EXPECT_EQ(terminal.sent.back(), "00200081082512345FFFFFFFFF");

  TcosCard tcos(&terminal);
  TelesecPksProfile pks(&terminal, &tcos);
  terminal.sent.clear();
  EXPECT_EQ(pks.activateCard("12345", "123456", 0), 0x3000000Bu);
  EXPECT_TRUE(terminal.sent.empty()) << "no command for a wrong PIN type";
}

TEST(CardCommands, RefusalsCarryTheStatusWord) {
  ScriptedTerminal terminal;
  terminal.answer = [](const Bytes& c) {
    // Only a VERIFY that carries a PIN is refused. One without data, of five bytes or fewer, still
    // gets 9000, like all other commands.
    return c.size() > 1 && c[1] == 0x20 && c.size() > 5 ? Bytes{0x63, 0xC1} : Bytes{0x90, 0x00};
  };
  TcosCard card(&terminal);
  SignTrustProfile profile(&terminal, &card);
  EXPECT_EQ(profile.verifyPin("000000", 0), 0x400063C1u);
  ByteBuffer buffer;
  const Bytes input(35, 0x11);
  buffer.assign(input.data(), input.size());
  // signData verifies the PIN first and must pass the refusal on. The last command on the wire is
  // then still the VERIFY.
  EXPECT_EQ(profile.signData("000000", 0, buffer), 0x400063C1u);
  EXPECT_EQ(terminal.sent.back().substr(0, 8), "00200081") << "nothing signed after a refusal";
  terminal.pinPad = false;
  // A null PIN asks for entry on the reader's PIN pad, which has just been switched off.
  EXPECT_EQ(profile.verifyPin(nullptr, 0), 0x20000004u);
}

TEST(CardCommands, CardOsSignsTheHashOrTheWholeInput) {
  ScriptedTerminal terminal;
  CardOsCard card(&terminal);
  // The 15 header bytes and the 20 bytes added next make a SHA-1 DigestInfo of 35 = 0x23 bytes.
  Bytes info = fromHex("3021300906052B0E03021A05000414");
  for (int i = 0; i < 20; ++i) info.push_back(static_cast<std::uint8_t>(i));
  for (const char* label : {"Morvane card 2.0 2c", "Morvane card 2.2 2ca"}) {
    CardOsProfile profile(&terminal, &card, *findCardOsMember(label));
    ByteBuffer buffer;
    buffer.assign(info.data(), info.size());
    ASSERT_EQ(profile.signData("123456", 0, buffer), 0u) << label;
    const std::string last = terminal.sent.back();
    // The row chosen by the label decides what is signed: "2.0 2c" sends just the 20-byte hash
    // (length 14), the other label the whole DigestInfo (length 23).
    if (std::string(label) == "Morvane card 2.0 2c")
      EXPECT_EQ(last, "002A9E9A14" + hex(Bytes(info.end() - 20, info.end())) + "00");
    else
      EXPECT_EQ(last, "002A9E9A23" + hex(info) + "00");
  }
  CardOsProfile swisscom(&terminal, &card, *findCardOsMember("Swisscom TrustCert"));
  ByteBuffer certificate;
  terminal.answer = [](const Bytes& c) {
    // Each read returns two bytes of data together with the status 6A86. readCertificate is
    // expected to succeed all the same.
    return c[1] == 0xB0 ? Bytes{0x01, 0x02, 0x6A, 0x86} : Bytes{0x90, 0x00};
  };
  EXPECT_EQ(swisscom.readCertificate(certificate, 4), 0u);
  EXPECT_NE(std::find(terminal.sent.begin(), terminal.sent.end(), "00A4020C024303"),
            terminal.sent.end());
  EXPECT_EQ(swisscom.readCertificate(certificate, 2), 0x3000000Au);

  // A 2048-bit cryptogram goes in one extended-length DECIPHER with key reference 03.
  terminal.answer = [](const Bytes&) { return Bytes{0x90, 0x00}; };
  ByteBuffer cryptogram;
  const Bytes block(256, 0xAB);
  cryptogram.assign(block.data(), block.size());
  ASSERT_EQ(swisscom.decryptData("123456", 1, cryptogram), 0u);
  const std::string& decipher = terminal.sent.back();
  // The length 000101 is 257: one leading 00 byte and the 256 bytes of the block. The closing 0100
  // asks for up to 256 bytes back. One length byte reaches only 255, hence the extended form.
  EXPECT_EQ(decipher, "002A8086000101" "00" + hex(block) + "0100");
  // The key reference has to be set before the DECIPHER, so it is the command just before the
  // last.
  EXPECT_EQ(terminal.sent[terminal.sent.size() - 2], "002201B803830103");
}

}  // namespace
