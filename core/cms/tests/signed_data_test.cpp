// CqemSignedData against signatures made by `openssl cms -sign`: signers, certificates, content
// modes and the digest and signature checks, in both builds.
#include "core/cms/signed_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "core/cms/tests/cms_fixtures.h"
#include "core/cms/tests/der_tree.h"
#include "core/der/a1_cursor.h"
#include "core/der/a1_file_input.h"
#include "platform/os/file.h"
#include "testing/pki/test_pki.h"
#include "core/der/der_file.h"
#include "core/der/der_integer.h"
#include "core/base/der_cursor.h"
#ifdef QEM_CONNECTOR_BUILD
#include "core/cms/cms_reader.h"
#include "core/der/a1_input_string.h"
#else
#include "core/cms/ber_to_der.h"
#include "core/cms/cms_file.h"
#include "core/trust/first_issuer.h"
#include "platform/certstore/cert_store.h"
#include "testing/files.h"
#endif

namespace {

using qem::cms::test::Bytes;
using qem::cms::test::DerNode;
using qem::cms::test::ReadWholeFileBytes;
using qem::cms::test::WriteWholeFile;

// Wraps a path for the shell so that spaces in it do not split it into several arguments. The text
// itself must hold no single quote, since that would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }
// The fixture helper sends the output of the whole line away, not only of its last command.
void Run(const std::string& command) { qem::cms::test::Run("(" + command + ")"); }

// Signatures made once for the whole program in $QEM_TEST_TMP/signed_data.
class SignedDataFiles {
 public:
  // The static local is built on the first call and shared after that, so the openssl commands in
  // the constructor run once however many tests use the files.
  static const SignedDataFiles& Get() {
    static const SignedDataFiles files;
    return files;
  }
  // Joins the name on without looking whether the file exists; tests also use it to name files
  // they are about to write, so such names must not collide with the shared ones made in the
  // constructor.
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Public because tests also change into this directory when they run openssl themselves.
  std::string dir;

 private:
  // Order matters here: the directory must exist before the shell changes into it, and the content
  // files must be written before the signing commands read them.
  SignedDataFiles() {
    dir = qem::testing::TempPath("signed_data");
    std::filesystem::create_directories(dir);
    // The option strings start with a space so that they can be appended straight to a command.
    // Appending both, as for two.p7m, gives openssl two signer and key pairs and so two
    // SignerInfos.
    const std::string erika = " -signer " +
                              Quote(qem::testing::PkiFile(qem::testing::kSignerCert)) + " -inkey " +
                              Quote(qem::testing::PkiFile(qem::testing::kSignerKey));
    const std::string eva = " -signer " +
                            Quote(qem::testing::PkiFile(qem::testing::kEcSignerCert)) + " -inkey " +
                            Quote(qem::testing::PkiFile(qem::testing::kEcSignerKey));
    // data.txt is 27 bytes of text. big.bin is 1048576 random bytes and edge.bin the same without
    // its last byte, so the pair lies on both sides of the size at which LoadPath leaves content
    // in its file. A changed size here breaks LargeContentStaysInItsFile.
    Run("cd " + Quote(dir) +
        " && printf 'Angebot 4711: Los 1, Los 2\\n' > data.txt && "
        "head -c 1048576 /dev/urandom > big.bin && head -c 1048575 big.bin > edge.bin");
    // Without -binary openssl would turn line ends into CR LF before signing, and the signed
    // content would no longer equal data.txt byte for byte, which the tests compare.
    const std::string sign = "cd " + Quote(dir) + " && openssl cms -sign -binary -outform DER";
    Run(sign + " -nodetach -in data.txt -out rsa.p7m" + erika);
    Run(sign + " -nodetach -in data.txt -out pss.p7m" + erika + " -keyopt rsa_padding_mode:pss");
    Run(sign + " -nodetach -in data.txt -out ec.p7m" + eva);
    // Without -nodetach the content is left out, giving a detached signature. The name is the
    // document's name plus .p7s, which lets DocumentHolderLoads have it found beside data.txt.
    Run(sign + " -in data.txt -out data.txt.p7s" + erika);
    // With -stream openssl writes the indefinite-length form and cuts the content into segments,
    // which exercises the BER path of the readers.
    Run(sign + " -nodetach -stream -in data.txt -out streamed.p7m" + erika);
    // With -noattr there are no signed attributes, so the signature covers the content directly
    // and there is no message-digest attribute to compare.
    Run(sign + " -nodetach -noattr -in data.txt -out noattr.p7m" + erika);
    Run(sign + " -nodetach -in data.txt -out two.p7m" + erika + eva);
    Run(sign + " -nodetach -in big.bin -out big.p7m" + erika);
    Run(sign + " -nodetach -noattr -in big.bin -out big_noattr.p7m" + erika);
    Run(sign + " -nodetach -in edge.bin -out edge.p7m" + erika);
    Run(sign + " -nodetach -stream -in big.bin -out big_streamed.p7m" + erika);
    // The extra certificates of -certfile go in beside the signer's own, so that reading is also
    // tried on a set with certificates that signed nothing in it.
    Run(sign + " -nodetach -in data.txt -out chain.p7m -certfile " +
        Quote(qem::testing::PkiFile(qem::testing::kRsaChain)) + erika);
  }
};

// Copies the bytes into a vector, so that two values compare by content and length, zero bytes
// included, and a failed comparison prints them.
Bytes Of(const CqemString& s) { return Bytes(s.GetData(), s.GetData() + s.GetLength()); }

// The SignedData inside a ContentInfo tree, and its signerInfos SET.
DerNode& SignedDataOf(DerNode& contentInfo) { return contentInfo[1][0]; }
// signerInfos is the last element of SignedData, so taking the back finds it whether or not the
// optional certificates and revocation lists come before it.
DerNode& SignerInfosOf(DerNode& contentInfo) { return SignedDataOf(contentInfo).kids.back(); }

// Shared fixture for the tests that need real signatures. Its reference member calls Get(), so the
// files exist before the body of the first such test runs.
class SignedData : public testing::Test {
 protected:
  const SignedDataFiles& files = SignedDataFiles::Get();
  // Reads data.txt anew on each call and returns a separate copy, so a test may change its copy
  // without touching what others compare against.
  static Bytes Data() { return ReadWholeFileBytes(SignedDataFiles::Get().Path("data.txt")); }

  // Loads from memory and checks what every well-formed signature must give.
  static void ExpectOneGoodSigner(CqemSignedData& sd, std::string_view signerCert) {
    // A failed ASSERT leaves this helper but not the test that called it, so callers go on with
    // their next line even when the checks here stopped early.
    ASSERT_EQ(sd.m_signerInfos.GetCount(), 1u);
    CqemSignerInfo* signer = sd.m_signerInfos.GetSigner(0);
    CqemCertificate* found = nullptr;
    // The signer is named by the DER of its issuer and serial number, and that same encoding is
    // the search key among the embedded certificates. The pointer found is borrowed from sd and is
    // not freed here.
    ASSERT_EQ(sd.m_certificates.FindByIssuerAndSerial(signer->m_sidDer, &found), QEM_S_OK);
    EXPECT_EQ(
        Of(found->m_der),
        qem::testing::ReadPkiFile(std::string(signerCert) == std::string(qem::testing::kSignerCert)
                                      ? qem::testing::kSignerCertDer
                                      : qem::testing::kEcSignerCertDer));
    // Collecting comes first here, but VerifySignatures does not depend on this call: other tests
    // verify successfully without having collected the signer certificates.
    EXPECT_TRUE(sd.CollectSignerCertificates());
    EXPECT_TRUE(sd.CheckMessageDigests());
    EXPECT_TRUE(sd.VerifySignatures());
    EXPECT_EQ(signer->m_lSignatureResult, 1);
    // The service names PKCS#1 v1.5 as the scheme it verified with; ECDSA and PSS have none.
    CqemString detail;
    // Starts at -1, a value neither outcome below expects, so a call that left the variable unset
    // could not pass for the answer 0.
    LONG scheme = -1;
    EXPECT_EQ(signer->GetVerifyDetail(detail, scheme), QEM_S_OK);
    const bool rsa = std::string(signerCert) == std::string(qem::testing::kSignerCert);
    // The condition reads as (rsa and not PSS) ? 1 : 0. For rsa.p7m the pad kind is 0 and the
    // scheme 1; for pss.p7m the pad kind is 3 and the scheme 0; for ec.p7m rsa is false and the
    // scheme 0.
    EXPECT_EQ(scheme, rsa && signer->m_lPadKind != 3 ? 1 : 0);
  }
};

TEST_F(SignedData, AttachedSignaturesLoadAndPassTheirChecks) {
  struct Case {
    const char* file;
    std::string_view cert;
    // Expected m_lPadKind: 3 marks PSS, while PKCS#1 v1.5 and ECDSA both give 0, so the field
    // alone does not tell RSA from ECDSA.
    LONG padKind;
  };
  const Case cases[] = {
      {"rsa.p7m", qem::testing::kSignerCert, 0},
      {"pss.p7m", qem::testing::kSignerCert, 3},
      {"ec.p7m", qem::testing::kEcSignerCert, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadPath(files.Path(c.file).c_str()), QEM_S_OK);
    // CMS gives version 1 to a SignedData whose content is plain data and whose signers are named
    // by issuer and serial number, as openssl does by default.
    EXPECT_EQ(sd.m_version.m_dwValue, 1u);
    EXPECT_EQ(sd.m_content.m_bKind, CqemCmsContent::kMemory);
    EXPECT_EQ(Of(sd.m_content.m_data), Data());
    EXPECT_GE(sd.m_certificates.GetCount(), 1u);
    ExpectOneGoodSigner(sd, c.cert);
    // The digest result has three values in these tests: 1 when the message-digest attribute
    // matches the content, -1 when it differs and 0 when the signer has no such attribute.
    EXPECT_EQ(sd.m_signerInfos.GetSigner(0)->m_lDigestResult, 1);
    EXPECT_EQ(sd.m_signerInfos.GetSigner(0)->m_lPadKind, c.padKind);
  }
}

TEST_F(SignedData, FlippedContentByteFailsTheDigestCheckOnly) {
  Bytes p7 = ReadWholeFileBytes(files.Path("rsa.p7m"));
  Bytes data = Data();
  Bytes flipped = data;
  // Turns the 'e' of "Angebot" (0x65) into 'd' (0x64). The length stays the same, so every DER
  // length around the content still fits and the load must succeed; the damage shows up in the
  // digest check alone.
  flipped[3] ^= 0x01;
  p7 = qem::cms::test::ReplaceOnce(p7, data, flipped);
  CqemSignedData sd;
  ASSERT_EQ(sd.LoadMemory(p7.data(), static_cast<DWORD>(p7.size())), QEM_S_OK);
  EXPECT_FALSE(sd.CheckMessageDigests());
  EXPECT_EQ(sd.m_signerInfos.GetSigner(0)->m_lDigestResult, -1);
  EXPECT_TRUE(sd.VerifySignatures());  // the signed attributes are untouched
}

TEST_F(SignedData, SignerWithoutAttributesVerifiesOverTheContent) {
  // Two sizes, because the signature is checked over the content itself: the small one is held in
  // memory, while big_noattr.p7m carries the 1048576 bytes that LoadPath leaves in the file.
  for (const char* file : {"noattr.p7m", "big_noattr.p7m"}) {
    SCOPED_TRACE(file);
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadPath(files.Path(file).c_str()), QEM_S_OK);
    // True although nothing was compared: a signer without the attribute counts as not failed,
    // with result 0. For such a signer it is VerifySignatures that ties the content to the key, so
    // a caller must not rely on the digest check by itself.
    EXPECT_TRUE(sd.CheckMessageDigests());
    EXPECT_EQ(sd.m_signerInfos.GetSigner(0)->m_lDigestResult, 0);
    EXPECT_TRUE(sd.VerifySignatures());
  }
}

TEST_F(SignedData, LargeContentStaysInItsFile) {
  const Bytes big = ReadWholeFileBytes(files.Path("big.bin"));
  {
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadPath(files.Path("big.p7m").c_str()), QEM_S_OK);
    // 1048576 bytes is the smallest content shown to stay in the file; edge.p7m below, with
    // 1048575, is read into memory.
    ASSERT_EQ(sd.m_content.m_bKind, CqemCmsContent::kFile);
    // For kFile the m_data field holds the path instead of the content, and m_lOffset and
    // m_lLength mark the range in that file. Code that reads m_data must look at m_bKind first.
    EXPECT_EQ(std::string(sd.m_content.m_data.GetText()), files.Path("big.p7m"));
    EXPECT_EQ(sd.m_content.m_lLength, 1048576);
    const Bytes p7 = ReadWholeFileBytes(files.Path("big.p7m"));
    // Makes sure that the range lies inside the signature file before std::equal walks it, as the
    // comparison itself has no bound on its second range.
    ASSERT_LE(size_t(sd.m_content.m_lOffset) + big.size(), p7.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), p7.begin() + sd.m_content.m_lOffset));
    ExpectOneGoodSigner(sd, qem::testing::kSignerCert);
  }
  {
    CqemSignedData sd;  // one byte less is held in memory
    ASSERT_EQ(sd.LoadPath(files.Path("edge.p7m").c_str()), QEM_S_OK);
    EXPECT_EQ(sd.m_content.m_bKind, CqemCmsContent::kMemory);
    EXPECT_EQ(sd.m_content.m_data.GetLength(), 1048575u);
    EXPECT_TRUE(sd.CheckMessageDigests());
  }
  {
    CqemSignedData sd;  // memory has no file to leave it in
    const Bytes p7 = ReadWholeFileBytes(files.Path("big.p7m"));
    // The same bytes as big.p7m above, yet the result is kMemory: the place of the content depends
    // on how the signature was loaded as well as on its size.
    ASSERT_EQ(sd.LoadMemory(p7.data(), static_cast<DWORD>(p7.size())), QEM_S_OK);
    EXPECT_EQ(sd.m_content.m_bKind, CqemCmsContent::kMemory);
    EXPECT_EQ(Of(sd.m_content.m_data), big);
  }
}

TEST_F(SignedData, StreamedSignatureReadsLikeItsDerForm) {
  for (const char* file : {"streamed.p7m", "big_streamed.p7m"}) {
    SCOPED_TRACE(file);
    const Bytes p7 = ReadWholeFileBytes(files.Path(file));
    ASSERT_EQ(p7[1], 0x80);  // openssl wrote the indefinite form
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadPath(files.Path(file).c_str()), QEM_S_OK);
    // Here m_data is the content itself even for the 1048576 bytes of big_streamed.p7m. Streamed
    // content is split into segments with headers between them, so no single range of the file
    // could stand for it, unlike in big.p7m.
    EXPECT_EQ(Of(sd.m_content.m_data),
              ReadWholeFileBytes(
                  files.Path(std::string(file) == "streamed.p7m" ? "data.txt" : "big.bin")));
    ExpectOneGoodSigner(sd, qem::testing::kSignerCert);
  }
}

#ifndef QEM_CONNECTOR_BUILD
// Reading runs through the whole document, yet the cursor handed back describes the outermost
// SEQUENCE: tag 0x30, indefinite length, offset 0. Callers can therefore see from it which length
// form the input had.
TEST_F(SignedData, ReadOfTheIndefiniteFormLeavesTheCursorOnTheOuterHeader) {
  CqemA1FileInput input(files.Path("streamed.p7m").c_str());
  CqemA1Cursor cursor;
  CqemSignedData sd;
  ASSERT_EQ(sd.Read(input, cursor), QEM_S_OK);
  EXPECT_EQ(cursor.m_lTag, 0x30);
  EXPECT_EQ(cursor.m_bIndefinite, 1);
  EXPECT_EQ(cursor.GetElementOffset(), 0u);
}
#endif

TEST_F(SignedData, DetachedSignatureReadsWithoutContent) {
  CqemSignedData sd;
  ASSERT_EQ(sd.LoadPath(files.Path("data.txt.p7s").c_str()), QEM_S_OK);
  // Two separate facts: no content is available (kNone), and the signature was made as a detached
  // one. The first changes when a source is set.
  EXPECT_EQ(sd.m_content.m_bKind, CqemCmsContent::kNone);
  EXPECT_EQ(sd.m_content.m_bDetached, 1);
  // The content must be supplied before the digest check, which has nothing to hash otherwise.
  // Success is 1 here, not QEM_S_OK as for the load calls.
  ASSERT_EQ(sd.SetContentSource(CqemCmsContent::kFile, files.Path("data.txt").c_str()), 1u);
  EXPECT_EQ(sd.m_content.m_lLength, static_cast<LONG>(Data().size()));
  ExpectOneGoodSigner(sd, qem::testing::kSignerCert);

  CqemFile file;  // an open file reads the same
  ASSERT_EQ(file.Open(files.Path("data.txt.p7s").c_str(), 0), QEM_S_OK);
  CqemSignedData again;
  ASSERT_EQ(again.LoadFile(file), QEM_S_OK);
  EXPECT_EQ(again.m_signerInfos.GetCount(), 1u);
}

TEST_F(SignedData, SoundShapes) {
  const Bytes rsa = ReadWholeFileBytes(files.Path("rsa.p7m"));
  {
    // No signer: the document reads, but "all signers pass" never holds for nobody.
    DerNode tree = DerNode::Parse(rsa);
    // Empties the SET but leaves it in place, so the structure stays complete and the load
    // succeeds with zero signers.
    SignerInfosOf(tree).kids.clear();
    const Bytes p7 = tree.Encode();
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadMemory(p7.data(), static_cast<DWORD>(p7.size())), QEM_S_OK);
    EXPECT_EQ(sd.m_signerInfos.GetCount(), 0u);
    EXPECT_FALSE(sd.CheckMessageDigests());
    EXPECT_FALSE(sd.VerifySignatures());
  }
  {
    // NULL digest-algorithm parameters count the same as absent ones.
    DerNode tree = DerNode::Parse(rsa);
    // Element 1 of SignedData is the digestAlgorithms SET, and element 2 of a SignerInfo its own
    // digest algorithm. Both get the NULL. The signature does not cover either field, so it stays
    // valid.
    SignedDataOf(tree)[1][0].kids.push_back(qem::cms::test::Primitive(0x05, {}));
    SignerInfosOf(tree)[0][2].kids.push_back(qem::cms::test::Primitive(0x05, {}));
    const Bytes p7 = tree.Encode();
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadMemory(p7.data(), static_cast<DWORD>(p7.size())), QEM_S_OK);
    // Shows that the NULL really arrived: 2 bytes of SEQUENCE header, 11 for the SHA-256 OID with
    // its header and 2 for the NULL make 15. Without parameters it would be 13.
    EXPECT_EQ(sd.m_signerInfos.GetSigner(0)->m_digestAlgorithmDer.GetLength(), 15u);
    ExpectOneGoodSigner(sd, qem::testing::kSignerCert);
  }
}

// An AlgorithmIdentifier with RSASSA-PSS-params (RFC 4055 3.1); hash OIDs as DER content.
Bytes PssAlgorithm(const Bytes& hashOid, const Bytes& mgfHashOid, unsigned char salt) {
  const auto constructed = [](unsigned char tag, std::vector<DerNode> kids) {
    DerNode node;
    node.tag = tag;
    node.constructed = true;
    node.kids = std::move(kids);
    return node;
  };
  // Hash identifiers are written with NULL parameters, the form used for both the message hash and
  // the hash inside MGF1.
  const auto hash = [&](const Bytes& oid) {
    return constructed(0x30,
                       {qem::cms::test::Primitive(0x06, oid), qem::cms::test::Primitive(0x05, {})});
  };
  const Bytes mgf1 = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08};
  const Bytes pss = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A};
  // The parameters sit under explicit tags: [0] the hash, [1] the mask function with its own hash,
  // [2] the salt length. The trailer field is left out and so takes its default. The salt is
  // written as one content byte, which works for values up to 127, since a higher one would read
  // as a negative INTEGER.
  return constructed(
             0x30,
             {qem::cms::test::Primitive(0x06, pss),
              constructed(0x30, {constructed(0xA0, {hash(hashOid)}),
                                 constructed(0xA1, {constructed(
                                                       0x30, {qem::cms::test::Primitive(0x06, mgf1),
                                                              hash(mgfHashOid)})}),
                                 constructed(0xA2, {qem::cms::test::Primitive(0x02, {salt})})})})
      .Encode();
}

// A signer key labelled id-RSASSA-PSS and restricted to SHA-256, MGF1 with SHA-256 and salts of
// 32 bytes or more (the test PKI's PSS signer): openssl's signature verifies. The same signed
// attributes signed again with the same key (its unlabelled copy, since openssl keeps the
// restricted key to its parameters) verify only in the forms the restriction allows; PKCS#1
// v1.5 never does.
TEST_F(SignedData, PssLabelledSignerKeyVerifiesWithinItsParameters) {
  const Bytes document = qem::testing::ReadPkiFile(qem::testing::kCmsPss);
  {
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadMemory(document.data(), static_cast<DWORD>(document.size())), QEM_S_OK);
    EXPECT_TRUE(sd.CheckMessageDigests());
    EXPECT_TRUE(sd.VerifySignatures());
    EXPECT_EQ(sd.m_signerInfos.GetSigner(0)->m_lPadKind, 3);
  }
  const Bytes sha1 = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
  const Bytes sha256 = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
  const Bytes sha512 = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03};
  // Unlike the hash OIDs above, this is a complete AlgorithmIdentifier with its own header and
  // NULL, because it goes to DerNode::Parse directly.
  const Bytes sha256WithRsa = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                               0xF7, 0x0D, 0x01, 0x01, 0x0B, 0x05, 0x00};
  struct Case {
    const char* name;
    Bytes algorithm;
    std::string signOptions;  // openssl pkeyutl options over the digest of the signed attributes
    // Names the hash both for the dgst command and for the digest option of pkeyutl; the two must
    // agree, as pkeyutl is given the finished digest and checks its length against that option.
    const char* digest;
    bool valid;
  };
  // The salt length is appended by each case right after the colon, so this string must stay at
  // the end of what it configures.
  const std::string pss = " -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:";
  const Case cases[] = {
      {"the key's parameters", PssAlgorithm(sha256, sha256, 32),
       pss + "32 -pkeyopt rsa_mgf1_md:sha256", "sha256", true},
      {"a longer salt", PssAlgorithm(sha256, sha256, 48), pss + "48 -pkeyopt rsa_mgf1_md:sha256",
       "sha256", true},
      {"a shorter salt", PssAlgorithm(sha256, sha256, 20), pss + "20 -pkeyopt rsa_mgf1_md:sha256",
       "sha256", false},
      {"another hash", PssAlgorithm(sha512, sha256, 32), pss + "32 -pkeyopt rsa_mgf1_md:sha256",
       "sha512", false},
      {"another MGF1 hash", PssAlgorithm(sha256, sha1, 32), pss + "32 -pkeyopt rsa_mgf1_md:sha1",
       "sha256", false},
      {"PKCS#1 v1.5", sha256WithRsa, "", "sha256", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DerNode tree = DerNode::Parse(document);
    DerNode& signer = SignerInfosOf(tree)[0];
    // A copy, so that the change of tag below affects just the bytes to be signed, while the
    // document keeps its attributes under [0].
    DerNode attributes = signer[3];
    // Element 3 of a SignerInfo is the signed attributes only when they are present; otherwise it
    // would be the signature algorithm, and the wrong bytes would be signed.
    ASSERT_EQ(attributes.tag, 0xA0);
    attributes.tag = 0x31;  // RFC 5652 5.4: the signature covers the attributes as a SET
    // Each case overwrites the same three work files, so writing, signing and reading back must
    // stay in this order. The call that follows is spelled ::Run because testing::Test has a
    // member named Run that would hide the function.
    WriteWholeFile(files.Path("pss_attributes.der"), attributes.Encode());
    ::Run("cd " + Quote(files.dir) + " && openssl dgst -" + c.digest +
          " -binary -out pss_hash.bin pss_attributes.der && " +
          "openssl pkeyutl -sign -in pss_hash.bin -inkey " +
          Quote(qem::testing::PkiFile(qem::testing::kPssSignerRsaKey)) +
          " -pkeyopt digest:" + c.digest + c.signOptions + " -out pss_signature.bin");
    // Elements 4 and 5 are the signature algorithm and the signature value. Both must be replaced
    // together, so that the document names the scheme the new signature was really made with.
    signer[4] = DerNode::Parse(c.algorithm);
    signer[5].value = ReadWholeFileBytes(files.Path("pss_signature.bin"));
    const Bytes p7 = tree.Encode();
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadMemory(p7.data(), static_cast<DWORD>(p7.size())), QEM_S_OK);
    // The attributes and the content are unchanged, so the digest check holds in every case, and a
    // case marked invalid is turned down by the signature check alone.
    EXPECT_TRUE(sd.CheckMessageDigests());
    EXPECT_EQ(sd.VerifySignatures(), c.valid);
  }
}

TEST_F(SignedData, StructureTable) {
  const Bytes two = ReadWholeFileBytes(files.Path("two.p7m"));
  struct Case {
    const char* name;
    Bytes der;
    DWORD result;
    // Number of signers in the list after the load, also after a failed one: signers read before
    // the fault stay there. A caller must therefore go by the result and not by the count.
    DWORD signers;
  };
  DerNode revocations = DerNode::Parse(two);
  {
    DerNode set;
    // Tag 0xA1 is the optional crls field of SignedData, which replaces the SET tag.
    set.tag = 0xA1;
    set.constructed = true;
    set.kids.push_back(DerNode::Parse(qem::testing::ReadPkiFile(qem::testing::kCrlEmpty)));
    auto& kids = SignedDataOf(revocations).kids;
    // Inserted just before the last element, since the revocation lists have their place between
    // the certificates and signerInfos.
    kids.insert(kids.end() - 1, set);
  }
  DerNode brokenSecond = DerNode::Parse(two);
  // Element 4 is the signature algorithm, after version, signer identifier, digest algorithm and
  // signed attributes. With it gone the signature's OCTET STRING stands in its place, so reading
  // stops at the second signer and keeps the first.
  SignerInfosOf(brokenSecond)[1].kids.erase(SignerInfosOf(brokenSecond)[1].kids.begin() + 4);
  DerNode notSigned = DerNode::Parse(two);
  notSigned[0].value.back() = 0x03;  // envelopedData
  const Case cases[] = {
      {"two signers", two, QEM_S_OK, 2},
      {"revocation lists passed over", revocations.Encode(), QEM_S_OK, 2},
      {"second signer without signature", brokenSecond.Encode(), 0, 1},
      {"not signedData", notSigned.Encode(), 0, 0},
      {"a certificate", qem::testing::ReadPkiFile(qem::testing::kSignerCertDer), 0, 0},
      {"cut in half", Bytes(two.begin(), two.begin() + two.size() / 2), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemSignedData sd;
    EXPECT_EQ(sd.LoadMemory(c.der.data(), static_cast<DWORD>(c.der.size())), c.result);
    EXPECT_EQ(sd.m_signerInfos.GetCount(), c.signers);
    // Zero also for the row that does contain a revocation list: the reader steps over the field
    // and does not fill m_revocationLists from it.
    EXPECT_EQ(sd.m_revocationLists.GetCount(), 0u);
  }
}

// Every cut and every flipped byte of real signatures reads to a result, never past the input.
TEST_F(SignedData, DamagedInputsFailCleanly) {
  // One file for each length form: two.p7m has definite lengths, streamed.p7m indefinite ones that
  // end with end-of-contents markers.
  for (const char* file : {"two.p7m", "streamed.p7m"}) {
    SCOPED_TRACE(file);
    const Bytes whole = ReadWholeFileBytes(files.Path(file));
    // Starts at 0, so empty input is covered too, and stops before the full length, so each part
    // lacks at least one byte.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
      CqemSignedData sd;
      const DWORD read = sd.LoadMemory(part.data(), static_cast<DWORD>(part.size()));
      // A streamed document may lose its closing end-of-contents markers and still read.
      if (cut + 6 < whole.size()) {
        // The last six bytes of the streamed file are three two-byte markers, closing SignedData,
        // its [0] wrapper and ContentInfo. With 1000 bytes, cuts 0 to 993 must fail, while 994 to
        // 999 may go either way. The cast lets one comparison cover both 0 and the failure codes
        // with the high bit set.
        EXPECT_LE(static_cast<LONG>(read), 0) << cut;
      }
#ifdef QEM_CONNECTOR_BUILD
      // This build has a second reader for the same format, so it gets the same damaged bytes. Its
      // result is dropped, as the point is that it returns at all.
      CqemA1InputString input(part.data(), static_cast<DWORD>(part.size()));
      CqemCmsReader reader;
      (void)reader.Read(input);
#endif
    }
    for (size_t at = 0; at < whole.size(); ++at) {
      // Starts from the whole signature each time, so exactly one byte is damaged per round;
      // inverting all its bits turns 0x30 into 0xCF, for example.
      Bytes flipped = whole;
      flipped[at] ^= 0xFF;
      // In the condition that follows, the load stands on the left of the &&, so it runs for every
      // position, and the modulo limits the two checks alone. Swapping the operands would skip
      // seven loads out of eight.
      CqemSignedData sd;
      // The checks run on a sample: they cost a signature check each.
      if (CqemSucceeded(sd.LoadMemory(flipped.data(), static_cast<DWORD>(flipped.size()))) &&
          at % 8 == 0) {
        (void)sd.CheckMessageDigests();
        (void)sd.VerifySignatures();
      }
#ifdef QEM_CONNECTOR_BUILD
      CqemA1InputString input(flipped.data(), static_cast<DWORD>(flipped.size()));
      CqemCmsReader reader;
      (void)reader.Read(input);
#endif
    }
  }
}

TEST_F(SignedData, AlgorithmStatusAndOids) {
  struct Case {
    const char* file;
    const char* digest;
    const char* signature;
  };
  const Case cases[] = {
      {"rsa.p7m", "2.16.840.1.101.3.4.2.1", "1.2.840.113549.1.1.11"},  // rsaEncryption with SHA-256
      {"pss.p7m", "2.16.840.1.101.3.4.2.1", "1.2.840.113549.1.1.11"},  // PSS named by its hash
      {"ec.p7m", "2.16.840.1.101.3.4.2.1", "1.2.840.10045.4.3.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadPath(files.Path(c.file).c_str()), QEM_S_OK);
    CqemSignerInfo* signer = sd.m_signerInfos.GetSigner(0);
    CqemString digest, signature;
    // The call succeeds even with nothing to report, so a caller has to test the strings for being
    // empty as well as the result.
    ASSERT_EQ(sd.m_signerInfos.GetAlgorithmOids(0, digest, signature), QEM_S_OK);
    EXPECT_TRUE(digest.IsEmpty() && signature.IsEmpty());  // nothing found suitable yet
    // The test sets the suitability fields by hand. The OIDs are filled in once both are 1, and
    // the signature OID names key type and hash together, even where the signer lists plain
    // rsaEncryption or PSS.
    signer->m_lDigestAlgorithmSuitability = 1;
    signer->m_lSignatureAlgorithmSuitability = 1;
    ASSERT_EQ(sd.m_signerInfos.GetAlgorithmOids(0, digest, signature), QEM_S_OK);
    EXPECT_STREQ(digest.GetText(), c.digest);
    EXPECT_STREQ(signature.GetText(), c.signature);
    // Index 1 lies past the single signer. That comes back as a result code, not as a C++
    // exception.
    EXPECT_EQ(sd.m_signerInfos.GetAlgorithmOids(1, digest, signature), QEM_E_EXCEPTION);
    EXPECT_EQ(sd.m_signerInfos.GetAlgorithmStatus(), 0x21002FFFu);
  }
  CqemSignedData sd;
  ASSERT_EQ(sd.LoadPath(files.Path("two.p7m").c_str()), QEM_S_OK);
  // Both digests are marked suitable but just the first signer's signature algorithm, so the
  // status has to reflect the second signer as well and cannot come from the first alone.
  for (DWORD i = 0; i < 2; ++i) sd.m_signerInfos.GetSigner(i)->m_lDigestAlgorithmSuitability = 1;
  sd.m_signerInfos.GetSigner(0)->m_lSignatureAlgorithmSuitability = 1;
  EXPECT_EQ(sd.m_signerInfos.GetAlgorithmStatus(), 0xA1002006u);  // the second signer's is not
  // Changing a field after the first GetAlgorithmStatus call no longer alters the answer, so the
  // suitability of all signers has to be set before anyone asks for the status.
  sd.m_signerInfos.GetSigner(1)->m_lSignatureAlgorithmSuitability = 1;
  EXPECT_EQ(sd.m_signerInfos.GetAlgorithmStatus(), 0xA1002006u);  // decided once
}

// Unsigned attributes as signers add them later: revocation values with an OCSP response and a
// signature time stamp. They leave the signature intact.
TEST_F(SignedData, UnsignedAttributesAreKept) {
  using qem::cms::test::Primitive;
  auto constructed = [](unsigned char tag, std::vector<DerNode> kids) {
    DerNode node;
    node.tag = tag;
    node.constructed = true;
    node.kids = std::move(kids);
    return node;
  };
  DerNode response = DerNode::Parse(qem::testing::ReadPkiFile(qem::testing::kOcspResponseGood));
  // The path goes through the [0] wrapper and the ResponseBytes SEQUENCE to its second element, an
  // OCTET STRING; its value is the complete DER of the basic response, which can be parsed by
  // itself.
  const Bytes basic = response[1][0][1].value;  // responseBytes' BasicOCSPResponse
  const Bytes token = qem::testing::ReadPkiFile(qem::testing::kTsToken);
  // An attribute is an OID followed by a SET of values. The one value here is a RevocationValues
  // SEQUENCE whose [1] field lists basic OCSP responses, with the optional list of CRLs left out.
  const DerNode revocationValues = constructed(
      0x30,
      {Primitive(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x18}),
       constructed(0x31,
                   {constructed(
                       0x30, {constructed(0xA1, {constructed(0x30, {DerNode::Parse(basic)})})})})});
  const DerNode timeStamp = constructed(
      0x30, {Primitive(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x0E}),
             constructed(0x31, {DerNode::Parse(token)})});
  DerNode tree = DerNode::Parse(ReadWholeFileBytes(files.Path("rsa.p7m")));
  // Unsigned attributes carry the tag [1] and are the last field of a SignerInfo, after the
  // signature, so appending puts them in the right place.
  SignerInfosOf(tree)[0].kids.push_back(constructed(0xA1, {revocationValues, timeStamp}));
  const Bytes p7 = tree.Encode();

  CqemSignedData sd;
  ASSERT_EQ(sd.LoadMemory(p7.data(), static_cast<DWORD>(p7.size())), QEM_S_OK);
  const CqemSignerInfo* signer = sd.m_signerInfos.GetSigner(0);
  // The expected bytes are the attribute's value alone, without the OID and the SET around it.
  const Bytes values =
      constructed(0x30, {constructed(0xA1, {constructed(0x30, {DerNode::Parse(basic)})})}).Encode();
  EXPECT_EQ(Of(signer->m_revocationValues), values);
  EXPECT_TRUE(sd.CheckMessageDigests());
  EXPECT_TRUE(sd.VerifySignatures());
#ifdef QEM_CONNECTOR_BUILD
  CqemA1InputString input(p7.data(), static_cast<DWORD>(p7.size()));
  CqemCmsReader reader;
  ASSERT_EQ(reader.Read(input), QEM_S_OK);
  ASSERT_EQ(reader.GetSignerCount(), 1u);
  const CqemCmsReaderSigner& light = reader.GetSigner(0);
  CqemString out;
  // With a single response stored, index -1 and index 0 both give it, and index 1, past the end,
  // answers 0.
  ASSERT_EQ(light.GetOcspResponse(-1, out), QEM_S_OK);
  EXPECT_EQ(Of(out), basic);
  ASSERT_EQ(light.GetOcspResponse(0, out), QEM_S_OK);
  EXPECT_EQ(Of(out), basic);
  EXPECT_EQ(light.GetOcspResponse(1, out), 0u);
  // Stops the test before element 0 is read if no token was collected.
  ASSERT_EQ(light.m_timeStampTokens.size(), 1u);
  EXPECT_EQ(Of(light.m_timeStampTokens[0]), token);
#endif
}

TEST_F(SignedData, DigestInfoOfTheContent) {
  CqemSignedData sd;
  ASSERT_EQ(sd.LoadPath(files.Path("rsa.p7m").c_str()), QEM_S_OK);
  CqemString info;
  ASSERT_EQ(sd.m_content.GetDigestInfo(1209, info), QEM_S_OK);  // sha256WithRSAEncryption
  // 19 bytes of DigestInfo header (SEQUENCE, algorithm with NULL, OCTET STRING header) come before
  // the 32 bytes of the SHA-256 digest, 51 in all.
  ASSERT_EQ(info.GetLength(), 19u + 32u);
  CqemString given;
  ASSERT_EQ(given.SetBytes(info.GetData(), info.GetLength()), 1u);
  CqemCmsContent other;
  ASSERT_EQ(other.SetDigestInfo(given), QEM_S_OK);
  EXPECT_EQ(other.m_bKind, CqemCmsContent::kDigestOnly);
  // Closes the circle: the digest parsed back out of the DigestInfo equals the one the original
  // content holds in its slot. The content was hashed by the GetDigestInfo call above, so that
  // call has to come first.
  EXPECT_EQ(Of(other.m_currentDigest), Of(*sd.m_content.DigestSlot(1216)));
  EXPECT_EQ(sd.m_content.GetDigestInfo(1232, info), QEM_E_INVALID_PARAMETER);

  // SHA-1 without the NULL parameters is not one of the known headers.
  const Bytes bare = {0x30, 0x1F, 0x30, 0x07, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A,
                      0x04, 0x14, 1,    2,    3,    4,    5,    6,    7,    8,    9,
                      10,   11,   12,   13,   14,   15,   16,   17,   18,   19,   20};
  // The lengths in these bytes are consistent: 9 for the algorithm and 22 for the digest make 31,
  // or 0x1F. The refusal is therefore due to the header's form and not to broken DER.
  ASSERT_EQ(given.SetBytes(bare.data(), static_cast<DWORD>(bare.size())), 1u);
  EXPECT_EQ(other.SetDigestInfo(given), QEM_E_INVALID_PARAMETER);
}

#ifndef QEM_CONNECTOR_BUILD
TEST_F(SignedData, DocumentHolderLoads) {
  const CqemString document(files.Path("data.txt").c_str());
  {
    CqemCmsFile file;
    ASSERT_EQ(file.Load(document, CqemString()), QEM_S_OK);  // data.txt.p7s found beside it
    EXPECT_EQ(file.m_signedData.m_content.m_bKind, CqemCmsContent::kFile);
    EXPECT_TRUE(file.m_signedData.CheckMessageDigests());
    EXPECT_TRUE(file.m_signedData.VerifySignatures());
  }
  {
    // A document without a signature file is not a signature.
    CqemCmsFile file;
    // A missing signature beside the document, a named signature file that is missing and a
    // missing document all answer the same code, so the code does not say which of the files was
    // absent.
    EXPECT_EQ(file.Load(CqemString(files.Path("big.bin").c_str()), CqemString()), 0xEFFF0002u);
    EXPECT_EQ(file.Load(document, CqemString(files.Path("missing.p7s").c_str())), 0xEFFF0002u);
    // A detached signature whose content is missing answers the open's failure.
    EXPECT_EQ(file.Load(CqemString(files.Path("gone.txt").c_str()),
                        CqemString(files.Path("data.txt.p7s").c_str())),
              0xEFFF0002u);
    // Bytes that are no SignedData answer a failure code, never 0.
    WriteWholeFile(files.Path("noise.p7m"), std::string("no signature at all"));
    const CqemString noise(files.Path("noise.p7m").c_str());
    EXPECT_EQ(file.LoadSignature(noise), QEM_E_INVALID_PARAMETER);
    EXPECT_EQ(file.Load(document, noise), QEM_E_INVALID_PARAMETER);
    EXPECT_EQ(file.LoadFromMemory("xyz", 3), QEM_E_INVALID_PARAMETER);
    EXPECT_EQ(file.ReadFromMemory("xyz", 3), QEM_E_INVALID_PARAMETER);
  }
  {
    // The detached signature with a changed document.
    Bytes flipped = Data();
    // Changes the leading 'A' to 'a' and keeps the length. Load still succeeds, because it does
    // not compare digests; a caller learns of the change from CheckMessageDigests.
    flipped[0] ^= 0x20;
    WriteWholeFile(files.Path("flipped.txt"), flipped);
    CqemCmsFile file;
    ASSERT_EQ(file.Load(CqemString(files.Path("flipped.txt").c_str()),
                        CqemString(files.Path("data.txt.p7s").c_str())),
              QEM_S_OK);
    EXPECT_FALSE(file.m_signedData.CheckMessageDigests());
  }
  {
    // Attached signatures load through LoadSignature, not as detached ones.
    CqemCmsFile file;
    EXPECT_EQ(file.Load(document, CqemString(files.Path("rsa.p7m").c_str())), QEM_E_INVALID_PARAMETER);
    // The same object loads successfully after the failed call above, so a holder can be used
    // again after an error.
    ASSERT_EQ(file.LoadSignature(CqemString(files.Path("rsa.p7m").c_str())), QEM_S_OK);
    EXPECT_EQ(file.m_signedData.m_signerInfos.GetCount(), 1u);
    const Bytes detached = ReadWholeFileBytes(files.Path("data.txt.p7s"));
    CqemString data;
    // The two Data() calls make two separate vectors with equal content. Both live until the end
    // of the full expression, so pointer and length are valid for the call.
    ASSERT_EQ(data.SetBytes(Data().data(), static_cast<DWORD>(Data().size())), 1u);
    ASSERT_EQ(
        file.LoadFromMemoryWithData(detached.data(), static_cast<DWORD>(detached.size()), data),
        1u);
    EXPECT_EQ(file.m_signedData.m_signerInfos.GetCount(), 1u);  // the earlier load is gone
    EXPECT_TRUE(file.m_signedData.CheckMessageDigests());
    EXPECT_TRUE(file.m_signedData.VerifySignatures());
  }
}
#endif

TEST_F(SignedData, EncodedLengthOfTheContentMatchesOpenssl) {
  for (const char* file : {"rsa.p7m", "big.p7m", "data.txt.p7s"}) {
    SCOPED_TRACE(file);
    DerNode tree = DerNode::Parse(ReadWholeFileBytes(files.Path(file)));
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadPath(files.Path(file).c_str()), QEM_S_OK);
    ULONGLONG length = 0;
    ASSERT_EQ(sd.m_content.GetEncodedLength(&length, FALSE), 1u);
    // Element 2 of SignedData is the content info, after the version and the digest algorithms.
    // Its size as re-encoded from openssl's output is the reference value.
    EXPECT_EQ(length, SignedDataOf(tree)[2].Encode().size());
    // With TRUE the content is left out of the count: 2 bytes of SEQUENCE header and 11 for the
    // OID with its header make 13. For the detached signature both calls give this number.
    ASSERT_EQ(sd.m_content.GetEncodedLength(&length, TRUE), 1u);
    EXPECT_EQ(length, 13u);  // the type alone
  }
}

TEST_F(SignedData, SaveContentWritesWhatWasSigned) {
  for (const char* file : {"rsa.p7m", "big.p7m", "data.txt.p7s"}) {
    SCOPED_TRACE(file);
    CqemSignedData sd;
    ASSERT_EQ(sd.LoadPath(files.Path(file).c_str()), QEM_S_OK);
    const std::string out = files.Path(std::string(file) + ".content");
    // CREATE_ALWAYS replaces a file left by an earlier run, so the test can be repeated in the
    // same directory.
    ASSERT_EQ(sd.m_content.SaveContent(out.c_str(), CREATE_ALWAYS), QEM_S_OK);
    // The detached signature has no content, and saving it still succeeds, with an output of zero
    // bytes.
    const Bytes expected = std::string(file) == "rsa.p7m" ? Data()
                           : std::string(file) == "big.p7m"
                               ? ReadWholeFileBytes(files.Path("big.bin"))
                               : Bytes();
    EXPECT_EQ(ReadWholeFileBytes(out), expected);
    // The file exists from the call above, so CREATE_NEW has to refuse it.
    EXPECT_NE(sd.m_content.SaveContent(out.c_str(), CREATE_NEW), QEM_S_OK);
    EXPECT_EQ(ReadWholeFileBytes(out), expected);  // the refused save left the file alone
  }
}

TEST(DerIntegerLength, BySmallValueAndBytes) {
  // Tag and length take 2 bytes, to which come the bytes of the value without leading zero bytes.
  // 0 still needs one, giving 3; 256 needs two, giving 4; 0x10000 needs three, giving 5.
  const std::pair<DWORD, ULONGLONG> cases[] = {{0, 3},        {200, 3},      {255, 3},
                                               {256, 4},      {0xFFFF, 4},   {0x10000, 5},
                                               {0xFFFFFF, 5}, {0x1000000, 6}};
  for (const auto& [value, size] : cases) {
    CqemDerInteger integer;
    integer.m_dwValue = value;
    EXPECT_EQ(integer.GetEncodedLength(), size) << value;
  }
  CqemDerInteger serial;
  // When m_bytes is filled, the length comes from it and not from m_dwValue: 20 bytes of value and
  // 2 of header make 22.
  ASSERT_EQ(serial.m_bytes.SetBytes("0123456789abcdefghij", 20), 1u);
  EXPECT_EQ(serial.GetEncodedLength(), 22u);
}

TEST(DerFileSmallNumber, FourBytesBecomeTheValue) {
  const std::string path = qem::testing::TempPath("numbers.der");
  // Four elements in a row: INTEGER 256, ENUMERATED 7, an INTEGER of five bytes and an empty OCTET
  // STRING. Each ReadNext moves to the next header and must come before the read of its value.
  WriteWholeFile(path, {0x02, 0x02, 0x01, 0x00, 0x0A, 0x01, 0x07, 0x02, 0x05, 0x01, 0x02, 0x03,
                        0x04, 0x05, 0x04, 0x00});
  CqemDerFile file;
  ASSERT_EQ(file.Open(path.c_str()), QEM_S_OK);
  CqemDerInteger integer;
  ASSERT_EQ(file.ReadNext(), 0x02);
  ASSERT_EQ(file.ReadSmallNumber(integer), QEM_S_OK);
  EXPECT_EQ(integer.m_dwValue, 256u);
  EXPECT_TRUE(integer.m_bytes.IsEmpty());
  ASSERT_EQ(file.ReadNext(), 0x0A);
  // An ENUMERATED is accepted just as an INTEGER is.
  ASSERT_EQ(file.ReadSmallNumber(integer), QEM_S_OK);
  EXPECT_EQ(integer.m_dwValue, 7u);
  ASSERT_EQ(file.ReadNext(), 0x02);
  ASSERT_EQ(file.ReadSmallNumber(integer), QEM_S_OK);
  // Five bytes do not fit into a DWORD, so the value is kept as bytes. Readers of the struct have
  // to look at m_bytes before they trust m_dwValue.
  EXPECT_EQ(integer.m_bytes.GetLength(), 5u);
  ASSERT_EQ(file.ReadNext(), 0x04);
  // An element that is not a number answers 0 instead of being read as one.
  EXPECT_EQ(file.ReadSmallNumber(integer), 0u);
}

#ifndef QEM_CONNECTOR_BUILD
TEST(FirstIssuer, TheFirstIssuerCopyOrNone) {
  // The ASSERTs leave this lambda alone, so a failed load is reported but does not stop the test
  // around it.
  auto load = [](std::string_view name, CqemCertificate& c) {
    const Bytes der = qem::testing::ReadPkiFile(name);
    ASSERT_EQ(c.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    ASSERT_EQ(c.Decode(), 1u);
  };
  CqemCertificate erika;
  load(qem::testing::kSignerCertDer, erika);
  CqemCertificate* issuer = nullptr;
  EXPECT_EQ(CqemGetFirstIssuer(erika, nullptr), QEM_E_NULL_POINTER);
  EXPECT_EQ(CqemGetFirstIssuer(erika, &issuer), QEM_E_NOT_SUPPORTED);  // no anchor issued it
  EXPECT_EQ(issuer, nullptr);

  // The intermediate in the "CA" store is a local trust anchor: the look-up finds it there.
  {
    // A second object for the same certificate, so the look-up that already failed for erika has
    // no influence on this one.
    CqemCertificate fresh;
    load(qem::testing::kSignerCertDer, fresh);
    const Bytes caDer = qem::testing::ReadPkiFile(qem::testing::kIntermediateCertDer);
    HCERTSTORE store = CertOpenSystemStoreA(0, "CA");
    ASSERT_NE(store, nullptr);
    // CERT_STORE_ADD_REPLACE_EXISTING lets the call succeed when the store already holds this
    // certificate. The store is closed before the look-up, which gets no handle from here.
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, caDer.data(),
                                                 static_cast<DWORD>(caDer.size()),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertCloseStore(store, 0);
    CqemCertificate* found = nullptr;
    ASSERT_EQ(CqemGetFirstIssuer(fresh, &found), QEM_S_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Of(found->m_der), caDer);
  }

  CqemCertList candidates;
  auto ca = std::make_unique<CqemCertificate>();
  load(qem::testing::kIntermediateCertDer, *ca);
  // The bytes must be taken before the next line moves the certificate into the list, after which
  // ca is null.
  const Bytes caDer = Of(ca->m_der);
  ASSERT_EQ(candidates.Add(std::move(ca)), QEM_S_OK);
  // The search over the candidates comes first; after it the same call that was refused for erika
  // above gives the intermediate.
  ASSERT_EQ(erika.FindIssuers(&candidates), QEM_S_OK);
  ASSERT_EQ(CqemGetFirstIssuer(erika, &issuer), QEM_S_OK);
  ASSERT_NE(issuer, nullptr);
  EXPECT_EQ(Of(issuer->m_der), caDer);
}

TEST(BerToDer, Table) {
  struct Case {
    const char* name;
    Bytes ber;
    // 1 means that the source was converted to its end, 2 that an end-of-contents marker closed
    // the level before that, and 0 that the input was refused.
    DWORD result;
    Bytes der;
    // Counts source bytes, not output bytes: the plain indefinite case consumes 7 and writes 5. In
    // the nested case the two 3-byte segments stay separate and make the inner length 6, the outer
    // one 2 + 6 = 8, from 14 source bytes.
    DWORD position;
  };
  const Case cases[] = {
      {"definite copied", {0x30, 0x03, 0x02, 0x01, 0x05}, 1, {0x30, 0x03, 0x02, 0x01, 0x05}, 5},
      {"indefinite",
       {0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00},
       1,
       {0x30, 0x03, 0x02, 0x01, 0x05},
       7},
      {"nested with segments",
       {0x30, 0x80, 0x24, 0x80, 0x04, 0x01, 0xAA, 0x04, 0x01, 0xBB, 0x00, 0x00, 0x00, 0x00},
       1,
       {0x30, 0x08, 0x24, 0x06, 0x04, 0x01, 0xAA, 0x04, 0x01, 0xBB},
       14},
      {"lone zero byte passed over", {0x00, 0x05, 0x00}, 1, {0x05, 0x00}, 3},
      {"end-of-contents ends the level",
       {0x05, 0x00, 0x00, 0x00, 0x02, 0x01, 0x01},
       2,
       {0x05, 0x00},
       4},
      {"indefinite without its end", {0x30, 0x80, 0x02, 0x01, 0x05}, 0, {}, 0},
      {"element past the end", {0x30, 0x05, 0x02, 0x01}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemString source, out;
    ASSERT_EQ(source.SetBytes(c.ber.data(), static_cast<DWORD>(c.ber.size())), 1u);
    CqemDerCursor cursor;
    EXPECT_EQ(CqemBerToDer(source, cursor, out), c.result);
    // After a refusal neither the output nor the cursor position is checked, so callers should not
    // count on either.
    if (c.result == 0) continue;
    EXPECT_EQ(Of(out), c.der);
    EXPECT_EQ(cursor.m_dwPosition, c.position);
  }
  // Deep nesting is refused, not followed down the stack.
  Bytes deep;
  // The 100 opened levels are all closed by the second loop, so the input is valid BER and its
  // depth is the one reason to refuse it.
  for (int i = 0; i < 100; ++i) deep.insert(deep.end(), {0x30, 0x80});
  for (int i = 0; i < 100; ++i) deep.insert(deep.end(), {0x00, 0x00});
  CqemString source, out;
  ASSERT_EQ(source.SetBytes(deep.data(), static_cast<DWORD>(deep.size())), 1u);
  CqemDerCursor cursor;
  EXPECT_EQ(CqemBerToDer(source, cursor, out), 0u);
}
#endif

#ifdef QEM_CONNECTOR_BUILD
TEST_F(SignedData, LightReaderListsTheSameSignersAndCertificates) {
  DerNode broken = DerNode::Parse(ReadWholeFileBytes(files.Path("two.p7m")));
  // Removes the signature algorithm of the first signer. The damage sits in front this time, so
  // that a reader which goes on after a bad signer can be told from one that stops.
  SignerInfosOf(broken)[0].kids.erase(SignerInfosOf(broken)[0].kids.begin() + 4);
  WriteWholeFile(files.Path("broken_first.p7m"), broken.Encode());
  for (const char* file :
       {"rsa.p7m", "two.p7m", "chain.p7m", "streamed.p7m", "data.txt.p7s", "broken_first.p7m"}) {
    SCOPED_TRACE(file);
    CqemSignedData sd;
    // The result is kept and not asserted at once, because the broken file is expected to give 0
    // here.
    const DWORD full = sd.LoadPath(files.Path(file).c_str());
    CqemA1FileInput input(files.Path(file).c_str());
    CqemCmsReader reader;
    ASSERT_EQ(reader.Read(input), QEM_S_OK);
    // Holds for the broken file too: the certificates come before signerInfos, so the full reader
    // has them by the time it stops.
    ASSERT_EQ(reader.GetCertificateCount(), sd.m_certificates.GetCount());
    for (DWORD i = 0; i < reader.GetCertificateCount(); ++i) {
      const CqemCmsReaderCertificate& c = reader.GetCertificate(i);
      EXPECT_EQ(Of(c.m_der), Of(sd.m_certificates.GetAt(i)->m_der));
      EXPECT_EQ(Of(c.m_serialNumber), Of(sd.m_certificates.GetAt(i)->m_serialNumber));
      // The two classes have separate kind constants, so they are mapped onto each other and not
      // compared as numbers.
      EXPECT_EQ(c.m_bKind, sd.m_certificates.GetAt(i)->m_bKind == CqemCertificate::kSelfIssued
                               ? CqemCmsReaderCertificate::kSelfIssued
                               : CqemCmsReaderCertificate::kCertificate);
      // The field holds the version as people count it; X.509 encodes version 3 as the number 2.
      EXPECT_EQ(c.m_lVersion, 3);
      EXPECT_FALSE(c.m_extensionRecords.empty());
    }
    if (std::string(file) == "broken_first.p7m") {
      // The full reader stops at the broken signer; the light one keeps the one after it.
      EXPECT_EQ(full, 0u);
      ASSERT_EQ(reader.GetSignerCount(), 1u);
      CqemSignedData both;
      ASSERT_EQ(both.LoadPath(files.Path("two.p7m").c_str()), QEM_S_OK);
      // The signer that was kept is matched against the second one of the undamaged two.p7m, since
      // the full reader gives nothing to compare with for the broken file.
      EXPECT_EQ(Of(reader.GetSigner(0).m_sid), Of(both.m_signerInfos.GetSigner(1)->m_sidDer));
      continue;
    }
    ASSERT_EQ(full, QEM_S_OK);
    ASSERT_EQ(reader.GetSignerCount(), sd.m_signerInfos.GetCount());
    for (DWORD i = 0; i < reader.GetSignerCount(); ++i) {
      const CqemCmsReaderSigner& s = reader.GetSigner(i);
      const CqemSignerInfo* signer = sd.m_signerInfos.GetSigner(i);
      EXPECT_EQ(Of(s.m_sid), Of(signer->m_sidDer));
      EXPECT_EQ(Of(s.m_signature), Of(signer->m_signature));
      EXPECT_EQ(Of(s.m_signedAttributes), Of(signer->m_signedAttributes));
      EXPECT_EQ(s.m_lDigestAlgorithmId, signer->m_lDigestAlgorithmId);
    }
    EXPECT_EQ(Of(reader.m_content.m_data), Of(sd.m_content.m_data));
    EXPECT_EQ(reader.m_content.m_bTypeOnly, sd.m_content.m_bDetached);
    // The light reader throws for an index equal to the count, so loops over it have to stay below
    // GetSignerCount.
    EXPECT_THROW((void)reader.GetSigner(reader.GetSignerCount()), std::out_of_range);
  }
}

TEST(CmsReaderCertificate, ImageForms) {
  const Bytes der = qem::testing::ReadPkiFile(qem::testing::kSignerCertDer);
  Bytes pem = qem::testing::ReadPkiFile(qem::testing::kSignerCert);
  Bytes crlf;
  // Puts a CR before every LF, giving the line ends of a PEM file written on Windows.
  for (unsigned char ch : pem) {
    if (ch == '\n') crlf.push_back('\r');
    crlf.push_back(ch);
  }
  CqemString base64;
  CqemString raw;
  ASSERT_EQ(raw.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
  // Base64 without the BEGIN and END lines, a form that Parse has to recognise from the text
  // alone.
  ASSERT_EQ(base64.Base64Encode(raw), 1u);
  struct Case {
    const char* name;
    Bytes image;
    DWORD result;
    BYTE kind;
  };
  const Bytes root = qem::testing::ReadPkiFile(qem::testing::kRootRsaCertDer);
  const Case cases[] = {
      {"DER", der, QEM_S_OK, CqemCmsReaderCertificate::kCertificate},
      {"PEM with CR LF", crlf, QEM_S_OK, CqemCmsReaderCertificate::kCertificate},
      {"bare base64", Bytes(base64.GetData(), base64.GetData() + base64.GetLength()), QEM_S_OK,
       CqemCmsReaderCertificate::kCertificate},
      {"root", root, QEM_S_OK, CqemCmsReaderCertificate::kSelfIssued},
      {"a revocation list", qem::testing::ReadPkiFile(qem::testing::kCrlEmpty), 0,
       CqemCmsReaderCertificate::kNotCertificate},
      {"cut", Bytes(der.begin(), der.end() - 10), 0, CqemCmsReaderCertificate::kNotCertificate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemCmsReaderCertificate record;
    // The raw image goes into m_der whatever its form; Parse works on that field and takes no
    // argument.
    ASSERT_EQ(record.m_der.SetBytes(c.image.data(), static_cast<DWORD>(c.image.size())), 1u);
    EXPECT_EQ(record.Parse(), c.result);
    if (c.result != QEM_S_OK) continue;
    EXPECT_EQ(record.m_bKind, c.kind);
    // Parse has replaced the PEM or base64 text in m_der with the decoded DER, so after a success
    // the field holds the same bytes for each form.
    EXPECT_EQ(Of(record.m_der), c.kind == CqemCmsReaderCertificate::kSelfIssued ? root : der);
    EXPECT_TRUE(record.m_notAfter.IsLater(record.m_notBefore));
  }
}
#endif

}  // namespace
