// Algorithm ids: groups and OID texts, XML-Signature URIs, and the signature algorithm of real certificates.
#include "core/ident/algorithm_ids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/ident/oid_text.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/tests/ident_test_util.h"
#include "core/ident/xmldsig_uris.h"
#include "core/base/der_cursor.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

using namespace qem::ident::test;

// The outer signatureAlgorithm of a DER certificate (Certificate ::= SEQUENCE { tbsCertificate,
// signatureAlgorithm, signatureValue }).
CqemString SignatureAlgorithmOf(const std::string& certificate) {
  const CqemString der = Bytes(certificate);
  CqemDerCursor outer;
  EXPECT_EQ(outer.ReadNext(der), 0x30);
  CqemDerCursor inside;
  // Puts the second cursor on the certificate's own element so that its ReadNext calls step
  // through the children; the first call must pass tbsCertificate to reach signatureAlgorithm.
  inside.SetToElement(outer);
  EXPECT_EQ(inside.ReadNext(der), 0x30);  // tbsCertificate
  EXPECT_EQ(inside.ReadNext(der), 0x30);  // signatureAlgorithm
  CqemString algorithm;
  EXPECT_EQ(der.GetTlv(algorithm, inside), 1u);
  return algorithm;
}

std::string PkiDer(std::string_view name) {
  const auto bytes = qem::testing::ReadPkiFile(name);
  return {bytes.begin(), bytes.end()};
}

// A self-signed RSASSA-PSS certificate with SHA-256 made by openssl from the signer's key.
std::string PssCertificate() {
  const std::string out = qem::testing::TempPath("pss_sha256.der");
  Shell("openssl req -x509 -new -key '" + qem::testing::PkiFile(qem::testing::kSignerKey) +
        "' -subj /CN=PSS -days 1 -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32"
        " -outform DER -out '" +
        out + "' 2>&1");
  return Shell("cat '" + out + "'");
}

LONG Resolve(const CqemString* signature, const CqemString* digest, DWORD expectedResult) {
  // A start value that no case expects, so an id the function leaves unwritten shows up as a
  // mismatch.
  LONG id = 12345;
  EXPECT_EQ(CqemResolveSignatureAlgorithm(id, signature, digest), expectedResult);
  return id;
}

// Each of these constants is a whole AlgorithmIdentifier. Here 0x0D = 13 covers the OID element (2
// + 9 bytes) and the NULL parameters 05 00.
const std::string kSha256 = Hex("30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00");
const std::string kSha512 = Hex("30 0D 06 09 60 86 48 01 65 03 04 02 03 05 00");
// No parameters at all: 0x07 is just the OID element, 2 + 5 bytes, so the tests cover digests both
// with NULL parameters and with none.
const std::string kSha1 = Hex("30 07 06 05 2B 0E 03 02 1A");
const std::string kRsaEncryption = Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00");
const std::string kSha256WithRsa = Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00");
// The parameters are the OID of the curve prime256v1: 0x13 = 19 is 2 + 7 for the key type and 2 +
// 8 for the curve.
const std::string kEcPublicKey =
    Hex("30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07");
const std::string kPssNoParameters = Hex("30 0B 06 09 2A 86 48 86 F7 0D 01 01 0A");
// RSASSA-PSS-params { hashAlgorithm [0] sha384 }.
const std::string kPssSha384 = Hex(
    "30 1C 06 09 2A 86 48 86 F7 0D 01 01 0A 30 0F A0 0D 30 0B 06 09 60 86 48 01 65 03 04 02 02");

TEST(ResolveSignatureAlgorithm, RealCertificatesGiveTheirSignatureIds) {
  const CqemString rsa = SignatureAlgorithmOf(PkiDer(qem::testing::kSignerCertDer));
  EXPECT_EQ(Resolve(&rsa, nullptr, QEM_S_OK), 1209);  // sha256WithRSAEncryption
  const CqemString ec = SignatureAlgorithmOf(PkiDer(qem::testing::kEcSignerCertDer));
  EXPECT_EQ(Resolve(&ec, nullptr, QEM_S_OK), 1235);  // ecdsa-with-SHA256
  const CqemString pss = SignatureAlgorithmOf(PssCertificate());
  // substr(2) drops the SEQUENCE tag and its one length byte, because CqemOidToId wants 06 first.
  // This check is needed beside the next one: a plain sha256WithRSAEncryption certificate would
  // also resolve to 1209, and only this line proves that PSS was really used.
  ASSERT_EQ(CqemOidToId(Bytes(ToStd(pss).substr(2))), 1247);
  EXPECT_EQ(Resolve(&pss, nullptr, QEM_S_OK), 1209);  // the hash of the PSS parameters
}

// Result and id are separate answers: QEM_S_OK with -1 is a readable OID without a row, QEM_S_OK
// with 0 a digest argument that is no digest, and result 0 comes with id 0 when no OID could be
// read. Resolve starts from 12345, so those zeros were written by the function.
TEST(ResolveSignatureAlgorithm, FollowsTheRulesForDigestsPssAndUnknownOids) {
  struct Case {
    const char* name;
    const std::string* signature;
    const std::string* digest;
    DWORD result;
    LONG id;
  };
  const std::string unknownOid = Hex("30 05 06 03 2A 03 04");
  // A SEQUENCE holding INTEGER 0: well-formed DER whose first element is no OID.
  const std::string notAnOid = Hex("30 03 02 01 00");
  const std::string bareSha1Oid = Hex("06 05 2B 0E 03 02 1A");
  const std::string pssNull = Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 0A 05 00");
  // The outer length is right, 0x10 = 16 = 11 + 5, but the parameters claim 0x0F = 15 bytes and
  // only A0 0D 30 follow.
  const std::string pssCutParameters = Hex("30 10 06 09 2A 86 48 86 F7 0D 01 01 0A 30 0F A0 0D 30");
  const std::string empty;
  const Case cases[] = {
      {"rsaEncryption with SHA-512", &kRsaEncryption, &kSha512, QEM_S_OK, 1229},
      {"rsaEncryption alone", &kRsaEncryption, nullptr, QEM_S_OK, 1450},
      {"rsaEncryption, digest without OID", &kRsaEncryption, &notAnOid, 0, 0},
      {"sha256WithRSA ignores the digest", &kSha256WithRsa, &kSha1, QEM_S_OK, 1209},
      {"digest alone", nullptr, &kSha1, QEM_S_OK, 1202},
      {"bare digest OID", nullptr, &bareSha1Oid, QEM_S_OK, 1202},
      {"digest that is no digest", nullptr, &kRsaEncryption, QEM_S_OK, 0},
      {"nothing", nullptr, nullptr, 0, 0},
      {"PSS without parameters: SHA-1", &kPssNoParameters, nullptr, QEM_S_OK, 1202},
      {"PSS with NULL parameters: SHA-1", &pssNull, nullptr, QEM_S_OK, 1202},
      {"PSS with SHA-384", &kPssSha384, nullptr, QEM_S_OK, 1210},
      {"PSS with cut parameters", &pssCutParameters, nullptr, QEM_S_OK, 1202},
      {"unknown signature OID", &unknownOid, &kSha256, QEM_S_OK, -1},
      {"signature without OID", &notAnOid, &kSha256, 0, 0},
      {"empty signature", &empty, &kSha256, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null pointer and an empty string are different inputs: with a null signature the digest
    // decides alone, while an empty signature gives 0 even beside a SHA-256 digest. Choosing the
    // pointers by c.signature and c.digest keeps the two apart.
    const CqemString signature = c.signature ? Bytes(*c.signature) : CqemString();
    const CqemString digest = c.digest ? Bytes(*c.digest) : CqemString();
    EXPECT_EQ(Resolve(c.signature ? &signature : nullptr, c.digest ? &digest : nullptr, c.result),
              c.id);
  }
}

TEST(AlgorithmIds, DerReadersOfModuleCode) {
  int kind = 7;
  EXPECT_EQ(CqemSignatureAlgFromDer(Bytes(kSha256WithRsa), kind), 1209);
  EXPECT_EQ(kind, kQemSignatureKindNone);
  EXPECT_EQ(CqemSignatureAlgFromDer(Bytes(kPssNoParameters), kind), 1247);
  EXPECT_EQ(kind, kQemSignatureKindRsaPss);
  // A readable OID that is no signature still resets kind to none, while the empty SEQUENCE below
  // leaves the 7 in place.
  EXPECT_EQ(CqemSignatureAlgFromDer(Bytes(kSha256), kind), 0);
  EXPECT_EQ(kind, kQemSignatureKindNone);
  kind = 7;
  EXPECT_EQ(CqemSignatureAlgFromDer(Bytes(Hex("30 00")), kind), 0);
  EXPECT_EQ(kind, 7);

  EXPECT_EQ(CqemRsaSignatureAlgFromDigest(Bytes(kSha256), Bytes(kRsaEncryption)), 1209);
  EXPECT_EQ(CqemRsaSignatureAlgFromDigest(Bytes(kSha256), Bytes(kEcPublicKey)), 0);
  // The first argument must be a digest; a full signature algorithm gives 0 even next to
  // rsaEncryption.
  EXPECT_EQ(CqemRsaSignatureAlgFromDigest(Bytes(kSha256WithRsa), Bytes(kRsaEncryption)), 0);
  EXPECT_EQ(CqemRsaSignatureAlgFromDigest(CqemString(), Bytes(kRsaEncryption)), 0);
}

TEST(AlgorithmIds, OidTextsOfTheListedIdsLeadBackToTheirIds) {
  const LONG listed[] = {1201, 1202, 1203, 1204, 1205, 1209, 1210, 1211, 1212, 1213, 1214,
                         1215, 1216, 1217, 1218, 1229, 1232, 1234, 1235, 1236, 1237, 1240,
                         1241, 1242, 1243, 1244, 1245, 1246, 1248, 1249, 1450};
  for (LONG id : listed) {
    SCOPED_TRACE(id);
    CqemString text("stale"), der;
    ASSERT_EQ(CqemAlgIdToOid(id, text), QEM_S_OK);
    // Element form, since CqemOidToId reads the tag and length byte as well as the content.
    ASSERT_EQ(CqemOidFromText(text, der, kQemOidElement), QEM_S_OK);
    EXPECT_EQ(CqemOidToId(der), id);
  }
  // 1233 and 1247 are named ids but get no text from this function; 1206 is a number no constant
  // uses, and 1001 is a name attribute. The text must come back emptied, not stale.
  for (LONG id : {1233, 1247, 1206, 1001, 0, -1}) {
    SCOPED_TRACE(id);
    CqemString text("stale");
    EXPECT_EQ(CqemAlgIdToOid(id, text), 0u);
    EXPECT_EQ(text.GetLength(), 0u);
  }
  int kind = 0;
  EXPECT_TRUE(CqemIsSignatureAlgorithm(1249, &kind));
  EXPECT_EQ(kind, kQemSignatureKindRsa);
  EXPECT_TRUE(CqemIsSignatureAlgorithm(1245, &kind));
  EXPECT_EQ(kind, kQemSignatureKindEcdsa);
  // Refused ids must leave kind alone, so the 9 has to survive both calls.
  kind = 9;
  EXPECT_FALSE(CqemIsSignatureAlgorithm(1247, &kind));
  EXPECT_FALSE(CqemIsSignatureAlgorithm(1233, &kind));
  EXPECT_EQ(kind, 9);
  EXPECT_TRUE(CqemIsDigestAlgorithm(1246));
  EXPECT_FALSE(CqemIsDigestAlgorithm(1219));  // CRC32 has no OID and is no digest algorithm
  EXPECT_EQ(CqemDigestToRsaSignatureAlg(1246), 1248);
  EXPECT_EQ(CqemDigestToRsaSignatureAlg(1209), 0);
}

TEST(XmlDsigUris, EveryUriLeadsToItsOidAndIdAndBack) {
  struct Row {
    const char* path;
    LONG id;
  };
  const Row rows[] = {
      {"/2001/04/xmldsig-more#md5", 1215},          {"/2000/09/xmldsig#sha1", 1212},
      {"/2001/04/xmldsig-more#sha224", 1246},       {"/2001/04/xmlenc#sha256", 1216},
      {"/2001/04/xmldsig-more#sha384", 1217},       {"/2001/04/xmlenc#sha512", 1218},
      {"/2001/04/xmlenc#ripemd160", 1211},          {"/2001/04/xmldsig-more#rsa-md5", 1205},
      {"/2000/09/xmldsig#rsa-sha1", 1202},          {"/2001/04/xmldsig-more#rsa-sha224", 1248},
      {"/2001/04/xmldsig-more#rsa-sha256", 1209},   {"/2001/04/xmldsig-more#rsa-sha384", 1210},
      {"/2001/04/xmldsig-more#rsa-sha512", 1229},   {"/2001/04/xmldsig-more#rsa-ripemd160", 1201},
      {"/2001/04/xmldsig-more#ecdsa-sha1", 1232},   {"/2001/04/xmldsig-more#ecdsa-sha224", 1234},
      {"/2001/04/xmldsig-more#ecdsa-sha256", 1235}, {"/2001/04/xmldsig-more#ecdsa-sha384", 1236},
      {"/2001/04/xmldsig-more#ecdsa-sha512", 1237},
  };
  for (const auto& row : rows) {
    const std::string uri = std::string("http://www.w3.org") + row.path;
    SCOPED_TRACE(uri);
    EXPECT_EQ(CqemXmlDsigUriToAlgId(Bytes(uri)), row.id);
    CqemString oid, der, back;
    ASSERT_EQ(CqemXmlDsigUriToOid(Bytes(uri), oid), QEM_S_OK);
    ASSERT_EQ(CqemOidFromText(oid, der, kQemOidElement), QEM_S_OK);
    EXPECT_EQ(CqemOidToId(der), row.id);
    // The way back starts from the dotted text, not from DER, and must give the same URI, so no
    // two rows may share an OID.
    ASSERT_EQ(CqemOidToXmlDsigUri(oid, back), QEM_S_OK);
    EXPECT_EQ(ToStd(back), uri);
  }
  CqemString out("untouched");
  // The match is exact: letter case, a trailing blank and the scheme each count, and so does the
  // number of arcs, the last OID being SHA-256's with .0 appended. The failing calls that take out
  // must not write to it.
  EXPECT_EQ(CqemXmlDsigUriToAlgId(Bytes("http://www.w3.org/2001/04/xmlenc#SHA256")), 0);
  EXPECT_EQ(CqemXmlDsigUriToAlgId(Bytes("http://www.w3.org/2001/04/xmlenc#sha256 ")), 0);
  EXPECT_EQ(CqemXmlDsigUriToOid(Bytes("https://www.w3.org/2001/04/xmlenc#sha256"), out), 0u);
  EXPECT_EQ(CqemOidToXmlDsigUri(Bytes("2.16.840.1.101.3.4.2.1.0"), out), 0u);
  EXPECT_EQ(ToStd(out), "untouched");
}

}  // namespace
