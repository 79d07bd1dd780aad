// The card repairs on scripted cards: the health cards' signature-count limit from tag 9F22
// inside 7B, their names by serial and PIN renames; the tax advisers' card names by the record's
// last byte; the postal-service card's signature entries.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "modules/validation/qemRegCert/card_repairs.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

// The loop variable is unsigned so that bytes from 80 up index the digit table correctly: A4 gives
// 'A' (10) and then '4'. The digits are upper case, and the scripted answers are looked up by
// exactly this text.
std::string RepairHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Takes two digits at a time, so "9000" gives the bytes 90 and 00; a single digit left at the end
// is dropped. std::stoi throws on a pair that does not start with a hex digit.
std::string RepairBytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Each answer is keyed by the whole command in upper-case hex, and a command without an entry gets
// 6A82. Transmit returns true in either case, so a failure reaches the repair code as a status
// word and not as a broken connection.
class RepairCard final : public CqemRegCertCard {
 public:
  bool Transmit(const std::string& command, std::string& response) override {
    const std::string hex = RepairHex(command);
    sent.push_back(hex);
    const auto it = answers.find(hex);
    response = RepairBytes(it == answers.end() ? std::string("6A82") : it->second);
    return true;
  }
  std::map<std::string, std::string> answers;
  std::vector<std::string> sent;
};

// SELECT by application identifier: 06 is the length of the six bytes that follow. The three
// commands must match what the repair code sends byte for byte, or the card answers 6A82.
constexpr char kApplication[] = "00A4040C06D27600006601";
constexpr char kSelect1500[] = "00A4020002001500";
// READ RECORD for record 1 of the selected file, with 00 as the expected length.
constexpr char kRecord[] = "00B2010400";

TEST(CardRepairs, HealthCardLimitNameAndPins) {
  struct Case {
    const char* what;
    const char* record;  // hex with status, or null: the read fails
    LONG limit;
  };
  // In the first row 7B has length 06 and holds 9F22 01 05 and C1 00, so the limit is 5. In the
  // second, 81 02 AABB has to be skipped before 9F22 01 0A gives 10. The other rows fall back to
  // 1.
  const Case kCases[] = {
      {"9F22 inside 7B", "7B069F220105C1009000", 5},
      {"9F22 after another element", "7B0A8102AABB9F22010A82009000", 10},
      {"no 9F22", "7B03810100" "9000", 1},
      {"9F22 outside 7B only", "9F2201059000", 1},
      {"read fails", nullptr, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RepairCard card;
    card.answers = {{kApplication, "9000"}, {kSelect1500, "9000"}};
    // With a null record the command stays unscripted and gets 6A82, which is the failed read.
    if (c.record) card.answers[kRecord] = c.record;
    std::string name = "eHBA";
    std::vector<CqemRepairPin> pins = {{"QES-PIN", {3, 3, 0}}, {"PIN", {1, 1, 1}}, {"Other", {2, 2, 2}}};
    EXPECT_EQ(CqemRepairHealthCard(card, "80276001081610001", name, pins), c.limit);
    EXPECT_EQ(name, "medisign eHBA");
    EXPECT_EQ(pins[0].name, "Signatur-PIN");
    EXPECT_EQ(pins[1].name, "Karten-PIN") << "renamed even without a limit";
    EXPECT_EQ(pins[2].name, "Other");
    // A limit of 1 leaves the signature PIN's own 3 in place. A higher limit replaces the first
    // two values, so 5 turns 3, 3, 0 into 5, 5, 0.
    const LONG expected = c.limit == 1 ? 3 : c.limit;
    EXPECT_EQ(pins[0].limits[0], expected);
    EXPECT_EQ(pins[0].limits[1], expected);
    EXPECT_EQ(pins[0].limits[2], 0);
    EXPECT_EQ(pins[1].limits[0], 1) << "the card PIN keeps its limits";
  }
  // Nothing is scripted here, so the very first SELECT gets 6A82. The name is still set, which
  // shows that it comes from the serial and needs no answer from the card.
  RepairCard silent;
  std::string name = "Some card";
  std::vector<CqemRepairPin> none;
  EXPECT_EQ(CqemRepairHealthCard(silent, "927600353211x", name, none), 1);
  EXPECT_EQ(name, "medisign ZOD Card");
  EXPECT_EQ(silent.sent, std::vector<std::string>{kApplication}) << "the first failure ends the reads";
}

TEST(CardRepairs, TaxAdvisersCardNamedByTheRecordsLastByte) {
  struct Case {
    const char* name;
    const char* record;
    const char* after;
  };
  // The byte before the status 9000 decides: FF gives the plain short name, 64 (100 in decimal)
  // the name with the number, and 07 changes nothing. The last row has one space where the others
  // have two, and this name is left alone even with FF.
  const Case kCases[] = {
      {"Signaturkarte  (Datev eG)", "0102FF9000", "DATEV MCard"},
      {"Signaturkarte  (Datev eG)", "0102649000", "DATEV MCard 100"},
      {"Signaturkarte  (Datev eG)", "0102079000", "Signaturkarte  (Datev eG)"},
      {"Signaturkarte (Datev eG)", "0102FF9000", "Signaturkarte (Datev eG)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.record);
    RepairCard card;
    card.answers = {{kApplication, "9000"}, {kSelect1500, "9000"}, {kRecord, c.record}};
    std::string name = c.name;
    CqemRepairTaxAdvisersCard(card, name);
    EXPECT_EQ(name, c.after);
  }
}

// A certificate with the key usage given, made by openssl (DER).
std::string RepairCert(const std::string& tag, const char* keyUsage) {
  const std::string key = qem::testing::TempPath(tag + ".key");
  const std::string der = qem::testing::TempPath(tag + ".der");
  // The option -nodes leaves the key without a passphrase, so openssl does not stop to ask for
  // one. The keyUsage extension is what the postal repair tells the two certificates apart by.
  const auto made = qem::testing::RunCommand(
      {"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", key, "-subj",
       "/CN=" + tag, "-days", "30", "-addext", std::string("keyUsage=") + keyUsage, "-outform",
       "DER", "-out", der});
  // EXPECT is needed because the ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return qem::testing::ReadWholeFile(der);
}

TEST(CardRepairs, PostalCardSignatureEntriesGetTheirMse) {
  const std::string signing = RepairCert("postal-ds", "digitalSignature");
  const std::string enciphering = RepairCert("postal-ke", "keyEncipherment");
  // Eight characters and 27 zeros put "CD" at positions 35 and 36, counted from 0. The repair
  // carries these two characters over into the new text.
  const std::string old = "002241B6" + std::string(27, '0') + "CD0000";  // characters 35, 36: "CD"
  std::vector<CqemRegCertEntry> entries = {
      {signing, "c", CqemRegCertEntry::kUsageSignature, 3, 0},
      {signing, "c", CqemRegCertEntry::kUsageSignature, 3, 0},
      {enciphering, "c", CqemRegCertEntry::kUsageSignature, 3, 0},
      {signing, "c", 0x10000, 3, 0},
  };
  for (auto& entry : entries) entry.securityEnvironment = old;
  // This text already has the postal form, but with a lower-case "a4" and its own key part AA. It
  // must come through unchanged, so the form has to be recognised whatever the case of its
  // letters.
  entries[1].securityEnvironment = "002241a405840380AA00";
  // The result tells whether an entry was changed; here the first entry alone is enough for true.
  EXPECT_TRUE(CqemRepairPostalCard(entries));
  EXPECT_EQ(entries[0].securityEnvironment, "002241A405840380CD00");
  EXPECT_EQ(entries[0].keyReference, "88");
  EXPECT_EQ(entries[0].keyKind, 2u);
  EXPECT_EQ(entries[1].securityEnvironment, "002241a405840380AA00") << "already repaired";
  EXPECT_EQ(entries[2].securityEnvironment, old) << "no digitalSignature";
  EXPECT_EQ(entries[3].securityEnvironment, old) << "no signature usage";
  EXPECT_FALSE(CqemRepairPostalCard(entries)) << "a second pass changes nothing";
}

}  // namespace

namespace {

// A self-signed certificate of that subject (so its issuer too), made by openssl (DER).
std::string NamedRepairCert(const std::string& tag, const std::string& subject) {
  const std::string key = qem::testing::TempPath(tag + ".key");
  const std::string der = qem::testing::TempPath(tag + ".der");
  const auto made = qem::testing::RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:1024",
                                              "-nodes", "-keyout", key, "-subj", subject, "-days",
                                              "30", "-outform", "DER", "-out", der});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return qem::testing::ReadWholeFile(der);
}

// CardOS cards: the two named cards lift the limits of their PIN entry; on others a QuoVadis
// certificate's empty or ";" reference lists become "01;" and PIN entry 0 loses its limits.
TEST(CardRepairs, CardOsCardsLiftLimitsAndQuoVadisReferences) {
  const std::string quoVadis = NamedRepairCert("quovadis", "/CN=QuoVadis Qualified CA G1");
  const std::string other = NamedRepairCert("other-ca", "/O=Other/OU=Other Trust Unit");
  struct CardOsCase {
    const char* name;
    const std::string* der;
    const char* firstPins;
    size_t liftedPin;  // 99: none
    const char* firstAfter;
  };
  // The first two rows depend on the card's name and lift entry 0 or entry 3. The next two depend
  // on the certificate: ";" becomes "01;", while "SIGG;" is kept although PIN entry 0 is lifted
  // all the same. The last row matches neither rule.
  const CardOsCase kCases[] = {
      {"TC QSign unlimited", &other, "", 0, ""},
      {"BA PKCS#15 Mass-Signature Card", &other, "", 3, ""},
      {"Signaturkarte", &quoVadis, ";", 0, "01;"},
      {"Signaturkarte", &quoVadis, "SIGG;", 0, "SIGG;"},
      {"Signaturkarte", &other, "", 99, ""},
  };
  for (const CardOsCase& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.firstPins);
    std::vector<CqemRegCertEntry> entries = {{*c.der, "R;1;C000", CqemRegCertEntry::kUsageSignature, 2, 0}};
    entries[0].firstPins = c.firstPins;
    // Four entries, so that index 3 of the second row exists. The limits start at 1 to make a
    // lifted 0 visible.
    std::vector<CqemRepairPin> pins(4);
    for (auto& pin : pins) pin.limits[0] = pin.limits[1] = pin.limits[2] = 1;
    // True is expected when a PIN entry was lifted or the first list changed, which leaves false
    // for the last row alone.
    EXPECT_EQ(CqemRepairCardOsCard(c.name, entries, pins),
              c.liftedPin != 99 || std::string(c.firstAfter) != c.firstPins);
    EXPECT_EQ(entries[0].firstPins, c.firstAfter);
    // The second list starts empty in each row, so it is filled in even where the first list was
    // kept.
    EXPECT_EQ(entries[0].secondPins, c.der == &quoVadis ? "01;" : "");
    // The loop covers the untouched entries too, so lifting one too many is caught. The value 99
    // matches no index.
    for (size_t i = 0; i < pins.size(); ++i)
      EXPECT_EQ(pins[i].limits[2], i == c.liftedPin ? 0 : 1) << "PIN entry " << i;
  }
}

// A medical-service card is named by the first NKS entry whose subject unit begins with the
// domain text.
TEST(CardRepairs, MedicalServiceCardsAreNamedByTheirUnit) {
  // The unit is written in lower case here while the test passes "MDK", so the comparison must
  // ignore case. The expected name carries the capitals of the text passed in.
  const std::string medical = NamedRepairCert("mdk", "/OU=mdk Nordrhein/CN=Gutachter");
  const std::string doctor = NamedRepairCert("doctor", "/OU=Praxis/CN=Arzt");
  const std::string nks = "3B;1;00A4040C07D2760000030102;00A4020C024331";
  struct MedicalCase {
    const char* what;
    std::vector<CqemRegCertEntry> entries;
    const char* name;
  };
  // In the first row the search must go past an entry with another unit. The second has the right
  // unit, but its path selects another application than the NKS text does, so the name stays.
  const MedicalCase kCases[] = {
      {"NKS entry of the service", {{doctor, nks, 1, 2, 0}, {medical, nks, 1, 2, 0}}, "MDK-Karte"},
      {"the unit outside NKS", {{medical, "3B;1;00A4040C06D27600006601;C000", 1, 2, 0}}, "Karte"},
      {"another unit", {{doctor, nks, 1, 2, 0}}, "Karte"},
  };
  for (const MedicalCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string name = "Karte";
    CqemNameMedicalServiceCard(c.entries, "MDK", name);
    EXPECT_EQ(name, c.name);
  }
}

}  // namespace
