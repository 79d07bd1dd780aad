// CqemCertificate: decoding checked against openssl, image forms and kinds, attribute
// certificates, damaged images, copies, key usage and the qualification test.
#include "core/cert/certificate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cert/dist_point_list.h"
#include "core/cert/tests/cert_record_fixtures.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/base/der_cursor.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::cert::test;

// Decodes certificate images from the test PKI, the record fixtures and hand-built DER, and
// compares the record's fields with openssl's output, fixed values or a second decoding. An image
// goes into m_der first, then Decode fills the fields and answers 1, or 0 for a damaged image. The
// decoded pieces are views into m_der, so they hold only while that image stays in place; the copy
// tests check that a copy's views lie in its own image. Key usage tests skip decoding and set the
// fields by hand.
std::unique_ptr<CqemCertificate> Decoded(const std::string& image, DWORD expected = 1) {
  auto certificate = std::make_unique<CqemCertificate>();
  certificate->m_der = Bytes(image);
  EXPECT_EQ(certificate->Decode(), expected);
  return certificate;
}

// Built from iterators, so zero bytes inside the DER do not end the string.
std::string PkiImage(std::string_view name) {
  const std::vector<unsigned char> bytes = qem::testing::ReadPkiFile(name);
  return std::string(bytes.begin(), bytes.end());
}

std::string FixtureImage(const std::string& name) {
  return ReadWholeFile(GetRecordFixtures().File(name));
}

// A time that cannot be formatted fails the test here, but the caller still gets a string and goes
// on.
std::string UtcText(const CqemTime& time) {
  CqemString out;
  EXPECT_EQ(time.Format(out, nullptr), QEM_S_OK);
  return ToStd(out);
}

std::string UpperHex(std::string_view bytes) {
  std::string hex;
  char pair[3];
  // Taking each byte as unsigned char matters: a negative char such as 0x8A would print as
  // FFFFFF8A and be cut to FF by the three-byte buffer.
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    hex += pair;
  }
  return hex;
}

// The content of a DER element.
std::string Content(const CqemString& element) {
  // The cursor has to read the element before the view is set, since the view takes the place and
  // length of the content from it. ToStd copies the bytes, so the result outlives both.
  CqemDerCursor c;
  EXPECT_GT(c.ReadNext(element), 0);
  CqemString content;
  content.SetViewOfContent(element, &c);
  return ToStd(content);
}

// The value behind "key" on its line of openssl's output.
std::string OpensslValue(const std::string& text, const std::string& key) {
  // The first match counts, so a key must not occur earlier in the output. A missing key gives an
  // empty value, which fails the caller's comparison. On a last line without line feed the length
  // comes out too large and substr stops at the end of the text.
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + key.size();
  return text.substr(begin, text.find('\n', begin) - begin);
}

// "Jan  1 00:00:00 2024 GMT" as "20240101000000Z".
std::string OpensslDate(const std::string& text) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char month[4] = {};
  int day = 0, hour = 0, minute = 0, second = 0, year = 0;
  // A blank in the format matches any run of blanks, so the padded day in "Jan  1" reads as 1. The
  // trailing GMT is not read, and fewer than six values give an empty text.
  if (std::sscanf(text.c_str(), "%3s %d %d:%d:%d %d", month, &day, &hour, &minute, &second,
                  &year) != 6)
    return "";
  // Each name takes three letters, so its place gives the month: "Mar" is found at 6, and 6 / 3 +
  // 1 is 3.
  const int m = static_cast<int>(std::string(kMonths).find(month) / 3 + 1);
  // Fourteen digits, the Z and the closing zero fill the buffer exactly.
  char out[16];
  std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02dZ", year, m, day, hour, minute, second);
  return out;
}

// openssl reads the same file independently, so the expected values need no upkeep when a fixture
// is generated anew. The rows include a serial number too long for a 64-bit integer.
TEST(Certificate, VersionSerialAndDatesAreOpensslsOwn) {
  struct Case {
    const char* name;
    std::string file;  // a DER file
  };
  const Case kCases[] = {
      {"test PKI signer", qem::testing::PkiFile(qem::testing::kSignerCertDer)},
      {"test PKI root", qem::testing::PkiFile(qem::testing::kRootRsaCertDer)},
      {"EC signer", qem::testing::PkiFile(qem::testing::kEcSignerCertDer)},
      {"names leaf (ten-byte serial)", GetRecordFixtures().File("names_leaf.der")},
      {"search leaf", GetRecordFixtures().File("leaf.der")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        Shell("openssl x509 -inform DER -in " + c.file + " -noout -text -serial -dates");
    const auto certificate = Decoded(ReadWholeFile(c.file));
    // openssl prints "3 (0x2)": the first digit is the version as people count it, which is also
    // what m_lVersion holds, not the encoded 2.
    EXPECT_EQ(OpensslValue(text, "Version: ").substr(0, 1),
              std::to_string(certificate->m_lVersion));
    // DER puts a 00 before a serial number whose first bit is set, and openssl prints the number
    // without it: content 00 8F must compare as 8F. The loop leaves the last two digits alone, so
    // a serial number of zero stays "00".
    std::string serial = UpperHex(Content(certificate->m_serialNumber));
    while (serial.size() > 2 && serial.starts_with("00")) serial.erase(0, 2);
    EXPECT_EQ(OpensslValue(text, "serial="), serial);
    EXPECT_EQ(OpensslDate(OpensslValue(text, "notBefore=")), UtcText(certificate->m_notBefore));
    EXPECT_EQ(OpensslDate(OpensslValue(text, "notAfter=")), UtcText(certificate->m_notAfter));
    EXPECT_EQ(certificate->GetDerLength(), ReadWholeFile(c.file).size());
  }
}

// Follows one leaf through every layer: names as UTF-8 text, the order and ids of the extensions,
// the content of some of them, the qualified statements and the key usage. The ASSERT lines guard
// the GetAt and pointer accesses behind them.
TEST(Certificate, NamesExtensionsAndStatementsOfAnOpensslLeaf) {
  const auto leaf = Decoded(FixtureImage("names_leaf.der"));
  EXPECT_EQ(leaf->m_bKind, CqemCertificate::kOrdinary);
  CqemString text;
  ASSERT_EQ(leaf->m_subject.GetText(text), 1u);
  // The literal is split after \xA4 because the hex escape would otherwise swallow the following
  // "c" as a further digit; the split before "en GmbH" below has the same reason.
  EXPECT_EQ(ToStd(text),
            "CN = J\xC3\xB6rg M\xC3\xBCller\r\nO = B\xC3\xA4"
            "ckerei Gro\xC3\x9F\r\nC = DE\r\n");
  ASSERT_EQ(leaf->m_issuer.m_bKind, CqemNameChoice::kDirectoryName);
  ASSERT_EQ(leaf->m_issuer.GetText(text), 1u);  // the CA wrote T61String
  EXPECT_EQ(ToStd(text),
            "CN = Zertifizierungsstelle M\xC3\xBCller\r\nO = Stra\xC3\x9F"
            "en GmbH\r\nC = DE\r\n");

  // keyUsage (critical), extendedKeyUsage, basicConstraints, the key ids, AIA, CRL
  // distribution points and qcStatements, in the order openssl wrote them.
  const LONG kIds[] = {2015, 2037, 2019, 2014, 2035, 4010, 2031, 3903};
  ASSERT_EQ(leaf->m_extensions.GetCount(), std::size(kIds));
  for (DWORD i = 0; i < std::size(kIds); ++i)
    EXPECT_EQ(leaf->m_extensions.GetAt(i)->m_lId, kIds[i]);
  // The record keeps the content byte of the DER BOOLEAN, where TRUE is FF, so this is not 1.
  EXPECT_EQ(leaf->m_extensions.GetAt(0)->m_lCritical, 0xFF);
  CqemExtension* aia = nullptr;
  ASSERT_EQ(leaf->m_extensions.FindExtension(4010, &aia), 1u);
  EXPECT_NE(ToStd(aia->m_value).find("http://ocsp.example.test/"), std::string::npos);
  CqemExtension* cdp = nullptr;
  ASSERT_EQ(leaf->m_extensions.FindExtension(2031, &cdp), 1u);
  // m_value is the whole OCTET STRING element. The cursor reads its header first, and ReadDer then
  // finds the list of points inside it.
  CqemDerCursor octets;
  ASSERT_EQ(octets.ReadNext(cdp->m_value), 0x04);
  CqemDistPointList points;
  ASSERT_EQ(points.ReadDer(cdp->m_value, &octets), QEM_S_OK);
  ASSERT_EQ(points.GetCount(), 1u);
  // The name stays encoded: tag A0 is the fullName choice of the distribution point, and 86 inside
  // it is a URI.
  EXPECT_EQ(ToStd(points.GetAt(0)->m_pointName),
            Tlv(0xA0, Tlv(0x86, "http://crl.example.test/ca.crl")));

  ASSERT_EQ(leaf->m_qcStatements.GetCount(), 2u);
  EXPECT_EQ(leaf->m_qcStatements.GetAt(0)->m_lId, 6001);  // QcCompliance
  EXPECT_EQ(leaf->m_qcStatements.GetAt(1)->m_lId, 6002);  // QcLimitValue
  CqemString limit;
  // The limit statement is rendered in German, currency first and amount second, parted by CR LF
  // but with no line end after the amount.
  ASSERT_EQ(leaf->m_qcStatements.GetAt(1)->GetQcText(limit, 1), QEM_S_OK);
  EXPECT_EQ(ToStd(limit), "W\xC3\xA4hrung: EUR (Iso4217CurrencyCode)\r\nBetrag: 5000");

  WORD bits = 0;
  EXPECT_EQ(leaf->GetKeyUsage(bits), QEM_S_OK);
  EXPECT_EQ(bits, 0xC0);  // digitalSignature, nonRepudiation
  // Both bits are set, and nonRepudiation decides: digitalSignature without it gives class 3 in
  // the usage table of the key usage test.
  EXPECT_EQ(leaf->GetUsageClass(), 2u);

  const auto ca = Decoded(FixtureImage("names_ca.der"));
  EXPECT_EQ(ca->m_bKind, CqemCertificate::kSelfIssued);
  EXPECT_EQ(ca->m_lVersion, 3);
}

// The rows vary the statement in the image, the trust-list policy and the fallback. QEM_S_OK needs
// a qualified certificate and one of the two accepted policy arcs together; either one alone gives
// 0.
TEST(Certificate, QcComplianceCountsAsQualifiedWithTheMakersTrustListPolicy) {
  const std::string vendorPolicy = Oid("1.3.6.1.4.1.32473.2.49.1.7");
  struct Case {
    const char* name;
    std::string image;
    std::string trustAttribute;  // empty: none
    int chainFallback;
    DWORD expected;
  };
  const Case kCases[] = {
      {"QcCompliance and the policy", FixtureImage("names_leaf.der"), vendorPolicy, 0, QEM_S_OK},
      {"the second policy arc", FixtureImage("names_leaf.der"), Oid("1.3.6.1.4.1.32473.2.49.2"), 0,
       QEM_S_OK},
      {"QcCompliance without the policy", FixtureImage("names_leaf.der"), "", 0, 0},
      {"another trust-list policy", FixtureImage("names_leaf.der"), Oid("1.3.6.1.4.1.32473.2.49.3"),
       0, 0},
      {"test PKI signer (QcCompliance)", PkiImage(qem::testing::kSignerCertDer), vendorPolicy, 0,
       QEM_S_OK},
      {"not qualified", FixtureImage("names_ca.der"), vendorPolicy, 0, 0},
      // Without an "XSigG" mark anywhere in its chain the fallback does not help.
      {"not qualified, no mark in the chain", FixtureImage("names_ca.der"), vendorPolicy, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto certificate = Decoded(c.image);
    // The policy is not part of the image, so it is put into the record by hand once decoding is
    // done.
    if (!c.trustAttribute.empty()) {
      ASSERT_EQ(certificate->m_trustAttributes.AddUnique(Bytes(c.trustAttribute)), QEM_S_OK);
    }
    EXPECT_EQ(certificate->HasVendorPolicy(c.chainFallback), c.expected);
  }
}

// The wrapped form is a SEQUENCE of an OID and the complete certificate, so the certificate's own
// bytes stay unchanged inside it.
std::string Wrapped(const char* oid, const std::string& certificate) {
  return Tlv(0x30, Oid(oid) + certificate);
}

// A line length of 0 gives the text in one line; 64 breaks it as PEM does.
std::string Base64(const std::string& bytes, DWORD lineLength = 0) {
  CqemString text;
  EXPECT_EQ(text.Base64Encode(Bytes(bytes), nullptr, lineLength), 1u);
  return ToStd(text);
}

TEST(Certificate, EveryImageFormGivesTheSameDerAndItsKind) {
  const std::string der = FixtureImage("names_leaf.der");
  const std::string pem = FixtureImage("names_leaf.pem");
  std::string crlfPem;
  for (char ch : pem) crlfPem += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // Takes what lies between the header line and the END line. With the first line feed at 27 and
  // END at 100 the body starts at 28 and has 100 - 27 - 1 = 72 characters, the last one at 99.
  const std::string body =
      pem.substr(pem.find('\n') + 1, pem.find("-----END") - pem.find('\n') - 1);
  const std::string root = FixtureImage("root.der");
  struct Case {
    const char* name;
    std::string image;
    std::string der;  // what m_der holds afterwards
    BYTE kind;
    const char* wrapper;  // dotted OID of the wrapper, null for none
  };
  const Case kCases[] = {
      {"DER", der, der, 0, nullptr},
      {"PEM", pem, der, 0, nullptr},
      {"PEM with CR LF", crlfPem, der, 0, nullptr},
      {"PEM without its END line", pem.substr(0, pem.find("-----END")), der, 0, nullptr},
      {"bare base64 in lines", body, der, 0, nullptr},
      {"bare base64 in one line", Base64(der), der, 0, nullptr},
      {"self-signed DER", root, root, 1, nullptr},
      {"wrapped 0.2.262.1.10.7.106", Wrapped("0.2.262.1.10.7.106", der), der, 1,
       "0.2.262.1.10.7.106"},
      {"wrapped cACertificate", Wrapped("2.5.4.37", der), der, 2, "2.5.4.37"},
      {"wrapped 0.2.262.1.10.7.107", Wrapped("0.2.262.1.10.7.107", der), der, 3,
       "0.2.262.1.10.7.107"},
      {"wrapped userCertificate", Wrapped("2.5.4.36", der), der, 4, "2.5.4.36"},
      {"self-signed wrapped userCertificate", Wrapped("2.5.4.36", root), root, 4, "2.5.4.36"},
      {"wrapped with another OID", Wrapped("1.2.3.4", der), der, 0, "1.2.3.4"},
      {"self-signed wrapped with another OID", Wrapped("1.2.3.4", root), root, 1, "1.2.3.4"},
      {"base64 of a wrapped image", Base64(Wrapped("2.5.4.37", der), 64), der, 2, "2.5.4.37"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto certificate = Decoded(c.image);
    EXPECT_EQ(ToStd(certificate->m_der), c.der);
    EXPECT_EQ(certificate->m_bKind, c.kind);
    // The wrapper is gone from m_der after decoding, and its OID element is all that remains of
    // it; without a wrapper the field is empty.
    EXPECT_EQ(ToStd(certificate->m_wrapperOid), c.wrapper ? Oid(c.wrapper) : "");
    EXPECT_EQ(certificate->m_lVersion, 3);
    // The pieces are views into the image.
    EXPECT_TRUE(certificate->m_tbs.IsView());
    // The outer SEQUENCE header takes four bytes, 30 82 and a two-byte length, for content of 256
    // to 65535 bytes. A fixture outside that range would need another offset.
    EXPECT_EQ(certificate->m_tbs.GetData(), certificate->m_der.GetData() + 4);
  }
}

// Attribute certificates share the record with ordinary ones: the holder appears as subject, the
// issuer as general names, and attributes and extensions share one list with the attributes first.
TEST(Certificate, AttributeCertificatesGetTheirKindAndFieldOrder) {
  const std::string ac = FixtureImage("ac.der");
  // The issuer's Name as it must come out of GetIssuerNameDer: one relative name with a commonName
  // in UTF8String, free of the general-name tags around it in the image.
  const std::string authority =
      Tlv(0x30, Tlv(0x31, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x0C, "Attribute Authority"))));
  struct Case {
    const char* name;
    std::string image;
    LONG version;
    DWORD records;  // attributes, then extensions
  };
  const Case kCases[] = {
      {"without version", ac, 1, 2},
      {"with version v2", FixtureImage("ac_v2.der"), 2, 1},
      {"wrapped attributeCertificate", Wrapped("2.5.4.58", ac), 1, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto certificate = Decoded(c.image);
    EXPECT_EQ(certificate->m_bKind, CqemCertificate::kAttributeCertificate);
    EXPECT_EQ(certificate->m_lVersion, c.version);
    EXPECT_EQ(certificate->m_subject.m_lKind, CqemSubjectChoice::kBaseCertificateId);
    // The holder is named by issuer and serial number of its own certificate, and this is that
    // certificate's serial number, not the one of the attribute certificate.
    EXPECT_EQ(certificate->m_subject.m_baseCertificateId.m_serial.m_dwValue, 0x1000u);
    EXPECT_EQ(certificate->m_issuer.m_bKind, CqemNameChoice::kGeneralNames);
    CqemString issuer;
    EXPECT_EQ(certificate->GetIssuerNameDer(issuer), QEM_S_OK);
    EXPECT_EQ(ToStd(issuer), authority);
    EXPECT_EQ(Content(certificate->m_serialNumber).size(), 1u);
    EXPECT_EQ(UtcText(certificate->m_notBefore), "20240101000000Z");
    ASSERT_EQ(certificate->m_extensions.GetCount(), c.records);
    EXPECT_EQ(ToStd(certificate->m_extensions.GetAt(0)->m_oid), Oid("2.5.4.72"));
    EXPECT_EQ(ToStd(certificate->m_extensions.GetAt(0)->m_value),
              Tlv(0x31, Tlv(0x0C, "Prokurist")));
    // The record keeps only the SET as value; the element below is the entire SEQUENCE of
    // attributes, with the OID in front of the SET.
    const std::string attributes = Tlv(0x30, Oid("2.5.4.72") + Tlv(0x31, Tlv(0x0C, "Prokurist")));
    // With both parts present, m_extensionsElement runs over the attributes and the extension
    // behind them as one piece; the v2 fixture has no extension, so it ends with the attributes.
    if (c.records == 2) {
      EXPECT_EQ(ToStd(certificate->m_extensions.GetAt(1)->m_oid), Oid("2.5.29.56"));
      EXPECT_EQ(ToStd(certificate->m_extensionsElement),
                attributes + Tlv(0x30, Oid("2.5.29.56") + Tlv(0x04, Hex("05 00"))));
    } else {
      EXPECT_EQ(ToStd(certificate->m_extensionsElement), attributes);
    }
    // No key-usage test passes for an attribute certificate.
    EXPECT_EQ(certificate->HasKeyUsage(0x80, 1), 0u);
    // Even a mask without bits fails. The version 1 rows show that the kind decides here, because
    // an ordinary version 1 certificate without KeyUsage passes.
    EXPECT_EQ(certificate->HasKeyUsage(0, 0), 0u);
  }
}

// Decode must answer 0 for each image, wherever the damage lies. Several rows are put together
// from pieces of a good certificate, and Tlv writes fitting lengths around them, so the structure
// is wrong only at the named place.
TEST(Certificate, DamagedImagesFailCleanly) {
  const std::string der = PkiImage(qem::testing::kSignerCertDer);
  const auto whole = Decoded(der);
  const std::string tbs = ToStd(whole->m_tbs);
  // Skips the four-byte outer header and tbsCertificate, which leaves the two elements behind it
  // ready to be joined to a changed tbsCertificate.
  const std::string tail = der.substr(4 + tbs.size());  // signatureAlgorithm, signature
  const std::string tbsContent = Content(whole->m_tbs);
  struct Case {
    const char* name;
    std::string image;
  };
  const Case kCases[] = {
      {"test PKI: first half", PkiImage(qem::testing::kBadCertTruncated)},
      {"test PKI: outer tag SET", PkiImage(qem::testing::kBadCertTag)},
      {"empty", ""},
      {"PEM header only", "-----BEGIN CERTIFICATE-----\n"},
      {"PEM of garbage", "-----BEGIN CERTIFICATE-----\nMQ==\n-----END CERTIFICATE-----\n"},
      {"wrapper without certificate", Tlv(0x30, Oid("2.5.4.36") + Hex("02 01 01"))},
      {"no signature", Tlv(0x30, tbs + ToStd(whole->m_signatureAlgorithm))},
      {"signature not a BIT STRING",
       Tlv(0x30, tbs + ToStd(whole->m_signatureAlgorithm) + Tlv(0x04, "x"))},
      {"an element after the extensions", Tlv(0x30, Tlv(0x30, tbsContent + Hex("05 00")) + tail)},
      {"tbsCertificate not a SEQUENCE", Tlv(0x30, Tlv(0x31, tbsContent) + tail)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    (void)Decoded(c.image, 0);
  }
  // Every cut of a certificate fails.
  for (std::size_t n = 1; n < der.size(); ++n) {
    // Names the cut length in a failure, as the loop runs over every length from 1 to one byte
    // short of the whole.
    SCOPED_TRACE(n);
    CqemCertificate certificate;
    certificate.m_der = Bytes(der.substr(0, n));
    ASSERT_EQ(certificate.Decode(), 0u);
  }
  // Decoding again renews every piece: nothing of the earlier image survives.
  CqemCertificate reused;
  reused.m_der = Bytes(der);
  ASSERT_EQ(reused.Decode(), 1u);
  // This image already fails at its outer tag, so anything still found in the fields would stem
  // from the first decoding.
  reused.m_der = Bytes(PkiImage(qem::testing::kBadCertTag));
  EXPECT_EQ(reused.Decode(), 0u);
  EXPECT_TRUE(reused.m_tbs.IsEmpty());
  EXPECT_TRUE(reused.m_issuerName.IsEmpty());
  EXPECT_EQ(reused.m_extensions.GetCount(), 0u);
  EXPECT_EQ(reused.m_qcStatements.GetCount(), 0u);
  EXPECT_EQ(reused.m_lVersion, 1);
}

// Sets fields that decoding does not supply to recognisable values, then checks which of them a
// copy takes along. State of the certificate and its key is copied; issuers, revocation text and
// decode note are not.
TEST(Certificate, ACopyTakesOverTheRecordAndDecodesItsOwnImage) {
  CqemCertificate source;
  // The wrapper makes decoding find kind 2, so the 6 set below can reach the copy only from the
  // source. It also gives m_wrapperOid a value to compare.
  source.m_der = Bytes(Wrapped("2.5.4.37", FixtureImage("names_leaf.der")));
  ASSERT_EQ(source.Decode(), 1u);
  source.m_bKind = 6;  // the source's kind wins over what decoding finds
  source.m_bTrustLevel = 2;
  ASSERT_EQ(source.m_trustAttributes.AddUnique(Bytes(Oid("1.2.3.1"))), QEM_S_OK);
  ASSERT_EQ(source.m_trustAttributes.AddUnique(Bytes(Oid("1.2.3.2"))), QEM_S_OK);
  // The four words get different values so that a mix-up between them in the copy shows.
  source.m_dwResultWord = 11;
  source.m_dwStatusWord = 12;
  source.m_dwDetailFlags = 13;
  source.m_dwOcspResponderFlags = 14;
  source.m_lListIndex = 7;
  source.m_lRevocationReason = 1;
  source.m_ocspResponse = Bytes("response");
  source.m_ocspTime.SetText("20240101000000Z");
  source.m_bOcspTrustBase = 6;
  source.m_ocspResponder = Bytes("http://127.0.0.1:1/");
  source.m_lOcspResponderStatus = 3;
  source.m_providerName = Bytes("provider");
  source.m_containerName = Bytes("container");
  source.m_friendlyName = Bytes("friendly");
  source.m_dwProviderType = 1;
  source.m_dwKeySpec = 2;
  source.m_revocationText = Bytes("revoked");
  source.m_revocationTime.SetText("20250101000000Z");
  source.m_decodeNote = Bytes("fingerprint");
  // The source becomes its own issuer entry, which gives the copy a non-empty list to leave
  // behind.
  ASSERT_EQ(source.m_issuers.AddCopyUnique(source), QEM_S_OK);

  const CqemCertificate copy(source);
  EXPECT_EQ(copy.m_bKind, 6);
  EXPECT_EQ(copy.m_bTrustLevel, 2);
  ASSERT_EQ(copy.m_trustAttributes.GetCount(), 2u);
  CqemString* attribute = nullptr;
  ASSERT_EQ(copy.m_trustAttributes.GetAt(0, &attribute), QEM_S_OK);
  EXPECT_EQ(ToStd(*attribute), Oid("1.2.3.1"));
  EXPECT_EQ(copy.m_dwResultWord, 11u);
  EXPECT_EQ(copy.m_dwStatusWord, 12u);
  EXPECT_EQ(copy.m_dwDetailFlags, 13u);
  EXPECT_EQ(copy.m_dwOcspResponderFlags, 14u);
  EXPECT_EQ(copy.m_lListIndex, 7);
  EXPECT_EQ(copy.m_lRevocationReason, 1);
  EXPECT_EQ(ToStd(copy.m_ocspResponse), "response");
  EXPECT_EQ(UtcText(copy.m_ocspTime), "20240101000000Z");
  EXPECT_EQ(copy.m_bOcspTrustBase, 6);
  EXPECT_EQ(ToStd(copy.m_ocspResponder), "http://127.0.0.1:1/");
  EXPECT_EQ(copy.m_lOcspResponderStatus, 3);
  EXPECT_EQ(ToStd(copy.m_providerName), "provider");
  EXPECT_EQ(ToStd(copy.m_containerName), "container");
#ifdef QEM_CONNECTOR_BUILD
  // The friendly name travels with a copy in the connector build alone; other builds leave it
  // empty.
  EXPECT_EQ(ToStd(copy.m_friendlyName), "friendly");
#else
  EXPECT_TRUE(copy.m_friendlyName.IsEmpty());
#endif
  EXPECT_EQ(copy.m_dwProviderType, 1u);
  EXPECT_EQ(copy.m_dwKeySpec, 2u);
  EXPECT_EQ(ToStd(copy.m_wrapperOid), Oid("2.5.4.37"));
  // Findings and issuers start empty; the pieces are views into the copy's own image.
  EXPECT_EQ(copy.m_issuers.GetCount(), 0u);
  EXPECT_TRUE(copy.m_revocationText.IsEmpty());
  EXPECT_NE(copy.m_revocationTime.GetKind(), 0);
  EXPECT_TRUE(copy.m_decodeNote.IsEmpty());
  EXPECT_EQ(ToStd(copy.m_der), ToStd(source.m_der));
  EXPECT_NE(copy.m_der.GetData(), source.m_der.GetData());
  // Compares distances from the start of each image. Equal distances with different image
  // addresses prove that the copy's view moved over to its own block.
  EXPECT_EQ(copy.m_subjectName.GetData() - copy.m_der.GetData(),
            source.m_subjectName.GetData() - source.m_der.GetData());
  EXPECT_EQ(copy.m_qcStatements.GetCount(), 2u);
}

// Every decoded field of the record in one text: pieces as places in its own image (or their
// bytes when they lie elsewhere), names, times, extensions, policies and statements.
std::string DecodedFields(const CqemCertificate& c) {
  // Writes a piece as offset and length, such as "4+300" for 300 bytes behind a four-byte header.
  // A view left pointing into another record's image falls outside the range and comes out as
  // "owned" with its bytes, so the texts differ even when the bytes are equal.
  const auto piece = [&c](const CqemString& p) {
    const BYTE* image = c.m_der.GetData();
    if (p.IsEmpty()) return std::string("-");
    if (p.GetData() >= image && p.GetData() + p.GetLength() <= image + c.m_der.GetLength())
      return std::to_string(p.GetData() - image) + "+" + std::to_string(p.GetLength());
    return "owned " + UpperHex(ToStd(p));
  };
  std::string out;
  for (const CqemString* p :
       {&c.m_tbs, &c.m_signatureAlgorithm, &c.m_signatureValue, &c.m_versionElement,
        &c.m_serialNumber, &c.m_tbsSignatureAlgorithm, &c.m_issuerName, &c.m_validity,
        &c.m_subjectName, &c.m_subjectPublicKeyInfo, &c.m_issuerUniqueId, &c.m_subjectUniqueId,
        &c.m_extensionsElement})
    out += piece(*p) + " ";
  // A time that was never decoded may refuse to format; "none" keeps such records comparable.
  const auto time = [](const CqemTime& t) {
    CqemString text;
    return t.Format(text, nullptr) == QEM_S_OK ? ToStd(text) : std::string("none");
  };
  // A truncated image may have no names to give, so the results of GetText are dropped and the
  // texts compared as they are.
  CqemString issuer, subject;
  (void)c.m_issuer.GetText(issuer);
  (void)c.m_subject.GetText(subject);
  out += "v" + std::to_string(c.m_lVersion) + " " + time(c.m_notBefore) + " " +
         time(c.m_notAfter) + " issuer " + std::to_string(c.m_issuer.m_bKind) + " " +
         ToStd(issuer) + " subject " + std::to_string(c.m_subject.m_lKind) + " " + ToStd(subject);
  for (DWORD i = 0; i < c.m_extensions.GetCount(); ++i) {
    const CqemExtension& e = *c.m_extensions.GetAt(i);
    out += " ext " + std::to_string(e.m_lId) + " " + std::to_string(e.m_lCritical) + " " +
           UpperHex(ToStd(e.m_oid)) + " " + UpperHex(ToStd(e.m_value));
  }
  for (DWORD i = 0; i < c.m_policies.GetCount(); ++i)
    out += " policy " + std::to_string(c.m_policies.GetAt(i)->GetId());
  for (DWORD i = 0; i < c.m_qcStatements.GetCount(); ++i)
    out += " statement " + std::to_string(c.m_qcStatements.GetAt(i)->GetId());
  return out;
}

// A copy takes the decoded fields over instead of decoding again: they must be what decoding
// its own image gives, pieces inside its own image, also for a copy of a copy.
TEST(Certificate, ACopyHasTheFieldsItsOwnImageDecodesTo) {
  // The last row keeps only 400 bytes, so decoding fails there, and the copy must match that state
  // as well.
  const struct Case {
    const char* name;
    std::string image;
  } cases[] = {
      {"root", PkiImage(qem::testing::kRootRsaCertDer)},
      {"CA", PkiImage(qem::testing::kIntermediateCertDer)},
      {"qualified leaf", PkiImage(qem::testing::kSignerCertDer)},
      {"EC leaf", PkiImage(qem::testing::kEcSignerCertDer)},
      {"PSS leaf", PkiImage(qem::testing::kPssSignerCertDer)},
      {"tender extensions", PkiImage(qem::testing::kTenderExtCertDer)},
      {"wrapped", Wrapped("2.5.4.37", FixtureImage("names_leaf.der"))},
      {"truncated", PkiImage(qem::testing::kSignerCertDer).substr(0, 400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemCertificate source;
    source.m_der = Bytes(c.image);
    (void)source.Decode();
    const CqemCertificate copy(source);
    const CqemCertificate copyOfCopy(copy);
    CqemCertificate fresh;
    // The copy's image is the bare certificate even in the wrapped row, so this decoding sees no
    // wrapper. The comparison still holds because DecodedFields leaves out the certificate's kind
    // and wrapper OID.
    fresh.m_der = copy.m_der;
    (void)fresh.Decode();
    EXPECT_EQ(DecodedFields(copy), DecodedFields(fresh));
    EXPECT_EQ(DecodedFields(copyOfCopy), DecodedFields(fresh));
    // The comparisons with fresh tie the fields to the copy's own image; this one shows that
    // nothing changed on the way from the source.
    EXPECT_EQ(DecodedFields(copy), DecodedFields(source));
  }
}

// An image overwritten in place after decoding (same block, same length) no longer matches the
// fields: the copy decodes what the image holds now.
TEST(Certificate, ACopyOfAnImageOverwrittenInPlaceDecodesIt) {
  CqemCertificate source;
  source.m_der = Bytes(PkiImage(qem::testing::kSignerCertDer));
  ASSERT_EQ(source.Decode(), 1u);
  const std::string image = ToStd(source.m_der);
  const std::size_t at = image.find("Erika Mustermann");
  ASSERT_NE(at, std::string::npos);
  const BYTE* before = source.m_der.GetData();
  // Both names are 16 bytes long, so all DER lengths around them stay right and the image still
  // decodes.
  std::memcpy(source.m_der.GetData() + at, "Erika Musterfrau", 16);
  // The address must be the same as before, or the write would have gone to a new block and the
  // case of an overwritten image would not arise.
  ASSERT_EQ(source.m_der.GetData(), before);
  const CqemCertificate copy(source);
  CqemString subject;
  ASSERT_EQ(copy.m_subject.GetText(subject), 1u);
  EXPECT_NE(ToStd(subject).find("Erika Musterfrau"), std::string::npos) << ToStd(subject);
}

// A certificate that carries only the given KeyUsage extension value.
std::unique_ptr<CqemCertificate> WithKeyUsage(const std::string& value, LONG version = 3) {
  auto certificate = std::make_unique<CqemCertificate>();
  // Any content will do, as this image is never decoded. It only keeps the certificate from
  // counting as empty, which in the connector build fails every key usage test.
  certificate->m_der = Bytes("x");
  certificate->m_lVersion = version;
  if (!value.empty()) {
    CqemExtension& keyUsage = certificate->m_extensions.AddNew();
    // The id that decoding gives keyUsage, the first one in the list of the names leaf.
    keyUsage.m_lId = 2015;
    keyUsage.m_value = Bytes(value);
  }
  return certificate;
}

// Works up from the raw bits to the yes-or-no test, the usage class and the signing mark, all fed
// with hand-written extension values: an OCTET STRING around a BIT STRING whose first content byte
// counts the unused bits.
TEST(Certificate, KeyUsageBitsTestsAndUsageClass) {
  struct Bits {
    const char* value;
    WORD bits;
    DWORD result;
  };
  // The first bit byte lands in the low half of the WORD and the second in the high half: after
  // the unused-bits count 07, the bytes 00 80 give 0x8000.
  const Bits kBits[] = {
      {"04 04 03 02 07 80", 0x0080, QEM_S_OK},  // digitalSignature
      {"04 05 03 03 07 80 00", 0x0080, QEM_S_OK},
      {"04 05 03 03 07 00 80", 0x8000, QEM_S_OK},  // decipherOnly
      {"04 03 03 01 00", 0, 1},                    // no bit byte: the count
      {"30 04 03 02 07 80", 0, 1},                 // not an OCTET STRING
      {"04 04 04 02 07 80", 0, 1},                 // no BIT STRING inside
  };
  for (const Bits& c : kBits) {
    SCOPED_TRACE(c.value);
    // Starts with all bits set, so the rows expecting 0 show that GetKeyUsage clears the output
    // even when it cannot read the value.
    WORD bits = 0xFFFF;
    EXPECT_EQ(WithKeyUsage(Hex(c.value))->GetKeyUsage(bits), c.result);
    EXPECT_EQ(bits, c.bits);
  }
  WORD none = 0xFFFF;
  // A missing extension gives 0, an unreadable one gives 1, so a caller can tell the two apart
  // though the bits are 0 in both.
  EXPECT_EQ(WithKeyUsage("")->GetKeyUsage(none), 0u);
  EXPECT_EQ(none, 0);

  struct Test {
    const char* name;
    std::string value;  // empty: no KeyUsage extension
    LONG version;
    WORD mask;
    int any;
    DWORD result;
  };
  // With any set to 0 every bit of the mask must be present, otherwise one is enough: bits 0x80
  // against mask 0xC0 fail the first way and pass the second. A missing extension passes only
  // below version 3.
  const Test kTests[] = {
      {"v1 without KeyUsage passes", "", 1, 0x40, 0, QEM_S_OK},
      {"v2 without KeyUsage passes", "", 2, 0x04, 0, QEM_S_OK},
      {"v3 without KeyUsage fails", "", 3, 0x40, 0, 0},
      {"all of two bits, one set", Hex("04 04 03 02 07 80"), 3, 0xC0, 0, 0},
      {"any of two bits, one set", Hex("04 04 03 02 07 80"), 3, 0xC0, 1, QEM_S_OK},
      {"all of two bits, both set", Hex("04 04 03 02 06 C0"), 3, 0xC0, 0, QEM_S_OK},
      {"decipherOnly in the high byte", Hex("04 05 03 03 07 00 80"), 3, 0x8000, 0, QEM_S_OK},
      {"malformed value counts as no bits", Hex("04 03 03 01 00"), 3, 0x80, 1, 0},
  };
  for (const Test& c : kTests) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithKeyUsage(c.value, c.version)->HasKeyUsage(c.mask, c.any), c.result);
  }
  CqemCertificate empty;
#ifdef QEM_CONNECTOR_BUILD
  EXPECT_EQ(empty.HasKeyUsage(0x80, 0), 0u);  // an empty certificate object never passes
#else
  EXPECT_EQ(empty.HasKeyUsage(0x80, 0), QEM_S_OK);  // version 1, no KeyUsage
#endif

  struct Usage {
    const char* name;
    std::string value;
    DWORD keySpec;
    DWORD usageClass;
  };
  // Encipherment for data decides before signing: 0x81 gives class 1 despite digitalSignature.
  // nonRepudiation and the CA bits give 2, no extension gives 3, and an extension without bits
  // gives 0. In the last row the key spec 2 prevails over bits that alone give 1.
  const Usage kUsages[] = {
      {"no KeyUsage", "", 0, 3},
      {"digitalSignature and keyEncipherment", Hex("04 04 03 02 05 A0"), 0, 3},
      {"nonRepudiation", Hex("04 04 03 02 06 40"), 0, 2},
      {"dataEncipherment", Hex("04 04 03 02 04 10"), 0, 1},
      {"encipherOnly with digitalSignature", Hex("04 04 03 02 00 81"), 0, 1},
      {"keyCertSign and cRLSign", Hex("04 04 03 02 01 06"), 0, 2},
      {"no bits", Hex("04 03 03 01 00"), 0, 0},
      {"keySpec presets the class", Hex("04 04 03 02 04 10"), 2, 2},
  };
  for (const Usage& c : kUsages) {
    SCOPED_TRACE(c.name);
    auto certificate = WithKeyUsage(c.value);
    certificate->m_dwKeySpec = c.keySpec;
    EXPECT_EQ(certificate->GetUsageClass(), c.usageClass);
  }

  // Without the CA list file only keyCertSign (or a version 1 or 2 certificate) may sign.
  EXPECT_EQ(WithKeyUsage("", 1)->CheckKeyUsageMark(), 0u);
  // The answer runs opposite to HasKeyUsage: QEM_S_OK marks a certificate that may not sign, 0 one
  // that may. The bits 0x06 below contain keyCertSign, 0x04, and so give 0.
  EXPECT_EQ(WithKeyUsage("", 3)->CheckKeyUsageMark(), QEM_S_OK);
  EXPECT_EQ(WithKeyUsage(Hex("04 04 03 02 01 06"))->CheckKeyUsageMark(), 0u);
  EXPECT_EQ(WithKeyUsage(Hex("04 04 03 02 07 80"))->CheckKeyUsageMark(), QEM_S_OK);
  EXPECT_EQ(Decoded(FixtureImage("names_leaf.der"))->HasExtension4016(), 0u);
}

// The result is a SEQUENCE of the issuer's name and the serial number, both as complete elements
// from the certificate.
TEST(Certificate, IssuerAndSerialNumber) {
  const auto leaf = Decoded(FixtureImage("names_leaf.der"));
  CqemString out;
  EXPECT_EQ(leaf->GetIssuerAndSerial(out), 1);
  EXPECT_EQ(ToStd(out),
            Tlv(0x30, ToStd(leaf->m_issuerName) + Tlv(0x02, Hex("01 02 03 04 05 06 07 08 09 0A"))));
  CqemCertificate key;
  key.m_bKind = CqemCertificate::kSearchKey;
  // A search key has no issuer and serial number to give, and the old content shows that the
  // refused call leaves the output alone.
  out = Bytes("kept");
  EXPECT_EQ(key.GetIssuerAndSerial(out), 0);
  EXPECT_EQ(ToStd(out), "kept");
  // Without an image the length is 0, so the call needs no earlier Decode.
  EXPECT_EQ(CqemCertificate().GetDerLength(), 0u);
}

}  // namespace
