// Extension texts by extension id, the extension list, QC statements, monetary values and
// distribution points.
#include "core/cert/extension.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/debug_log.h"
#include "core/der/time_value.h"
#include "core/cert/dist_point_list.h"
#include "core/cert/extension_list.h"
#include "core/cert/monetary_value.h"
#include "core/cert/oid_item.h"
#include "core/cert/policy_list.h"
#include "core/cert/qc_statement_list.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/ident/oid_to_id.h"
#include "testing/files.h"

namespace {

using namespace qem::cert::test;

// The numbered texts without a German default answer "T<n>"; the others keep their defaults.
const char kNumbered[] =
    " 403 410 411 415 416 417 418 419 420 421 422 423 846 4989 5179 5219 5292 5293 ";

// A complete Name: a SEQUENCE of one SET holding one attribute, CN with a PrintableString. Wrapped
// in [4] it serves as a directoryName, which is rendered as "CN = CA\r\n".
const std::string kExtensionCaName =
    Tlv(0x30, Tlv(0x31, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x13, "CA"))));
// Currency, amount 5 and exponent 3, which means 5 * 10^3 = 5000.
const std::string kEur5000 = Tlv(0x30, Tlv(0x13, "EUR") + Hex("02 01 05 02 01 03"));

// Result code and text travel together, because the cases check both and failing values have an
// expected text as well.
struct ExtensionText {
  DWORD result;
  std::string text;
};

// Builds an extension by hand, without a list or a certificate. content is the bare value; the
// OCTET STRING that GetText expects around it is added here. The text starts as "stale", so an
// expected "" proves that it was cleared.
ExtensionText TextOf(const char* oid, const std::string& content) {
  CqemExtension extension;
  extension.m_oid = Bytes(Oid(oid));
  // The id is derived from the OID just stored, so m_oid must be set first. An OID without a known
  // id gives -1 and is rendered as a plain dump.
  extension.m_lId = CqemOidToId(extension.m_oid);
  extension.m_value = Bytes(Tlv(0x04, content));
  CqemString text("stale");
  const DWORD rc = extension.GetText(text);
  return {rc, ToStd(text)};
}

// Gives the expected text of a time in the same default form that the extension texts use, so no
// expected value spells that form out.
std::string Formatted(const char* utc) {
  CqemTime time;
  CqemString text;
  EXPECT_EQ(time.SetText(utc), QEM_S_OK);
  EXPECT_EQ(time.Format(text, ""), QEM_S_OK);
  return ToStd(text);
}

// Members are constructed in the order of their declaration and destroyed in reverse. texts_ must
// stay in front of scope_, which takes its address and has to end first.
class Extension : public ::testing::Test {
 protected:
  Extension() : texts_(kNumbered), scope_(&texts_) {}
  FakeLanguageTexts texts_;
  ScopedLanguageTexts scope_;
};

TEST_F(Extension, TextsById) {
  // content goes to TextOf without its OCTET STRING. The result differs by extension: some texts
  // report 1, some QEM_S_OK, and a value that can't be read in one of the latter gives
  // QEM_E_EXCEPTION with an empty text.
  struct Case {
    const char* name;
    const char* oid;
    std::string content;
    DWORD result;
    std::string text;
  };
  // In the key usage rows the first content byte is the number of unused bits: 03 02 06 C0 leaves
  // the bits 11, which are T415 and T416, and 03 03 07 FF 80 leaves nine set bits, T415 to T423.
  // The path length 200 needs two bytes, 00 C8, since C8 alone would be negative. Of several
  // certificate policies only the first is shown, and a monetary limit may be wrapped in a SET. An
  // extension without a text of its own is dumped as hex.
  const Case kCases[] = {
      {"keyUsage digitalSignature, nonRepudiation", "2.5.29.15", Hex("03 02 06 C0"), 1,
       "T415\r\nT416\r\n"},
      {"keyUsage every bit", "2.5.29.15", Hex("03 03 07 FF 80"), 1,
       "T415\r\nT416\r\nT417\r\nT418\r\nT419\r\nT420\r\nT421\r\nT422\r\nT423\r\n"},
      {"keyUsage without bits", "2.5.29.15", Hex("03 01 00"), 1, ""},
      {"extKeyUsage", "2.5.29.37", Tlv(0x30, Oid("1.3.6.1.5.5.7.3.2") + Oid("1.2.3.4")), 1,
       "Client-Authentifizierung\r\n1.2.3.4\r\n"},
      {"extKeyUsage, every named usage", "2.5.29.37",
       Tlv(0x30, Oid("1.3.6.1.5.5.7.3.1") + Oid("1.3.6.1.5.5.7.3.3") + Oid("1.3.6.1.5.5.7.3.4") +
                     Oid("1.3.6.1.5.5.7.3.8") + Oid("1.3.6.1.5.5.7.3.9") +
                     Oid("1.3.6.1.4.1.311.10.3.4") + Oid("1.3.6.1.4.1.311.10.3.4.1") +
                     Oid("1.3.6.1.4.1.311.20.2.1") + Oid("1.3.6.1.4.1.311.20.2.2")),
       1,
       "Server-Authentifizierung\r\nCode-Signatur\r\nSichere Email\r\nZeitstempel\r\n"
       "OCSP-Signatur\r\nEFS Dateisystemverschl\xC3\xBCsselung\r\n"
       "EFS Dateisystemwiederherstellung\r\nEnrollmentAgent\r\nSmartcard-Anmeldung\r\n"},
      {"basicConstraints end entity", "2.5.29.19", Hex("30 00"), 1, "T403: T5293"},
      {"basicConstraints CA, pathLen 0", "2.5.29.19", Hex("30 06 01 01 FF 02 01 00"), 1,
       "T403: T5292"},
      {"basicConstraints CA, pathLen 3", "2.5.29.19", Hex("30 06 01 01 FF 02 01 03"), 1,
       "T403: T5292; T5179: 3"},
      {"basicConstraints CA, pathLen 200", "2.5.29.19", Hex("30 07 01 01 FF 02 02 00 C8"), 1,
       "T403: T5292; T5179: 200"},
      {"subjectKeyIdentifier", "2.5.29.14", Hex("04 03 0A 0B 0C"), 1, "0A 0B 0C "},
      {"authorityKeyIdentifier", "2.5.29.35",
       Tlv(0x30, Hex("80 02 01 02") + Tlv(0xA1, Tlv(0xA4, kExtensionCaName)) + Hex("82 02 10 00")),
       1, "T5219:\r\n   01 02 \r\nT410:\r\n   CN = CA\r\nT411:\r\n   0x1000"},
      {"subjectAltName", "2.5.29.17", Tlv(0x30, Tlv(0x81, "a@b.de") + Tlv(0x86, "http://x/")), 1,
       "a@b.de\r\nhttp://x/"},
      {"issuerAltName", "2.5.29.18", Tlv(0x30, Tlv(0xA4, kExtensionCaName)), 1, "CN = CA\r\n"},
      {"privateKeyUsagePeriod", "2.5.29.16",
       Tlv(0x30, Tlv(0x80, "20240101000000Z") + Tlv(0x81, "20250101000000Z")), QEM_S_OK,
       "Verwendungsbegin:\r\n   " + Formatted("20240101000000Z") + "\r\nVerwendungsende:\r\n   " +
           Formatted("20250101000000Z")},
      {"privateKeyUsagePeriod without SEQUENCE", "2.5.29.16", Tlv(0x80, "20240101000000Z"),
       QEM_E_EXCEPTION, ""},
      {"authorityInfoAccess", "1.3.6.1.5.5.7.1.1",
       Tlv(0x30, Tlv(0x30, Oid("1.3.6.1.5.5.7.48.1") + Tlv(0x86, "http://ocsp/")) +
                     Tlv(0x30, Oid("1.3.6.1.5.5.7.48.2") + Tlv(0x86, "http://ca/ca.cer"))),
       1,
       "OCSP\r\n   Zugriffsmethode=Onlinestatusprotokoll des Zertifikats(1.3.6.1.5.5.7.48.1)"
       "\r\n      Alternativer Name:\r\n         URL=http://ocsp/\r\n"
       "1.3.6.1.5.5.7.48.2=http://ca/ca.cer"},
      {"cRLDistributionPoints", "2.5.29.31",
       Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, "http://crl/1.crl")))) +
                     Tlv(0x30, Tlv(0xA2, Tlv(0xA4, kExtensionCaName)))),
       1, "http://crl/1.crl\r\nCN = CA\r\n"},
      {"certificatePolicies, first policy only", "2.5.29.32",
       Tlv(0x30, Tlv(0x30, Oid("1.2.3.4") + Tlv(0x30, Tlv(0x30, Oid("1.3.6.1.5.5.7.2.1") +
                                                                    Tlv(0x16, "http://cps/")))) +
                     Tlv(0x30, Oid("1.2.3.5"))),
       1, "1.2.3.4\r\n1.3.6.1.5.5.7.2.1=http://cps/\r\n"},
      {"certificatePolicies, the policy with its own text", "2.5.29.32",
       Tlv(0x30, Tlv(0x30, Oid("1.3.6.1.4.1.7879.13.11") +
                               Tlv(0x30, Tlv(0x30, Oid("1.3.6.1.5.5.7.2.1") +
                                                       Tlv(0x16, "http://cps/"))))),
       1,
       "[1] Zertifikatsrichtlinie: [1,1] Richtlinienqualifierinformationen:\r\n"
       "      Richtlinienqualifier Id=CPS (1.3.6.1.5.5.7.2.1)\r\nhttp://cps/"},
      {"qcStatements", "1.3.6.1.5.5.7.1.3",
       Tlv(0x30, Tlv(0x30, Oid("0.4.0.1862.1.1")) + Tlv(0x30, Oid("0.4.0.1862.1.2") + kEur5000)), 1,
       "QcCompliance\r\nMonetaryLimit\r\n   W\xC3\xA4hrung: EUR (Iso4217CurrencyCode)\r\n"
       "   Betrag: 5000"},
      {"monetaryLimit", "1.3.36.8.3.4", kEur5000, QEM_S_OK,
       "W\xC3\xA4hrung: EUR (Iso4217CurrencyCode)\r\nBetrag: 5000"},
      {"monetaryLimit in a SET", "1.3.36.8.3.4", Tlv(0x31, kEur5000), QEM_S_OK,
       "W\xC3\xA4hrung: EUR (Iso4217CurrencyCode)\r\nBetrag: 5000"},
      {"monetaryLimit malformed", "1.3.36.8.3.4", Tlv(0x30, Tlv(0x13, "EUR")), QEM_E_EXCEPTION, ""},
      {"dateOfBirth", "1.3.6.1.5.5.7.9.1", Tlv(0x18, "19800102120000Z"), QEM_S_OK,
       Formatted("19800102120000Z")},
      {"dateOfBirth of another type", "1.3.6.1.5.5.7.9.1", Tlv(0x13, "1980"), QEM_E_EXCEPTION, ""},
      {"dateOfCertGen", "1.3.36.8.3.1", Tlv(0x18, "20240305080706Z"), 1,
       Formatted("20240305080706Z")},
      {"certHash", "1.3.36.8.3.13",
       Tlv(0x30, Tlv(0x30, Oid("2.16.840.1.101.3.4.2.1") + Hex("05 00")) + Hex("04 02 AB CD")), 1,
       "T846: SHA-256\r\nAB CD "},
      {"unknown extension", "1.2.3.4", Hex("30 03 02 01 05"), 1, "30 03 02 01 05 "},
  };
  // Both values are checked with EXPECT, so one wrong row doesn't hide the rows after it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ExtensionText t = TextOf(c.oid, c.content);
    EXPECT_EQ(t.result, c.result);
    EXPECT_EQ(t.text, c.text);
  }
}

TEST_F(Extension, CertInDirSinceNamesTheTime) {
  texts_.Set(4989, "im Verzeichnis seit %1.");
  EXPECT_EQ(TextOf("1.3.36.8.3.12", Tlv(0x18, "20240305080706Z")).text,
            "im Verzeichnis seit " + Formatted("20240305080706Z") + ".");
}

TEST(ExtensionTexts, WithoutLanguageModulesTheGermanDefaultsRemain) {
  // A language module set that has none of the numbers: the quoted German texts stay, the
  // others are empty (so key usage bits are empty lines).
  FakeLanguageTexts none(" ", false);
  ScopedLanguageTexts scope(&none);
  // One call covers both kinds of usage: a known one with its German default, and an unknown one
  // shown as its dotted OID.
  EXPECT_EQ(TextOf("2.5.29.37", Tlv(0x30, Oid("1.3.6.1.5.5.7.3.2") + Oid("1.2.3.4"))).text,
            "Client-Authentifizierung\r\n1.2.3.4\r\n");
  // Two bits are set, so two lines appear even though their texts are empty. The line end is
  // written for each bit, whether or not a text was found.
  EXPECT_EQ(TextOf("2.5.29.15", Hex("03 02 06 C0")).text, "\r\n\r\n");
  EXPECT_EQ(TextOf("1.3.36.8.3.4", kEur5000).text,
            "W\xC3\xA4hrung: EUR (Iso4217CurrencyCode)\r\nBetrag: 5000");
}

TEST(ExtensionTexts, UnknownExtensionIsLogged) {
  const std::filesystem::path log = qem::testing::TestTempDir() / "cert_debug.log";
  CqemDebugLogEnable(log.c_str(), true, nullptr);
  (void)TextOf("1.2.3.4", Hex("05 00"));
  // The log has to be closed before the file is read, so that the entry is certain to have reached
  // it.
  CqemDebugLogClose();
  // The entry names the dotted OID and the id -1, so an extension met in the field can be
  // identified from the log.
  EXPECT_NE(ReadWholeFile(log.string()).find("1.2.3.4 Unknown extension OID_ID -1"),
            std::string::npos);
}

TEST(ExtensionTexts, MalformedValuesGiveShortTexts) {
  // Each OID here leads to a text of its own. An extension that gets its own reader should be
  // added, so that it runs against the damaged contents too.
  const char* kOids[] = {"2.5.29.15",    "2.5.29.37", "2.5.29.19",         "2.5.29.14",
                         "2.5.29.35",    "2.5.29.17", "2.5.29.16",         "1.3.6.1.5.5.7.1.1",
                         "2.5.29.31",    "2.5.29.32", "1.3.6.1.5.5.7.1.3", "1.3.36.8.3.4",
                         "1.3.36.8.3.13"};
  // In turn: nothing at all, a tag without a length, a SEQUENCE of 5 bytes with only 3 present, an
  // indefinite length, a BIT STRING without its unused-bits byte, and an inner element of 5 bytes
  // whose parent ends right behind its length. TextOf wraps each in a correct OCTET STRING, so the
  // damage lies in the part that the extension's own reader sees.
  const std::string kContents[] = {
      "", Hex("30"), Hex("30 05 30 03 06"), Hex("30 80 00 00"), Hex("03 00"), Hex("30 02 A1 05")};
  for (const char* oid : kOids) {
    for (const std::string& content : kContents) {
      SCOPED_TRACE(oid);
      (void)TextOf(oid, content);  // AddressSanitizer run: nothing read outside the value
    }
    CqemExtension extension;  // no OCTET STRING at all
    extension.m_oid = Bytes(Oid(oid));
    extension.m_lId = CqemOidToId(extension.m_oid);
    // Here the outer element itself is wrong: a SEQUENCE in place of the OCTET STRING, announcing
    // 3 bytes where 2 follow.
    extension.m_value = Bytes(Hex("30 03 02 01"));
    CqemString text;
    (void)extension.GetText(text);
  }
}

TEST(ExtensionList, ReadsEntriesAndFindsThemById) {
  // Five entries with the points that matter for reading: one with a critical flag, two sharing an
  // OID, and two incomplete ones. The incomplete ones are left out without making the whole read
  // fail, so 3 remain.
  const std::string der =
      Tlv(0x30, Tlv(0x30, Oid("2.5.29.15") + Hex("01 01 FF") + Tlv(0x04, Hex("03 02 06 C0"))) +
                    Tlv(0x30, Oid("2.5.29.17") + Tlv(0x04, Tlv(0x30, Tlv(0x81, "a")))) +
                    Tlv(0x30, Oid("2.5.29.17") + Tlv(0x04, Tlv(0x30, Tlv(0x81, "b")))) +
                    Tlv(0x30, Oid("2.5.29.19")) +                 // no value: dropped
                    Tlv(0x30, Hex("01 01 FF") + Tlv(0x04, "")));  // no OID: dropped
  CqemExtensionList list;
  ASSERT_EQ(list.ReadDer(Bytes(der)), QEM_S_OK);
  ASSERT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.GetAt(0)->m_lId, 2015);
  // The flag is stored as the BOOLEAN's content byte. The next entry has no BOOLEAN and gets 0,
  // the DER default for critical.
  EXPECT_EQ(list.GetAt(0)->m_lCritical, 0xFF);
  EXPECT_EQ(list.GetAt(1)->m_lCritical, 0);
  // The value is kept with its OCTET STRING header, the form that GetText and the readers of
  // single extensions start from.
  EXPECT_EQ(ToStd(list.GetAt(0)->m_value), Tlv(0x04, Hex("03 02 06 C0")));

  CqemExtension* found = nullptr;
  // The last argument is a zero-based index among the matches, while the result is the number of
  // all matches. Index 1 of the two subjectAltName entries is therefore "b".
  EXPECT_EQ(list.FindExtension(2017, &found, 1), 2u);
  ASSERT_NE(found, nullptr);
  CqemString text;
  (void)found->GetText(text);
  EXPECT_EQ(ToStd(text), "b");
  // An index past the last match still returns the count of 2 but sets the pointer to null, so
  // callers must check the pointer and not only the result.
  EXPECT_EQ(list.FindExtension(2017, &found, 2), 2u);
  EXPECT_EQ(found, nullptr);
  // Without an output pointer the call only counts. The answer is 0 because the basicConstraints
  // entry had no value and was dropped.
  EXPECT_EQ(list.FindExtension(2019, nullptr), 0u);
  // A SET in place of the SEQUENCE is refused, and the entries of the earlier read are gone
  // afterwards: reading replaces the list even when it fails.
  EXPECT_EQ(list.ReadDer(Bytes(Tlv(0x31, ""))), 0u);
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(QcStatements, TextsAndTheStatementInformationOfEachBuild) {
  // A statement whose information is a plain INTEGER, 0A for 10 years or whatever unit applies,
  // and not a SEQUENCE. That difference decides below whether the build shows it.
  const std::string retention = Tlv(0x30, Oid("0.4.0.1862.1.3") + Hex("02 01 0A"));
  const std::string der = Tlv(0x30, Tlv(0x30, Oid("0.4.0.1862.1.1")) + retention +
                                        Tlv(0x30, Hex("02 01 01")) +  // no OID: dropped
                                        Tlv(0x30, Oid("0.4.0.1862.1.2") + kEur5000));
  CqemQcStatementList list;
  ASSERT_EQ(list.ReadDer(Bytes(der)), QEM_S_OK);
  // Four entries go in and three are kept, so positions in the list can differ from those in the
  // DER.
  ASSERT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.GetAt(0)->m_lId, 6001);
  // m_der holds the complete statement, its own SEQUENCE header included.
  EXPECT_EQ(ToStd(list.GetAt(1)->m_der), retention);
  CqemString text;
  EXPECT_EQ(list.GetText(text), QEM_S_OK);
#ifdef QEM_CONNECTOR_BUILD
  const std::string retentionText = "0.4.0.1862.1.3";  // only a SEQUENCE is kept
#else
  const std::string retentionText = "0.4.0.1862.1.3\r\n   10";
#endif
  // Each statement starts with its name or dotted OID, and its information follows on lines
  // indented by three blanks.
  EXPECT_EQ(ToStd(text), "QcCompliance\r\n" + retentionText +
                             "\r\nMonetaryLimit\r\n   W\xC3\xA4hrung: EUR (Iso4217CurrencyCode)"
                             "\r\n   Betrag: 5000");

  CqemString info;
  // Asks for the information of one statement alone: the same two lines as in the list text, but
  // without the statement's name and without the indentation.
  EXPECT_EQ(list.GetAt(2)->GetQcText(info, 1), QEM_S_OK);
  EXPECT_EQ(ToStd(info), "W\xC3\xA4hrung: EUR (Iso4217CurrencyCode)\r\nBetrag: 5000");
  // A list whose only entry has no OID ends up empty, and this is reported as 0 and not as
  // QEM_S_OK.
  EXPECT_EQ(list.ReadDer(Bytes(Tlv(0x30, Tlv(0x30, Hex("02 01 01"))))), 0u);
}

TEST(MonetaryValue, ReadingAndAmounts) {
  struct Case {
    const char* name;
    std::string der;
    DWORD result;
    // Empty in the rows that fail, where no text is asked for.
    std::string amountLine;  // the text after "Betrag: "
    std::string currency;    // the text after "Währung: "
  };
  // The amount is the INTEGER times ten to the exponent, written with a decimal comma. 13 88 is
  // 5000 and FE is -2, which gives "50,00"; 5 with -3 gives "0,005". A huge exponent is written as
  // a product, since its digits could not be printed. 03 D2 is the numeric currency 978. The
  // amount 01 00 00 00 00 is 2^32 and no longer fits, so the read fails and nothing is truncated.
  const Case kCases[] = {
      {"EUR 5 * 10^3", kEur5000, QEM_S_OK, "5000", "EUR"},
      {"numeric currency", Tlv(0x30, Hex("02 02 03 D2 02 01 07 02 01 00")), QEM_S_OK, "7", "978"},
      {"negative exponent", Tlv(0x30, Tlv(0x13, "EUR") + Hex("02 02 13 88 02 01 FE")), QEM_S_OK,
       "50,00", "EUR"},
      {"amount below one", Tlv(0x30, Tlv(0x13, "EUR") + Hex("02 01 05 02 01 FD")), QEM_S_OK,
       "0,005", "EUR"},
      {"huge exponent", Tlv(0x30, Tlv(0x13, "EUR") + Hex("02 01 05 02 04 7F FF FF FF")), QEM_S_OK,
       "5 * 10^2147483647", "EUR"},
      {"currency of another type", Tlv(0x30, Tlv(0x0C, "EUR") + Hex("02 01 05 02 01 03")),
       QEM_E_EXCEPTION, "", ""},
      {"amount beyond 32 bits", Tlv(0x30, Tlv(0x13, "EUR") + Hex("02 05 01 00 00 00 00 02 01 00")),
       QEM_E_EXCEPTION, "", ""},
      {"exponent missing", Tlv(0x30, Tlv(0x13, "EUR") + Hex("02 01 05")), QEM_E_EXCEPTION, "", ""},
      {"not a SEQUENCE", Tlv(0x31, ""), QEM_E_EXCEPTION, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemMonetaryValue value;
    EXPECT_EQ(value.ReadDer(Bytes(c.der)), c.result);
    // After a failed read there is no amount to render, so only the result is checked.
    if (c.result != QEM_S_OK) continue;
    CqemString text;
    ASSERT_EQ(value.GetText(text), QEM_S_OK);
    EXPECT_EQ(ToStd(text), "W\xC3\xA4hrung: " + c.currency +
                               " (Iso4217CurrencyCode)\r\nBetrag: " + c.amountLine);
  }
}

TEST(DistPoints, PointNameIssuerAndReasons) {
  struct Case {
    const char* name;
    std::string der;
    std::string text;
  };
  // The outer A0 is the distribution point, the inner A0 its full name, A2 the CRL issuer and 81
  // the reasons. The text puts the issuer first although it comes later in the DER. The reasons
  // appear as raw content, so 81 02 05 60 gives "05 60 " including the count of unused bits. The
  // fields are read in ascending order only, and a [0] behind [2] is therefore not shown.
  const Case kCases[] = {
      {"full name", Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, "http://a") + Tlv(0x86, "ldap://b")))),
       "http://a\r\nldap://b"},
      {"CRL issuer only", Tlv(0x30, Tlv(0xA2, Tlv(0xA4, kExtensionCaName))), "CN = CA\r\n"},
      {"issuer before the full name",
       Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, "http://a"))) + Tlv(0xA2, Tlv(0x81, "ca@x"))),
       "ca@x\r\nhttp://a"},
      {"reasons as their bytes",
       Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, "http://a"))) + Hex("81 02 05 60")),
       "http://a\r\n05 60 "},
      {"fields out of order end the reading",
       Tlv(0x30,
           Tlv(0xA2, Tlv(0xA4, kExtensionCaName)) + Tlv(0xA0, Tlv(0xA0, Tlv(0x86, "http://a")))),
       "CN = CA\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemDistPoint point;
    // ReadDer takes no argument and works on m_der, so the bytes must be stored before the call.
    point.m_der = Bytes(c.der);
    ASSERT_EQ(point.ReadDer(), QEM_S_OK);
    CqemString text;
    EXPECT_EQ(point.GetText(text), QEM_S_OK);
    EXPECT_EQ(ToStd(text), c.text);
  }
  CqemDistPoint point;
  // A point without any bytes is refused in the same way as one with the wrong outer tag.
  EXPECT_EQ(point.ReadDer(), 0u);
  point.m_der = Bytes(Tlv(0x31, ""));
  EXPECT_EQ(point.ReadDer(), 0u);
  point.m_der = Bytes(Hex("30 00"));
  // Each field of a distribution point is optional, so an empty SEQUENCE reads without error.
  // There is nothing to show for it, though, and GetText returns 0: a successful read doesn't
  // guarantee a text.
  EXPECT_EQ(point.ReadDer(), QEM_S_OK);
  CqemString text;
  EXPECT_EQ(point.GetText(text), 0u);
}

TEST(PolicyList, EveryPolicyBecomesAnItem) {
  CqemPolicyList list;
  // The middle entry has an INTEGER where its OID belongs. Unlike the extension and statement
  // lists, this list keeps such an entry, so the item at index 2 is still the third policy of the
  // DER.
  ASSERT_EQ(list.ReadDer(Bytes(Tlv(0x30, Tlv(0x30, Oid("1.2.3.4")) + Tlv(0x30, Hex("02 01 01")) +
                                             Tlv(0x30, Oid("1.2.3.5") + Hex("30 00"))))),
            QEM_S_OK);
  ASSERT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(ToStd(list.GetAt(0)->m_oid), Oid("1.2.3.4"));
  EXPECT_TRUE(list.GetAt(1)->m_oid.IsEmpty());  // kept, empty
  // m_info holds the element behind the OID with its header, here the empty SEQUENCE 30 00.
  EXPECT_EQ(ToStd(list.GetAt(2)->m_info), Hex("30 00"));
  // Empty input and a wrong outer tag both give 0, even on a list that was filled before.
  EXPECT_EQ(list.ReadDer(Bytes("")), 0u);
  EXPECT_EQ(list.ReadDer(Bytes(Tlv(0x31, ""))), 0u);
}

}  // namespace
