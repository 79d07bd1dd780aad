// The card block of the support report from CardInfo records, and the reader step through a
// stand-in card library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tender/tools/diagkit/card_info.h"
#include "tender/tools/diagkit/card_readers.h"
#include "testing/files.h"

namespace {

using diagkit::CardInfo;

// The base record that the text tests start from. A PIN type is an index into retryCounters, and
// the negative counters stand for states: -1 prints as "abgelaufen", -2 as "nicht aktiv", -3 as
// "unbekannt". The types 0 to 4 thus reach each state and the two real counts, 3 and 0.
CardInfo onePinCard() {
  CardInfo info;
  info.modelId = 0x1a2b;
  info.pinCount = 1;
  info.pinTypes = {2, 0, 0, 0, 0};
  info.retryCounters = {-1, -2, -3, 3, 0};
  info.signatureCertificates = 1;
  info.encryptionCertificates = 2;
  info.multipleUse = 0;
  info.pinProtection = 3;
  info.modelName = "Signaturkarte V2";
  return info;
}

TEST(CardText, OnePinCardGivesTheGlobalPinLineAndTheCountersInHex) {
  EXPECT_EQ(diagkit::cardText(onePinCard()),
            "Anzahl der m\xC3\xB6glichen falschen PIN-Eingaben:\r\n"
            "Globale PIN : unbekannt\r\n"
            "\r\n"
            "1. Anzahl der Sig Zertifikate\t\t: 1\r\n"
            "2. Anzahl der EncDec Zertifikate\t: 2\r\n"
            "3. Anzahl der Pin's             \t: 1\r\n"
            "4. interne Model-Id             \t: 0x1a2b\r\n"
            "5. Pin Types                    \t: 2  0  0  0  0  \r\n"
            "6. Retry Counter                \t: ffffffff  fffffffe  fffffffd  3  0  \r\n"
            "7. Flag multiple Use            \t: NEIN\r\n"
            "8. Flag Pin Protection          \t: \r\n"
            "9. Model Name                   \t: Signaturkarte V2\r\n");
}

// One variation of onePinCard. signaturePin and decryptionPin are PIN types, that is, indexes into
// the counters and not counts. pinLines is expected directly after the block's first line, flags
// anywhere in the text.
struct PinLineCase {
  const char* name;
  std::int32_t pinCount;
  std::int32_t signaturePin, decryptionPin;
  std::int32_t multipleUse, protection;
  const char* pinLines;
  const char* flags;
};

// With the counters {-1, -2, -3, 3, 0}, types 3 and 4 give "3" and "0", and type 7 lies past the
// five counters and must give "unbekannt". The multipleUse values 0 and 2 both expect NEIN, so the
// flag is not a plain test for non-zero.
const PinLineCase kPinLineCases[] = {
    {"one PIN: expired", 1, 0, 1, 1, 0, "Globale PIN : abgelaufen\r\n\r\n",
     "7. Flag multiple Use            \t: JA\r\n8. Flag Pin Protection          \t: NullPin-Verfahren\r\n"},
    {"two PINs: not active and unknown", 2, 1, 2, 1, 1,
     "Signatur-PIN         : nicht aktiv\r\nEntschl\xC3\xBCsselungs-PIN : unbekannt\r\n\r\n",
     "7. Flag multiple Use            \t: JA\r\n8. Flag Pin Protection          \t: TransportPin-Verfahren\r\n"},
    {"two PINs: counts", 2, 3, 4, 2, 2,
     "Signatur-PIN         : 3\r\nEntschl\xC3\xBCsselungs-PIN : 0\r\n\r\n",
     "7. Flag multiple Use            \t: NEIN\r\n8. Flag Pin Protection          \t: Kein Sicherungsverfahren\r\n"},
    {"a PIN type outside the counters", 1, 7, 0, 0, 2, "Globale PIN : unbekannt\r\n\r\n",
     "7. Flag multiple Use            \t: NEIN\r\n8. Flag Pin Protection          \t: Kein Sicherungsverfahren\r\n"},
};

// The second PIN type is set for one-PIN cards too. The blank line expected right after "Globale
// PIN" shows that it is then ignored.
TEST(CardText, PinLinesAndFlagsFollowTheRecord) {
  for (const PinLineCase& c : kPinLineCases) {
    SCOPED_TRACE(c.name);
    CardInfo info = onePinCard();
    info.pinCount = c.pinCount;
    info.pinTypes[0] = c.signaturePin;
    info.pinTypes[1] = c.decryptionPin;
    info.multipleUse = c.multipleUse;
    info.pinProtection = c.protection;
    const std::string text = diagkit::cardText(info);
    const std::string head = "Anzahl der m\xC3\xB6glichen falschen PIN-Eingaben:\r\n";
    // Compares exactly as many bytes as the case expects, starting where the heading ends, so a
    // missing or additional PIN line before the blank line fails here.
    EXPECT_EQ(text.substr(head.size(), std::string(c.pinLines).size()), c.pinLines);
    EXPECT_NE(text.find(c.flags), std::string::npos) << text;
  }
}

// Fixes the record's layout by offset: model id at 0, PIN count at 4, first retry counter at 28,
// PIN protection at 60, name from 64 to 127. The bytes 34 12 must read as 0x1234, and four bytes
// FF as -1, which shows that the counters are signed.
TEST(CardText, RecordBytesAreReadLittleEndianWithTheNameCutAt64) {
  std::uint8_t bytes[CardInfo::kSize] = {};
  bytes[0] = 0x34, bytes[1] = 0x12;                    // model id 0x1234
  bytes[4] = 2;                                        // two PINs
  for (int i = 28; i < 32; ++i) bytes[i] = 0xFF;       // first retry counter -1
  bytes[60] = 1;                                       // transport PIN
  // The name fills its field to the last byte, so only the field's width can end it; code that
  // looked for a closing zero would read on past byte 127.
  for (int i = 64; i < 128; ++i) bytes[i] = 'A';       // a name without its zero
  const CardInfo info = CardInfo::fromBytes(bytes);
  EXPECT_EQ(info.modelId, 0x1234);
  EXPECT_EQ(info.pinCount, 2);
  EXPECT_EQ(info.retryCounters[0], -1);
  EXPECT_EQ(info.pinProtection, 1);
  EXPECT_EQ(info.modelName, std::string(64, 'A'));
}

TEST(CardReaders, ListsEachOpenedTerminalAndEndsTheLibraryLast) {
  qem::testing::TempFolder folder("diagkit_readers");
  const std::string record = folder.File("calls.txt");
  setenv("DIAGKIT_CARD_RECORD", record.c_str(), 1);
  {
    diagkit::CCardLibrary library(FAKE_CARD_LIBRARY);
    ASSERT_TRUE(library.isLoaded());
    const auto readers = diagkit::listReaders(library);
    // An ASSERT, because the lines below index both entries and must not run with fewer.
    ASSERT_EQ(readers.size(), 2u);
    EXPECT_EQ(readers[0].interfaceText, "CTAPI-Kartenleser");
    EXPECT_EQ(readers[0].maker, "Kartenbau AG");
    EXPECT_EQ(readers[0].readerType, "KB-100");
    EXPECT_EQ(readers[0].version, "2.1");
    EXPECT_EQ(readers[0].card, "STARCOS 3.0");
    EXPECT_NE(readers[0].cardText.find("Signatur-PIN         : 3\r\n"), std::string::npos);
    EXPECT_EQ(readers[1].interfaceText, "PCSC-Kartenleser");
    EXPECT_EQ(readers[1].maker, "Virtual PCD 00 00");
    EXPECT_EQ(readers[1].readerType, "");
    EXPECT_EQ(readers[1].card, "CardOS M4.4");
    EXPECT_NE(readers[1].cardText.find("Globale PIN : 5\r\n"), std::string::npos);
  }
  unsetenv("DIAGKIT_CARD_RECORD");
  // Read only after the inner block has ended, because "exit" is written when library is
  // destroyed. Three opens but two closes and two readers: the first terminal did not open, so it
  // is neither listed nor closed. Each opened terminal is closed before the next open.
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(record),
            "enable 0\nenable 1\nopen 0\nopen 1\nclose 101\nopen 2\nclose 102\nexit\n");
}

// Covers a path without a file and an empty path. In both cases the object can still be made and
// handed to listReaders, which returns an empty list, so the analysis needs no check of its own
// beforehand.
TEST(CardReaders, WithoutACardLibraryNothingIsListed) {
  qem::testing::TempFolder folder("diagkit_no_library");
  diagkit::CCardLibrary missing(folder.File("pelmocard2.so"));
  EXPECT_FALSE(missing.isLoaded());
  EXPECT_TRUE(diagkit::listReaders(missing).empty());
  diagkit::CCardLibrary unnamed("");
  EXPECT_TRUE(diagkit::listReaders(unnamed).empty());
}

}  // namespace
