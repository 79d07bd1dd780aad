// The ESS signing-certificate value: a signature of openssl cms -cades, and hand-built shapes.
#include "core/cms/ess_signing_certificate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/cms/signer_info_list.h"
#include "core/base/der_cursor.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::Tlv;
using qem::testing::ToStd;

// Checks the parser of the signing-certificate attribute, first against a signature made by
// openssl and then against values put together from small DER pieces. The constants below nest
// into each other and form the hash, issuer and serial of the hand-built identifiers. Each test
// fills the encoded value, calls Parse and then looks at the identifiers or their German text.
// Commands run through the shell return only their standard output; their exit status is dropped,
// so a failed openssl call shows up in the assertions that follow it.
std::string ShellOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}
// Keeps spaces and shell characters in a path literal; the path itself must not contain a single
// quote.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// 1.2.840.113549.1.9.16.2.47 signingCertificateV2.
const std::string kSigningCertificateV2Oid = Hex("060B2A864886F70D010910022F");

// An OCTET STRING of 32 bytes, the size of a SHA-256 value: 04 20, then AB 32 times.
const std::string kHash = Tlv(0x04, std::string(32, '\xAB'));
// A name with a single commonName, nested as SEQUENCE, SET, SEQUENCE of OID and UTF8String.
const std::string kName = Tlv(0x30, Tlv(0x31, Tlv(0x30, Hex("0603550403") + Tlv(0x0C, "Test CA"))));
const std::string kSerial = Tlv(0x02, Hex("1234"));
// A4 is the directoryName choice around the name; the SEQUENCE around it is the list of names, and
// the serial follows that list.
const std::string kIssuerSerial = Tlv(0x30, Tlv(0x30, Tlv(0xA4, kName)) + kSerial);

// Only stores the value and its id; the test calls the object's own Parse afterwards.
void Parse(CqemEssSigningCertificate& value, const std::string& der, LONG id) {
  value.value = Bytes(der);
  value.id = id;
}

TEST(EssSigningCertificate, OpensslCadesSignatureNamesItsSigner) {
  const std::string dir = qem::testing::TestTempDir().string();
  const std::string out = dir + "/cades.p7m";
  ShellOutput("printf 'Angebot' > " + Quoted(dir + "/cades.txt") +
              " && openssl cms -sign -cades -binary -nodetach -outform DER" + " -in " +
              Quoted(dir + "/cades.txt") + " -out " + Quoted(out) + " -signer " +
              Quoted(qem::testing::PkiFile(qem::testing::kSignerCert)) + " -inkey " +
              Quoted(qem::testing::PkiFile(qem::testing::kSignerKey)));
  CqemSignedData sd;
  ASSERT_EQ(sd.LoadPath(out.c_str()), QEM_S_OK);
  CqemSignerInfo* signer = sd.m_signerInfos.GetSigner(0);
  ASSERT_NE(signer, nullptr);
  CqemEssSigningCertificate ess;
  ASSERT_EQ(signer->GetAttribute(TRUE, Bytes(kSigningCertificateV2Oid), ess.value), QEM_S_OK);
  // Set before Parse, because the id decides which hash is assumed when an identifier names none.
  ess.id = CqemEssSigningCertificate::kSigningCertificateV2;
  ASSERT_EQ(ess.Parse(), QEM_S_OK);
  ASSERT_EQ(ess.certIds.GetCount(), 1u);
  const CqemEssCertId& id = *ess.certIds.GetAt(0);
  EXPECT_EQ(id.hashAlgorithmId, 1216);  // SHA-256, the default openssl leaves out

  CqemCertificate signerCert;
  const auto image = qem::testing::ReadPkiFile(qem::testing::kSignerCertDer);
  signerCert.m_der = Bytes(std::string(image.begin(), image.end()));
  ASSERT_EQ(signerCert.Decode(), 1u);
  // The issuer is kept as the list of names with its A4 wrapper, so the bare name from the
  // certificate needs both headers before the two can be equal.
  EXPECT_EQ(ToStd(id.issuer), Tlv(0x30, Tlv(0xA4, ToStd(signerCert.m_issuerName))));
  EXPECT_EQ(ToStd(id.serialNumber), ToStd(signerCert.m_serialNumber));
  const std::string digest =
      ShellOutput("openssl dgst -sha256 -binary " +
                  Quoted(qem::testing::PkiFile(qem::testing::kSignerCertDer)));
  // certHash keeps its OCTET STRING header, hence the Tlv around the digest that openssl computes
  // over the certificate file.
  EXPECT_EQ(ToStd(id.certHash), Tlv(0x04, digest));
}

TEST(EssSigningCertificate, ShapesOfTheValue) {
  // Without an algorithm the id decides: 1046 gives 1216 and 1045 gives 1212, while a named
  // SHA-512 gives 1218 with or without NULL. An identifier that cannot be read is left out and the
  // rest still counts, but a wrong outer tag or a first element that is no SEQUENCE fails the
  // whole value. Policies after the list do not add to the count.
  struct Case {
    const char* name;
    std::string der;
    LONG id;
    DWORD result;
    DWORD count;
    LONG hashAlgorithm;  // of the first identifier
  } cases[] = {
      {"v2 list, default hash", Tlv(0x30, Tlv(0x30, Tlv(0x30, kHash + kIssuerSerial))), 1046,
       QEM_S_OK, 1, 1216},
      {"v1 list, default hash", Tlv(0x30, Tlv(0x30, Tlv(0x30, kHash))), 1045, QEM_S_OK, 1, 1212},
      {"SHA-512 with NULL",
       Tlv(0x30, Tlv(0x30, Tlv(0x30, Tlv(0x30, Hex("0609608648016503040203 0500")) + kHash))), 1046,
       QEM_S_OK, 1, 1218},
      {"SHA-512 without NULL",
       Tlv(0x30, Tlv(0x30, Tlv(0x30, Tlv(0x30, Hex("0609608648016503040203")) + kHash))), 1046,
       QEM_S_OK, 1, 1218},
      // the value is itself one identifier: exactly one
      {"hash first", Tlv(0x30, kHash + kIssuerSerial), 1045, QEM_S_OK, 1, 1212},
      {"bad identifier left out",
       Tlv(0x30, Tlv(0x30, Tlv(0x30, Tlv(0x02, "\x01")) + Tlv(0x30, kHash))), 1046, QEM_S_OK, 1,
       1216},
      {"not a SEQUENCE", Tlv(0x31, Tlv(0x30, kHash)), 1046, 0xE100FFFFu, 0, -1},
      {"first element an INTEGER", Tlv(0x30, Tlv(0x02, "\x01")), 1046, 0xE100FFFFu, 0, -1},
      {"with policies",
       Tlv(0x30, Tlv(0x30, Tlv(0x30, kHash)) + Tlv(0x30, Tlv(0x30, Hex("06032A0304")))), 1046,
       QEM_S_OK, 1, 1216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemEssSigningCertificate ess;
    Parse(ess, c.der, c.id);
    EXPECT_EQ(ess.Parse(), c.result);
    // ASSERT, since GetAt(0) below needs an identifier to be there. Failing cases expect a count
    // of 0 and skip the hash comparison, so their -1 is never compared.
    ASSERT_EQ(ess.certIds.GetCount(), c.count);
    if (c.count) {
      EXPECT_EQ(ess.certIds.GetAt(0)->hashAlgorithmId, c.hashAlgorithm);
    }
  }
}

TEST(EssSigningCertificate, IdentifierListWhoseFirstElementIsNoSequenceStaysEmpty) {
  // The second element would be a valid identifier; the list stays empty because the first one
  // already ends the reading.
  const CqemString source = Bytes(Tlv(0x30, Tlv(0x04, "x") + Tlv(0x30, kHash)));
  CqemEssCertIdList list;
  CqemDerCursor outer;
  ASSERT_EQ(source.ReadTlv(outer), 0x30);
  EXPECT_EQ(list.ReadDer(source, &outer), 0u);
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST(EssSigningCertificate, IssuerWithoutDirectoryNameChoiceReadsAsWithIt) {
  CqemEssCertId with;
  CqemEssCertId without;
  with.der = Bytes(Tlv(0x30, kHash + kIssuerSerial));
  // Here the name stands directly where the list with the A4 wrapper is expected. Both forms have
  // to give the same issuer bytes, and so the same text.
  without.der = Bytes(Tlv(0x30, kHash + Tlv(0x30, kName + kSerial)));
  ASSERT_EQ(with.Parse(), QEM_S_OK);
  ASSERT_EQ(without.Parse(), QEM_S_OK);
  EXPECT_EQ(ToStd(without.issuer), ToStd(with.issuer));
  CqemString a;
  CqemString b;
  ASSERT_EQ(with.GetText(a, 0), QEM_S_OK);
  ASSERT_EQ(without.GetText(b, 0), QEM_S_OK);
  EXPECT_EQ(ToStd(a), ToStd(b));
  EXPECT_NE(ToStd(a).find("Herausgeber\r\n   "), std::string::npos);
  EXPECT_NE(ToStd(a).find("Test CA"), std::string::npos);
  // The serial is shown as the hex of its content, without the 02 02 header.
  EXPECT_NE(ToStd(a).find("Seriennummer\r\n   1234\r\n"), std::string::npos);
}

TEST(EssSigningCertificate, IdentifierWithoutIssuerSerialGivesTwoLines) {
  CqemEssCertId id;
  id.der = Bytes(Tlv(0x30, kHash));
  id.hashAlgorithmId = 1216;
  ASSERT_EQ(id.Parse(), QEM_S_OK);
  CqemString text;
  ASSERT_EQ(id.GetText(text, 0), QEM_S_OK);
  const std::string s = ToStd(text);
  const auto firstEnd = s.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_NE(s.find(" Hashwert des Zertifikats"), std::string::npos);
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "AB";
  // Everything after the first line is compared, so this also proves that no issuer or serial
  // lines follow. The 32 bytes give 64 hex digits, without the 04 20 header.
  EXPECT_EQ(s.substr(firstEnd), "\r\n   " + hex + "\r\n");
  CqemEssCertId empty;
  CqemString none;
  // An identifier that was never parsed has nothing to show and reports 0.
  EXPECT_EQ(empty.GetText(none, 0), 0u);
}

}  // namespace
