// The certificate's display texts and the German status text, on the test PKI's signer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cert/certificate.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/ident/oid_text.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/language_sources.h"

namespace {

using namespace qem::cert::test;

// Copies by length instead of stopping at a zero byte.
std::string Std(const CqemString& s) {
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

// Puts the dates into the expected texts through CqemTime's own Format. The tests so check which
// time a sentence names, not how a date is written.
std::string Formatted(const CqemTime& time) {
  CqemString text;
  EXPECT_EQ(time.Format(text, ""), QEM_S_OK);
  return Std(text);
}

// Holds the decoded signer certificate that the tests set flags on. GoogleTest builds a new
// fixture object for each test, so flags set in one test do not reach the next; within a test, the
// loops have to reset what a row changed.
class CertStatusTextTest : public ::testing::Test {
 protected:
  // The ASSERTs keep a test body from running on a certificate that did not load. The check time
  // is fixed at 2025-03-01 10:15:00, so the sentences do not depend on the day of the run.
  void SetUp() override {
    const std::string der = qem::testing::ReadPkiText(qem::testing::kSignerCertDer);
    ASSERT_EQ(m_cert.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    ASSERT_EQ(m_cert.Decode(), 1u);
    ASSERT_EQ(m_cert.m_checkTime.SetText("20250301101500"), QEM_S_OK);
  }

  // Makes the signer count as qualified: it carries QcCompliance, and a trust list of the
  // maker names it.
  void MakeQualified() {
    CqemString dotted, oid;
    dotted.SetText("1.3.6.1.4.1.32473.2.49.1");
    // The dotted text is turned into its binary form first, because that is what goes into the
    // trust attributes.
    ASSERT_EQ(CqemOidFromText(dotted, oid, kQemOidElement), QEM_S_OK);
    ASSERT_EQ(m_cert.m_trustAttributes.AddUnique(oid), QEM_S_OK);
    // Checks the precondition here, so that a policy that is not recognised shows up as such and
    // not as a wrong sentence later. A failing ASSERT leaves only this helper; the calling test
    // goes on.
    ASSERT_EQ(m_cert.HasVendorPolicy(1), QEM_S_OK);
  }

  // Builds the text with the id kind and checks the result code along with it. Callers pass 0 as
  // expectedResult where the certificate has no such text.
  std::string Text(DWORD kind, DWORD expectedResult = QEM_S_OK) {
    CqemString out;
    // The old content makes a call that leaves out untouched visible: the caller would get "stale"
    // instead of the text or an empty string.
    out.SetText("stale");
    EXPECT_EQ(m_cert.BuildStatusText(kind, out), expectedResult) << kind;
    return Std(out);
  }

  CqemCertificate m_cert;
};

TEST_F(CertStatusTextTest, GermanSentencesPerDetailWord) {
  const std::string t = Formatted(m_cert.m_checkTime);
  const std::string notBefore = Formatted(m_cert.m_notBefore);
  const std::string notAfter = Formatted(m_cert.m_notAfter);
  CqemTime revoked;
  ASSERT_EQ(revoked.SetText("20241224120000"), QEM_S_OK);
  const std::string r = Formatted(revoked);
  const std::string valid = "\tDas Zertifikat war für den Prüfzeitpunkt " + t + " gültig.\r\n";
  const std::string shell =
      "\tAuf mindestens einem Pfad ist das Zertifikat nach dem Schalenmodell für den "
      "Prüfzeitpunkt " +
      t + " abgelaufen.\r\n";

  // One row sets the four flag words and the two switches on the shared certificate and gives the
  // text expected for them. The words are combined from bits: 0x40001 is 0x40000, the revocation,
  // together with the 0x1 that all rows carry.
  struct Case {
    const char* name;
    DWORD detail, crl, crlIssuer, status;
    bool qualified, revocationTime;
    std::string lines;  // after the heading
    // The default -1 means that no reason is known, so the rows without a value expect no line
    // with a reason.
    LONG reason = -1;   // the CRLReason the check kept
  };
  // Several rows differ in one input to show which one decides. Detail 0x21 gives the valid
  // sentence for a qualified certificate and the shell model sentence for any other. In 0x15,
  // which is 0x1, 0x4 and 0x10, the expiry of 0x4 suppresses the chain model sentence of 0x10.
  // List flag 0x1 gives the sentence on unknown errors only when it stands alone: with 0x2, 0x40
  // and 0x100 set as well, just their three sentences appear.
  const Case kCases[] = {
      {"valid", 0x1, 0, 0, 0, false, false, valid},
      {"valid without anchor", 0x1, 0, 0, 0x08000000, false, false, valid},
      {"valid by chain model, qualified", 0x21, 0, 0, 0, true, false, valid},
      {"chain model, not qualified", 0x21, 0, 0, 0, false, false, shell},
      {"chain model failed, qualified", 0x11, 0, 0, 0x40000000, true, false,
       "\tAuf mindestens einem Pfad ist das Zertifikat nach dem Kettenmodell für den "
       "Prüfzeitpunkt " +
           t + " abgelaufen\r\n"},
      {"not yet valid", 0x3, 0, 0, 0xC0000000, false, false,
       "\tDas Zertifikat ist erst gültig ab " + notBefore + ".\r\n"},
      {"expired beats chain model", 0x15, 0, 0, 0xC0000000, true, false,
       "\tDas Zertifikat ist abgelaufen seit " + notAfter + ".\r\n"},
      {"no issuer, no anchor", 0x9, 0, 0, 0xC8000000, false, false,
       "\tZu dem Zertifikat fehlt das Herausgeberzertfikat.\r\n"
       "\tSie vertrauen keinem der Wurzelzertifikate !\r\n"},
      {"revoked without date", 0x40001, 0, 0, 0xC0000000, false, false,
       "\tVon einem der Herausgeber wurde das Zertifikat zurückgezogen.\r\n"},
      {"revoked with date", 0x40001, 0, 0, 0xC0000000, false, true,
       "\tVon einem der Herausgeber wurde das Zertifikat am " + r + " zurückgezogen.\r\n"},
      {"revoked with date and reason", 0x40001, 0, 0, 0xC0000000, false, true,
       "\tVon einem der Herausgeber wurde das Zertifikat am " + r + " zurückgezogen.\r\n"
       "\tSperrgrund: Schlüssel kompromittiert (keyCompromise).\r\n",
       1},
      {"old list of an issuer", 0x80001, 0, 0, 0x40000000, false, false,
       "\tZu einem der Herausgeberzertifikate wurde eine aktuelle, aber vor dem Prüfzeitpunkt " +
           t + " herausgegebene Sperrliste verwendet.\r\n"},
      {"list findings unknown", 0x800001, 0x1, 0, 0x80000000, false, false,
       "\tDie Sperrliste einer der Herausgeber hat unbekannte Fehler.\r\n"},
      {"list findings by bit", 0x800001, 0x1 | 0x2 | 0x40 | 0x100, 0, 0x80000000, false, false,
       "\tEine Sperrliste wurde mit einem unbekannten Zertifikat signiert.\r\n"
       "\tEine Sperrliste hat mindestens eine unbekannte kritische Erweiterung.\r\n"
       "\tEin Sperrlistenzertifikat hat nicht die Berechtigung zur Sperrlisten-Signatur.\r\n"},
      {"list signer without right only", 0x800001, 0x100, 0, 0x80000000, false, false,
       "\tEin Sperrlistenzertifikat hat nicht die Berechtigung zur Sperrlisten-Signatur.\r\n"},
      {"issuer's list findings unknown", 0x80000001, 0, 0x1, 0x80000000, false, false,
       "\tDie Sperrliste dieses Herausgebers hat unbekannte Fehler.\r\n"},
      {"issuer's list delta and internal", 0x80000001, 0, 0x4 | 0x20, 0x80000000, false, false,
       "\tDie Sperrliste dieses Herausgebers ist unvollständig (delta CRL) und wird nicht "
       "verarbeitet.\r\n"
       "\tEin interner Fehler ist aufgetreten.\r\n"},
      {"no list of an issuer: the certificate named", 0x10001, 0, 0, 0x80000000, false, false,
       "\tZu einem der Herausgeber wurde keine Sperrliste gefunden.\r\n"
       "\tDer Sperrstatus des Zertifikats \"Erika Mustermann\" konnte nicht festgestellt "
       "werden.\r\n"},
      {"old list, online checks off by the settings", 0x80201, 0, 0, 0x80000000, false, false,
       "\tZu einem der Herausgeberzertifikate wurde eine aktuelle, aber vor dem Prüfzeitpunkt " +
           t +
           " herausgegebene Sperrliste verwendet.\r\n"
           "\tDer Sperrstatus des Zertifikats \"Erika Mustermann\" konnte nicht festgestellt "
           "werden.\r\n"
           "\tDie Einstellungen schalten die Online-Prüfung (OCSP und Sperrlisten-Download) für "
           "dieses Zertifikat aus.\r\n"},
      {"holder without list, revoked issuer", 0x1000041, 0, 0, 0xC0000000, false, false,
       "\tEines der Herausgeberzertifikate wurde zurückgezogen.\r\n"
       "\tVon diesem Inhaber ist keine Sperrliste vorhanden.\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rows share one certificate, so the trust attribute of a qualified row and the revocation
    // time must be cleared first. Otherwise the row "chain model, not qualified" would inherit the
    // attribute of the row before it.
    m_cert.m_trustAttributes.DeleteAll();
    m_cert.m_revocationTime = CqemTime();
    if (c.qualified) MakeQualified();
    m_cert.m_dwDetailFlags = c.detail;
    m_cert.m_dwCrlFlags = c.crl;
    m_cert.m_dwCrlIssuerFlags = c.crlIssuer;
    m_cert.m_dwStatusWord = c.status;
    // Only the rows that ask for it get the date; the others keep the empty time set above, which
    // selects the sentence without a date.
    if (c.revocationTime) m_cert.m_revocationTime = revoked;
    m_cert.m_lRevocationReason = c.reason;
    // The whole text is compared, so an extra sentence, a missing one or a changed order fails the
    // row.
    EXPECT_EQ(Text(112), "Zertifikatsstatus:\r\n" + c.lines);
  }
}

// The texts of a language module's source file.
std::map<DWORD, std::string> SourceTexts(const std::string& file) {
  // The folder comes from the build through QEM_LANGUAGE_TEXTS. The map's key is the number under
  // which the library asks for a text.
  return qem::testing::LanguageSourceTexts(std::string(QEM_LANGUAGE_TEXTS) + "/" + file);
}

// Why a status is not established, in the library's German, the German module's and the
// English module's words: the certificate, the issuer without a list, the distribution
// point, and the OCSP responder the module asked with what it did.
TEST_F(CertStatusTextTest, NotEstablishedNamesItsCauseInGermanAndEnglish) {
  const std::string der = qem::testing::ReadPkiText(qem::testing::kIntermediateCertDer);
  auto issuer = std::make_unique<CqemCertificate>();
  ASSERT_EQ(issuer->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
  ASSERT_EQ(issuer->Decode(), 1u);
  // The flag stands at the issuer itself. This lets the text name the issuer without a list, where
  // the signer's own flag only says that there is one.
  issuer->m_dwDetailFlags = 0x1000000;  // no list for this issuer
  ASSERT_EQ(m_cert.m_issuers.Add(std::move(issuer)), QEM_S_OK);
  const std::string responder = "http://127.0.0.1:18081";
  // The test never hands this address to the certificate. It is expected in the text because the
  // decoded certificate carries it as its distribution point.
  const std::string point = "http://127.0.0.1:18080/ca1.crl";

  struct Case {
    const char* name;
    std::string address;  // the responder the module asked, or none
    // -1 stands for no answer. Other values are the response status of the OCSP protocol: 3 is
    // tryLater, 6 is unauthorized, and 4 has no name there, so the text shows the number. 0 is a
    // successful response that was still not accepted.
    LONG status;          // what it did
    bool answerKept;      // the check refused an answer the module handed over
    std::string german, english;
  };
  // The part that all rows have in common; each row adds one sentence on the OCSP responder to it.
  const std::string de =
      "\tZu einem der Herausgeber wurde keine Sperrliste gefunden.\r\n"
      "\tDer Sperrstatus des Zertifikats \"Erika Mustermann\" konnte nicht "
      "festgestellt werden.\r\n"
      "\tFür den Herausgeber \"Quillbox Test Qualified CA 1\" liegt keine "
      "Sperrliste vor.\r\n"
      "\tDer Sperrlisten-Verteilungspunkt " +
      point + " lieferte keine aktuelle Sperrliste.\r\n";
  const std::string en =
      "\tNo revocation list was found for one of the issuers.\r\n"
      "\tThe revocation status of the certificate \"Erika Mustermann\" could "
      "not be established.\r\n"
      "\tThere is no revocation list for the issuer \"Quillbox Test Qualified "
      "CA 1\".\r\n"
      "\tThe distribution point " +
      point + " delivered no current revocation list.\r\n";
  // The address decides whether a responder is named, the status and the kept answer decide what
  // is said of it. A kept answer outweighs the status: the last row has -1 like the silent
  // responder, but reports an answer that was not accepted.
  const Case kCases[] = {
      {"no responder asked", "", -1, false, de + "\tEs lag keine verwendbare OCSP-Antwort vor.\r\n",
       en + "\tThere was no usable OCSP answer.\r\n"},
      {"an answer of an unnamed responder refused", "", -1, true,
       de + "\tDie OCSP-Antwort zu diesem Zertifikat wurde nicht angenommen.\r\n",
       en + "\tThe OCSP answer for this certificate was not accepted.\r\n"},
      {"responder silent", responder, -1, false,
       de + "\tDer OCSP-Responder " + responder + " gab keine Antwort.\r\n",
       en + "\tThe OCSP responder " + responder + " did not answer.\r\n"},
      {"responder answered tryLater", responder, 3, false,
       de + "\tDer OCSP-Responder " + responder + " lehnte die Anfrage ab (tryLater).\r\n",
       en + "\tThe OCSP responder " + responder + " refused the request (tryLater).\r\n"},
      {"responder answered unauthorized", responder, 6, false,
       de + "\tDer OCSP-Responder " + responder + " lehnte die Anfrage ab (unauthorized).\r\n",
       en + "\tThe OCSP responder " + responder + " refused the request (unauthorized).\r\n"},
      {"an error status without a name", responder, 4, false,
       de + "\tDer OCSP-Responder " + responder + " lehnte die Anfrage ab (status 4).\r\n",
       en + "\tThe OCSP responder " + responder + " refused the request (status 4).\r\n"},
      {"the responder's answer refused by the kernel", responder, 0, false,
       de + "\tDie OCSP-Antwort des Responders " + responder + " wurde nicht angenommen.\r\n",
       en + "\tThe answer of the OCSP responder " + responder + " was not accepted.\r\n"},
      {"the responder's answer refused by the chain check", responder, -1, true,
       de + "\tDie OCSP-Antwort des Responders " + responder + " wurde nicht angenommen.\r\n",
       en + "\tThe answer of the OCSP responder " + responder + " was not accepted.\r\n"},
  };
  FakeLanguageTexts german("", true), english("", true);
  // The German module gets only the numbers 5880 to 5899, both included, while the English one
  // gets its whole source file. The module's German has to match the sentences of the library's
  // defaults, so both share one expected text.
  for (const auto& [number, text] : SourceTexts("deuSEMk.txt"))
    if (number >= 5880 && number <= 5899) german.Set(number, text);
  for (const auto& [number, text] : SourceTexts("engSEMk.txt")) english.Set(number, text);
  const struct {
    const char* name;
    // A null pointer selects the library's own texts.
    CqemLanguageTexts* texts;
    bool english;
  } kLanguages[] = {{"library defaults", nullptr, false},
                    {"deuSEMk", &german, false},
                    {"engSEMk", &english, true}};
  for (const auto& language : kLanguages) {
    // The scope lasts for all rows of one language and ends before the next language is set.
    ScopedLanguageTexts scope(language.texts);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(language.name) + ": " + c.name);
      m_cert.m_dwDetailFlags = 0x10001;
      m_cert.m_dwStatusWord = 0x80000000;
      m_cert.m_ocspResponder.SetText(c.address.c_str());
      m_cert.m_lOcspResponderStatus = c.status;
      // Without this, the answer kept by one row would still be there in the next and change its
      // sentence.
      m_cert.m_ocspResponse.Free();
      if (c.answerKept) m_cert.m_ocspResponse.SetText("MIIB");
      const std::string text = Text(112);
      const std::string& lines = language.english ? c.english : c.german;
      // Guards the subtraction below: if the text were shorter than the expected lines, the
      // unsigned difference would wrap and substr would throw.
      ASSERT_GE(text.size(), lines.size()) << text;
      // Only the end is compared, because the heading in front of the sentences depends on the
      // language.
      EXPECT_EQ(text.substr(text.size() - lines.size()), lines) << text;
    }
  }
  // Settings that switched the online checks off are the cause, whoever was asked before.
  m_cert.m_dwDetailFlags = 0x80201;
  m_cert.m_ocspResponder.SetText(responder.c_str());
  // The language scopes have ended, so the text is in the library's own German again.
  const std::string off = Text(112);
  EXPECT_NE(off.find("Die Einstellungen schalten die Online-Prüfung"), std::string::npos) << off;
  // The responder was set just before, so its absence shows that the settings take precedence over
  // it.
  EXPECT_EQ(off.find(responder), std::string::npos) << off;
}

TEST_F(CertStatusTextTest, NeverVerifiedGivesEmptyTextAndLanguageTextsWin) {
  // No check has run yet, so the detail word is not set. The call still succeeds, with an empty
  // text that has no heading either.
  EXPECT_EQ(Text(112), "");

  FakeLanguageTexts texts("", false);
  // Only two numbers get a text. The sentence on the missing issuer has none and is therefore
  // expected in the library's German, next to the module's "No trusted root."
  texts.Set(425, "Status");
  texts.Set(5019, "No trusted root.");
  // The texts are declared before the scope, so they are destroyed after it and the pointer stays
  // valid as long as it is in use.
  ScopedLanguageTexts scope(&texts);
  m_cert.m_dwDetailFlags = 0x9;
  m_cert.m_dwStatusWord = 0x08000000;
#ifdef QEM_CONNECTOR_BUILD
  const char* heading = "Status\r\n";  // the module's text is taken as it is
#else
  // In this build the library adds the colon to the module's word.
  const char* heading = "Status:\r\n";
#endif
  EXPECT_EQ(Text(112), std::string(heading) +
                           "\tZu dem Zertifikat fehlt das Herausgeberzertfikat.\r\n"
                           "\tNo trusted root.\r\n");
}

TEST_F(CertStatusTextTest, DisplayTexts) {
  // The expected serial number comes from openssl, not from the class under test. It prints
  // "serial=", the hex digits and a line feed, which is why the comparison puts these around the
  // text.
  const std::string serial =
      Shell("openssl x509 -noout -serial -in '" +
            qem::testing::PkiFile(qem::testing::kSignerCertDer) + "' -inform DER");
  EXPECT_EQ(Text(102), "Erika Mustermann");
  EXPECT_EQ(Text(103), "Quillbox Test Qualified CA 1");
  EXPECT_EQ("serial=" + Text(109) + "\n", serial);
  EXPECT_EQ(Text(107), Formatted(m_cert.m_notBefore));
  EXPECT_EQ(Text(108), Formatted(m_cert.m_notAfter));
  EXPECT_EQ(Text(110), "http://127.0.0.1:18081");
  // There are two kinds of empty: here the result is 0 because there is no such text, while 111
  // below succeeds with an empty string. The unknown id 999 behaves like 104.
  EXPECT_EQ(Text(104, 0), "");  // no e-mail address anywhere
  EXPECT_EQ(Text(111), "");     // no serialNumber attribute: empty, still a text
  EXPECT_EQ(Text(999, 0), "");

  // The summary ends with the status text.
  m_cert.m_dwDetailFlags = 0x1;
  // The detail word has to be set before this call. Without it the status text would be empty, and
  // the comparison of the summary's end would hold for any summary.
  const std::string summary = Text(101);
  EXPECT_NE(summary.find("\tQuillbox Test Qualified CA 1\r\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\tErika Mustermann\r\n"), std::string::npos) << summary;
  EXPECT_EQ(summary.substr(summary.size() - Text(112).size()), Text(112));
}

// The key usages stand one to a line, each indented under its heading: a CA's certificate
// signing and CRL signing, the time-stamp unit's two usages and its extended usage.
TEST_F(CertStatusTextTest, EveryKeyUsageIsIndentedUnderItsHeading) {
  FakeLanguageTexts texts(" 415 416 417 418 419 420 421 422 423 839 840 841 842 ");
  const ScopedLanguageTexts scope(&texts);
  for (const std::string_view file : {qem::testing::kIntermediateCertDer, qem::testing::kTsaCertDer}) {
    SCOPED_TRACE(std::string(file));
    const std::string der = qem::testing::ReadPkiText(file);
    // The fixture's certificate is loaded again for each file, so Decode has to replace the usages
    // of the certificate before.
    ASSERT_EQ(m_cert.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    ASSERT_EQ(m_cert.Decode(), 1u);
    const std::string usages = Text(106);
    int lines = 0;
    // Takes the text apart at each line break. The last line needs its break as well, since a
    // remainder without one fails the ASSERT.
    for (std::size_t start = 0; start < usages.size();) {
      const std::size_t end = usages.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << usages;
      const std::string line = usages.substr(start, end - start);
      // A line that ends in a colon is a heading and may start at the margin; the others count as
      // usages and must start with a tab.
      if (line.back() != ':') {
        EXPECT_EQ(line.front(), '\t') << "not indented: " << line;
        ++lines;
      }
      start = end + 2;
    }
    // An empty text would pass the loop without a single check, so a minimum of two usages is
    // required.
    EXPECT_GE(lines, 2) << usages;
  }
}

// GetText gives the signer's texts by the ids of the signer data and nothing else; a
// certificate loaded from the kernel's Base64 text with line breaks reads the same.
TEST_F(CertStatusTextTest, SignerTextsByIdFromBase64WithLineBreaks) {
  CqemString coded;
  ASSERT_EQ(coded.Base64Encode(m_cert.m_der), 1u);
  std::string text(reinterpret_cast<const char*>(coded.GetData()), coded.GetLength());
  // Breaks the text after every 64 characters. Each insertion shifts the rest by two, so the step
  // is 66: the breaks go in at 64, 130, 196 and so on.
  for (std::size_t at = 64; at < text.size(); at += 66) text.insert(at, "\r\n");
  CqemCertificate loaded;
  // m_der receives the Base64 text itself here, not DER, and Decode has to recognise and convert
  // it.
  ASSERT_EQ(loaded.m_der.SetBytes(text.data(), static_cast<DWORD>(text.size())), 1u);
  ASSERT_EQ(loaded.Decode(), 1u);
  struct Row {
    DWORD id;
    bool given;
  };
  // The ids 106, 107, 110 and 112 do have a text in BuildStatusText. GetText must refuse them all
  // the same.
  const Row rows[] = {{101, true}, {102, true}, {103, true}, {104, false}, {105, false},
                      {109, true}, {111, true}, {106, false}, {107, false}, {110, false},
                      {112, false}, {1, false}};
  for (const Row& row : rows) {
    CqemString out;
    out.SetText("stale");
    const DWORD result = loaded.GetText(row.id, out);
    EXPECT_EQ(CqemSucceeded(result), row.given) << row.id;
    // Text reads the fixture's certificate, which was loaded from DER, so this compares the two
    // ways of loading. A refused id must leave an empty string, not the old content.
    if (row.given) EXPECT_EQ(Std(out), Text(row.id)) << row.id;
    else EXPECT_EQ(Std(out), "") << row.id;
  }
}

}  // namespace

namespace {

std::string Cell(const CqemStringTable& rows, DWORD row, DWORD column) {
  // GetCell gives a null pointer for a cell that does not exist. The marker keeps that apart from
  // a cell that is empty.
  const CqemString* cell = rows.GetCell(row, column);
  return cell ? Std(*cell) : std::string("<none>");
}

TEST_F(CertStatusTextTest, DetailPageRows) {
  CqemStringTable rows(4);
  ASSERT_EQ(m_cert.DescribeFields(rows), QEM_S_OK);
  // Version, serial, signature algorithm, issuer, validity twice, subject, key: 8 rows, then
  // one per extension and per QC statement.
  ASSERT_GT(rows.GetCount(), 8u);
  EXPECT_EQ(Cell(rows, 0, 2), "3");
  // The last eight characters are the line break and the six of 0x3001.
  EXPECT_EQ(Cell(rows, 1, 3).substr(Cell(rows, 1, 3).size() - 8), "\r\n0x3001");  // 2 bytes
  EXPECT_EQ(Cell(rows, 3, 2), "Quillbox Test Qualified CA 1");
  EXPECT_EQ(Cell(rows, 6, 2), "Erika Mustermann");
  EXPECT_NE(Cell(rows, 7, 2).find("(2048bit)"), std::string::npos) << Cell(rows, 7, 2);
  // The detail column shows the key's DER as hex bytes, and 30 is the tag of its outer SEQUENCE.
  EXPECT_EQ(Cell(rows, 7, 3).substr(0, 3), "30 ");
  int statements = 0, extensions = 0;
  // Starts behind the eight fixed rows. Rows with other captions are not counted, so a renamed
  // caption shows up in the totals below.
  for (DWORD i = 8; i < rows.GetCount(); ++i) {
    const std::string caption = Cell(rows, i, 0);
    if (caption == "Extension: qualifizierende Aussage")
      ++statements;
    else if (caption == "Extension" || caption == "Extension, critical")
      ++extensions;
    // Only the value column must stay on one line; the detail column may hold breaks, as the
    // serial number's does.
    EXPECT_EQ(Cell(rows, i, 2).find("\r\n"), std::string::npos) << i;  // one-line value
  }
  EXPECT_EQ(statements, 2);  // QcCompliance and QcSSCD
  EXPECT_EQ(extensions, 7);

  CqemStringTable other(4);
  EXPECT_EQ(m_cert.ListOtherExtensions(other), QEM_S_OK);
  EXPECT_EQ(other.GetCount(), 0u);  // every extension of the signer has a place of its own
  EXPECT_EQ(m_cert.HasAttributes(), 0u);
}

// Makes a self-signed certificate on each curve and checks the end of its key row. The prime
// curves show the bit lengths of field and order as p and q; sect163k1 has a binary field and
// shows its degree m instead.
TEST(CertKeyRow, NamedCurvesShowTheirFieldAndOrderSizes) {
  struct Case {
    const char* curve;
    const char* sizes;
  } cases[] = {
      {"prime256v1", ",p:256bit,q:256bit)"},
      {"secp384r1", ",p:384bit,q:384bit)"},
      {"brainpoolP512r1", ",p:512bit,q:512bit)"},
      {"sect163k1", ",m=163,q:163bit)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curve);
    // Key and certificate files carry the curve's name, so the rows do not overwrite each other's
    // files.
    const std::string base = qem::testing::TempPath(std::string("curve_") + c.curve);
    const auto made = qem::testing::RunCommand(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
         std::string("ec_paramgen_curve:") + c.curve, "-nodes", "-keyout", base + ".key", "-subj",
         "/CN=Curve", "-days", "1", "-outform", "DER", "-out", base + ".der"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string der = qem::testing::ReadWholeFile(base + ".der");
    CqemCertificate certificate;
    ASSERT_EQ(certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    ASSERT_EQ(certificate.Decode(), 1u);
    CqemStringTable rows(4);
    ASSERT_EQ(certificate.DescribeFields(rows), QEM_S_OK);
    std::string key;  // the public-key row: its detail is the key's DER in hex
    // Takes the first row whose detail starts with "30 " and whose value has a parenthesis, and
    // stops there because key is then filled. Calling rfind with position 0 tests only the start
    // of the string.
    for (DWORD row = 0; row < rows.GetCount() && key.empty(); ++row)
      if (Cell(rows, row, 3).rfind("30 ", 0) == 0 &&
          Cell(rows, row, 2).find('(') != std::string::npos)
        key = Cell(rows, row, 2);
    // Also catches the case that no row matched: key is then empty, and the subtraction below
    // would wrap.
    ASSERT_GE(key.size(), std::string(c.sizes).size()) << key;
    EXPECT_EQ(key.substr(key.size() - std::string(c.sizes).size()), c.sizes) << key;
  }
}

}  // namespace
