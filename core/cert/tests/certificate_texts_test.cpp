// Names and extension texts of certificates made by the openssl command line: a CA with
// T61String names and a leaf with UTF8String umlauts, a multi-valued RDN and the extensions
// the certificate dialogs show.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/cert/extension_list.h"
#include "core/cert/general_names.h"
#include "core/cert/name.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/base/der_cursor.h"
#include "core/cert/der_value_text.h"
#include "testing/files.h"

namespace {

using namespace qem::cert::test;

// string_mask nombstr makes openssl write the CA's names as T61String (Latin-1 bytes);
// utf8only makes the leaf's UTF8String. The qcStatements come from an ASN1: section.
const char kMakeFixtures[] = R"SH(
set -e
d=$1; rm -rf "$d"; mkdir -p "$d"; cd "$d"
cat > ca.cnf <<'CNF'
[ req ]
distinguished_name = dn
string_mask = nombstr
prompt = no
utf8 = yes
x509_extensions = ca_ext
[ dn ]
CN = Zertifizierungsstelle Müller
O = Straßen GmbH
C = DE
[ ca_ext ]
basicConstraints = critical, CA:TRUE, pathlen:1
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
cat > leaf.cnf <<'CNF'
[ req ]
distinguished_name = dn
string_mask = utf8only
[ dn ]
[ leaf ]
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = clientAuth, 1.2.3.4.5
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer:always
authorityInfoAccess = OCSP;URI:http://ocsp.example.test/, caIssuers;URI:http://ca.example.test/ca.cer
crlDistributionPoints = URI:http://crl.example.test/ca.crl
subjectAltName = email:joerg@example.test, URI:https://example.test/
1.3.6.1.5.5.7.1.3 = ASN1:SEQUENCE:qc_statements
[ qc_statements ]
compliance = SEQUENCE:qc_compliance
limit = SEQUENCE:qc_limit
[ qc_compliance ]
id = OID:0.4.0.1862.1.1
[ qc_limit ]
id = OID:0.4.0.1862.1.2
value = SEQUENCE:qc_limit_value
[ qc_limit_value ]
currency = PRINTABLESTRING:EUR
amount = INTEGER:5
exponent = INTEGER:3
CNF
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ca.key 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out leaf.key 2>/dev/null
openssl req -new -x509 -key ca.key -config ca.cnf -set_serial 0x1234 -days 30 -outform DER -out ca.der
openssl req -new -key leaf.key -config leaf.cnf -utf8 -multivalue-rdn \
  -subj "/CN=Jörg Müller+SN=Müller/O=Bäckerei Groß/C=DE" -out leaf.csr
openssl x509 -req -in leaf.csr -CA ca.der -CAform DER -CAkey ca.key -set_serial 4096 -days 30 \
  -extfile leaf.cnf -extensions leaf -outform DER -out leaf.der 2>/dev/null
openssl x509 -inform DER -in ca.der -noout -ext subjectKeyIdentifier > ca_ski.txt
openssl x509 -inform DER -in leaf.der -noout -ext subjectKeyIdentifier > leaf_ski.txt
)SH";

// GetFixtures fills this once per process. ca and leaf are the raw DER files; the two key ids are
// already in the hex dump form of the extension texts, so a test can place them in an expected
// text unchanged.
struct Fixtures {
  std::string dir;
  std::string ca;
  std::string leaf;
  std::string caKeyId;  // openssl's subjectKeyIdentifier of each, as "AB CD ... "
  std::string leafKeyId;
};

// "X509v3 Subject Key Identifier: \n    EB:9B:..." as a hex dump.
std::string KeyIdOf(const std::string& opensslText) {
  // The heading line has to go first, because letters in it such as the d and e of "Identifier"
  // would pass the hex digit check below. Text without a newline is kept whole, since npos + 1 is
  // 0.
  const std::string hex = opensslText.substr(opensslText.find('\n') + 1);
  std::string dump;
  // Colons become blanks, while the indentation and the final newline vanish: "    EB:9B\n" gives
  // "EB 9B".
  for (char ch : hex) {
    if (ch == ':')
      dump += ' ';
    else if (std::isxdigit(static_cast<unsigned char>(ch)))
      dump += ch;
  }
  // The dump puts a blank behind each byte, the last one too, so "EB 9B" has to end as "EB 9B " to
  // compare equal.
  return dump + " ";
}

// The function-local static runs the openssl script on the first call only, and later tests share
// the same certificates. The script generates new keys in each run, so the key ids can't be
// constants and are read back from openssl's own output.
const Fixtures& GetFixtures() {
  static const Fixtures fixtures = [] {
    Fixtures f;
    f.dir = qem::testing::TempPath("cert_fixtures");
    const std::string script = qem::testing::TempPath("make_cert_fixtures.sh");
    qem::testing::WriteWholeFile(script, kMakeFixtures);
    // The script receives the directory as its first argument and deletes it before filling it, so
    // files of an earlier run can't be mistaken for new ones. With set -e it stops at the first
    // failing command.
    Shell("sh " + script + " " + f.dir);
    f.ca = ReadWholeFile(f.dir + "/ca.der");
    f.leaf = ReadWholeFile(f.dir + "/leaf.der");
    f.caKeyId = KeyIdOf(ReadWholeFile(f.dir + "/ca_ski.txt"));
    f.leafKeyId = KeyIdOf(ReadWholeFile(f.dir + "/leaf_ski.txt"));
    return f;
  }();
  return fixtures;
}

// The parts of a certificate's tbsCertificate that the tests read.
struct CertificateParts {
  // issuer and subject point into these bytes, so der must stay unchanged for as long as either
  // view is in use.
  CqemString der;
  CqemString issuer;  // views into der
  CqemString subject;
  CqemExtensionList extensions;
};

// Descends from Certificate to tbsCertificate to its fields, checking each tag on the way. The
// checks are EXPECT because gtest's ASSERT macros can't be used in a function that returns a
// value. The result is held by pointer, so the struct stays at one address and the views into der
// aren't disturbed by a move.
std::unique_ptr<CertificateParts> Parts(const std::string& image) {
  auto parts = std::make_unique<CertificateParts>();
  parts->der = Bytes(image);
  const CqemString& der = parts->der;
  CqemDerCursor certificate;
  EXPECT_EQ(certificate.ReadNext(der), 0x30);
  CqemDerCursor tbs;
  // Each level gets its own cursor, set to the content of the element that the outer cursor stands
  // on. All of them read from the same der string.
  tbs.SetToElement(certificate);
  EXPECT_EQ(tbs.ReadNext(der), 0x30);
  CqemDerCursor field;
  field.SetToElement(tbs);
  // The reads follow the fixed field order of tbsCertificate. Fields that no test needs must still
  // be read, since leaving one out would shift each later tag check by one field.
  EXPECT_EQ(field.ReadNext(der), 0xA0);  // version
  EXPECT_EQ(field.ReadNext(der), 0x02);  // serial
  EXPECT_EQ(field.ReadNext(der), 0x30);  // signature
  EXPECT_EQ(field.ReadNext(der), 0x30);
  // The view has to be taken while the cursor stands on the issuer, because the next ReadNext
  // moves on to the validity.
  parts->issuer.SetViewOfTlv(der, &field);
  EXPECT_EQ(field.ReadNext(der), 0x30);  // validity
  EXPECT_EQ(field.ReadNext(der), 0x30);
  parts->subject.SetViewOfTlv(der, &field);
  EXPECT_EQ(field.ReadNext(der), 0x30);  // subjectPublicKeyInfo
  // [3] follows the public key directly only because these certificates carry no issuer or subject
  // unique ids, which would come in between as [1] and [2].
  EXPECT_EQ(field.ReadNext(der), 0xA3);
  EXPECT_EQ(parts->extensions.ReadDer(der, &field), QEM_S_OK);
  return parts;
}

// Checks the string type of the name's values before rendering them, so a test shows both that the
// fixture really has the wanted encoding and that its text comes out as UTF-8. valueTag is 0x14
// for T61String and 0x0C for UTF8String.
std::string NameText(const CqemString& der, BYTE valueTag) {
  CqemName name;
  EXPECT_EQ(name.ReadDer(der), 1u);
  for (DWORD i = 0; i < name.GetCount(); ++i) {
    // m_value keeps the complete DER element, so its first byte is the string type's tag.
    const CqemString& value = name.GetAt(i)->m_value;
    if (name.GetAt(i)->m_lAttributeId != 1013) {  // countryName is a PrintableString
      EXPECT_EQ(value.GetData()[0], valueTag);
    }
  }
  CqemString text;
  EXPECT_EQ(name.GetText(text), 1u);
  return ToStd(text);
}

TEST(CertificateTexts, NamesOfEveryStringType) {
  const auto ca = Parts(GetFixtures().ca);
  const auto leaf = Parts(GetFixtures().leaf);
  // The leaf is made with utf8only, yet its issuer is T61String, as openssl takes that name over
  // from the CA's subject. The literal is split behind \x9F because a hex escape swallows all hex
  // digits that follow, here the e of "en".
  EXPECT_EQ(NameText(leaf->issuer, 0x14),
            "CN = Zertifizierungsstelle M\xC3\xBCller\r\nO = Stra\xC3\x9F"
            "en GmbH\r\nC = DE\r\n");
  // The multi-valued first RDN gives two entries, in the order of its DER SET.
  EXPECT_EQ(NameText(leaf->subject, 0x0C),
            "SN = M\xC3\xBCller\r\nCN = J\xC3\xB6rg M\xC3\xBCller\r\n"
            "O = B\xC3\xA4"
            "ckerei Gro\xC3\x9F\r\nC = DE\r\n");

  CqemName issuer;
  CqemName caSubject;
  ASSERT_EQ(issuer.ReadDer(leaf->issuer), 1u);
  ASSERT_EQ(caSubject.ReadDer(ca->subject), 1u);
  EXPECT_TRUE(issuer.IsEqual(caSubject));
  CqemName subject;
  ASSERT_EQ(subject.ReadDer(leaf->subject), 1u);
  // The counter-check: a comparison that accepted any two names would pass the line above but fail
  // here.
  EXPECT_FALSE(issuer.IsEqual(subject));
  CqemString out;
  // The index counts only the entries with the wanted id. Index 0 finds the common name even
  // though the first entry of this name is the SN.
  EXPECT_EQ(subject.GetNthValue(1001, out, 0), 1u);
  EXPECT_EQ(ToStd(out), "J\xC3\xB6rg M\xC3\xBCller");
}

TEST(CertificateTexts, ExtensionTextsOfTheLeaf) {
  // The listed numbers answer "T<n>", which makes the expected texts independent of a real
  // language module. Texts not listed, such as "Client-Authentifizierung", keep their German
  // defaults.
  FakeLanguageTexts texts(" 403 410 411 415 416 417 418 419 420 421 422 423 5179 5219 5292 5293 ");
  // Declared after texts and therefore destroyed before it, so the scope never refers to a dead
  // object.
  ScopedLanguageTexts scope(&texts);
  const Fixtures& f = GetFixtures();
  const auto leaf = Parts(f.leaf);
  struct Case {
    LONG id;
    // The content byte of the DER BOOLEAN, not 0 or 1: 0xFF for the critical keyUsage, and 0 where
    // the extension has no BOOLEAN.
    LONG critical;
    std::string text;
  };
  // The expected values follow from the script: the serial 0x1234 is the CA's -set_serial, which
  // "issuer:always" puts into the authority key identifier, and the amount 5 with exponent 3 gives
  // 5 * 10^3 = 5000. The order of the rows doesn't matter, as each extension is looked up by its
  // id.
  const Case kCases[] = {
      {2015, 0xFF, "T415\r\nT416\r\n"},
      {2037, 0, "Client-Authentifizierung\r\n1.2.3.4.5\r\n"},
      {2019, 0, "T403: T5293"},
      {2014, 0, f.leafKeyId},
      {2035, 0,
       "T5219:\r\n   " + f.caKeyId +
           "\r\nT410:\r\n   CN = Zertifizierungsstelle M\xC3\xBCller\r\n   O = Stra\xC3\x9F"
           "en GmbH\r\n   C = DE\r\nT411:\r\n   0x1234"},
      {4010, 0,
       "OCSP\r\n   Zugriffsmethode=Onlinestatusprotokoll des Zertifikats(1.3.6.1.5.5.7.48.1)"
       "\r\n      Alternativer Name:\r\n         URL=http://ocsp.example.test/\r\n"
       "1.3.6.1.5.5.7.48.2=http://ca.example.test/ca.cer"},
      {2031, 0, "http://crl.example.test/ca.crl"},
      {2017, 0, "joerg@example.test\r\nhttps://example.test/"},
      {3903, 0,
       "QcCompliance\r\nMonetaryLimit\r\n   W\xC3\xA4hrung: EUR (Iso4217CurrencyCode)\r\n"
       "   Betrag: 5000"},
  };
  // Catches an extension that was read but has no row below. An extension added to the leaf
  // section of the script needs a row here as well.
  EXPECT_EQ(leaf->extensions.GetCount(), std::size(kCases));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    CqemExtension* extension = nullptr;
    // The result is the number of extensions with this id, so 1 also excludes duplicates. It is an
    // ASSERT because the pointer is used right after.
    ASSERT_EQ(leaf->extensions.FindExtension(c.id, &extension), 1u);
    EXPECT_EQ(extension->m_lCritical, c.critical);
    CqemString text;
    EXPECT_EQ(extension->GetText(text), 1u);
    EXPECT_EQ(ToStd(text), c.text);
  }
}

TEST(CertificateTexts, AuthorityCertIssuerMatchesTheIssuer) {
  const auto leaf = Parts(GetFixtures().leaf);
  const auto ca = Parts(GetFixtures().ca);
  CqemExtension* aki = nullptr;
  ASSERT_EQ(leaf->extensions.FindExtension(2035, &aki), 1u);
  // authorityKeyIdentifier { [0] keyid, [1] authorityCertIssuer, [2] serial }
  CqemDerCursor octet;
  // m_value still has the OCTET STRING around the extension's content, so two levels must be
  // opened before the fields can be read.
  ASSERT_EQ(octet.ReadNext(aki->m_value), 0x04);
  CqemDerCursor sequence;
  sequence.SetToElement(octet);
  ASSERT_EQ(sequence.ReadNext(aki->m_value), 0x30);
  CqemDerCursor field;
  field.SetToElement(sequence);
  // The key id isn't used here, but it has to be read to bring the cursor to [1].
  ASSERT_EQ(field.ReadNext(aki->m_value), 0x80);
  ASSERT_EQ(field.ReadNext(aki->m_value), 0xA1);
  CqemGeneralNames names;
  // The [1] tag stands in place of the SEQUENCE tag of the GeneralNames, so the items are read
  // straight from the content of the element under the cursor.
  ASSERT_EQ(names.ReadItems(aki->m_value, &field), QEM_S_OK);
  CqemName issuer;
  ASSERT_EQ(issuer.ReadDer(ca->subject), 1u);
  ASSERT_EQ(names.GetCount(), 1u);
  // The same match is asked in two ways: against a decoded name here, and against the DER bytes of
  // the CA's subject below.
  EXPECT_TRUE(names.GetAt(0)->IsDirectoryNameEqual(issuer));
  EXPECT_EQ(names.Contains(ca->subject, kQemMatchIssuerAlias), 1u);
}

// Every reader and text over damaged copies of the leaf: bytes changed at fixed pseudo-random
// places (lengths, tags, contents). The AddressSanitizer run proves nothing is read outside.
TEST(CertificateTexts, DamagedCertificatesStayInsideTheirBytes) {
  FakeLanguageTexts texts(" 403 410 411 415 416 5179 5219 5292 5293 ");
  ScopedLanguageTexts scope(&texts);
  const std::string original = GetFixtures().leaf;
  // The fixed seed gives the same number sequence in each run. The leaf's own bytes still differ
  // between runs, since its key and signature are new.
  std::uint32_t state = 12345;
  // A linear congruential generator modulo 2^32; unsigned overflow is well defined. Its low bits
  // repeat after short periods, so the callers shift them away.
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    std::string image = original;
    // One to three bytes are changed: round 0 changes one, round 2 three.
    for (int k = 0; k < 1 + round % 3; ++k)
      image[(next() >> 8) % image.size()] = static_cast<char>(next() >> 16);
    // Every seventh round also cuts the image, to a length below the original and possibly to 0.
    if (round % 7 == 0) image.resize((next() >> 8) % image.size());
    CqemString der = Bytes(image);
    CqemDerCursor certificate;
    // Damage to the outer tags ends the round without a failure; the remaining rounds get to the
    // fields behind them.
    if (certificate.ReadNext(der) != 0x30) continue;
    CqemDerCursor tbs;
    tbs.SetToElement(certificate);
    if (tbs.ReadNext(der) != 0x30) continue;
    CqemDerCursor field;
    field.SetToElement(tbs);
    CqemString text;
    for (LONG tag = field.ReadNext(der); tag > 0; tag = field.ReadNext(der)) {
      CqemString element;
      element.SetViewOfTlv(der, &field);
      (void)CqemSetDerText(text, element);
      // Each SEQUENCE field is tried as a name and as general names, whatever it really is, so
      // validity and public key also go through readers that expect something else.
      if (tag == 0x30) {
        CqemName name;
        if (name.ReadDer(element) == 1) (void)name.GetText(text);
        CqemGeneralNames names;
        if (names.ReadDer(element) != 0) (void)names.GetText(text);
      }
      if (tag != 0xA3) continue;
      CqemExtensionList extensions;
      (void)extensions.ReadDer(der, &field);
      // The result of ReadDer is ignored on purpose: whatever entries a damaged list still yields
      // must be renderable.
      for (DWORD i = 0; i < extensions.GetCount(); ++i) (void)extensions.GetAt(i)->GetText(text);
    }
  }
}

}  // namespace
