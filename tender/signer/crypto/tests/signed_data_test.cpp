// The SignedData trees over `openssl cms -sign` output (with and without certificates and
// attributes, streamed) and over SignerInfos with attributes as [0] IMPLICIT and [2] EXPLICIT.
#include "tender/libs/util/input.h"
#include "tender/signer/crypto/encoded_string_bytes.h"
#include "tender/signer/crypto/pkcs7_trees.h"
#include "tender/signer/crypto/tests/crypto_test_support.h"
#include "testing/bytes.h"

namespace {

using namespace tenmark;
using namespace tenmark::testsupport;
using qem::testing::Hex;
using qem::testing::Tlv;

// Reads a ContentInfo with the registrations of the PKCS#12 trees that matter here.
bool readsAsSignedData(const std::string& der, int& certificates) {
  // Both content types in the test messages are registered by object identifier before
  // makeContentInfo is called: signedData for the outer layer, data for the content it
  // encapsulates.
  Schema s;
  TreeHooks hooks;
  ContentInfoBuilder info(s, hooks);
  auto& signedData = SignedDataBuilder::build(s, hooks, info);
  info.registerContent("1.2.840.113549.1.7.2", signedData);
  auto& data = s.make<pelmo::ASNBuild::OctetString>();
  // Without -nodetach, openssl cms -sign leaves the content out, and the hand-built messages carry
  // none either, so the octet string has to be optional.
  data.optional();
  info.registerContent("1.2.840.113549.1.7.1", data, true);
  certificates = 0;
  struct Count final : pelmo::ASNBuild::Visitor {
    int* n;
    void visit(const ASNItem&, const pelmo::ASNBuild::Descriptor& d) override {
      // A descriptor may have no name, and building a std::string from a null pointer is
      // undefined, so the pointer is tested first.
      if (d.name && std::string(d.name) == "Certificate") ++*n;
    }
  } count;
  // The visitor counts straight into the caller's variable, which was set to zero above because
  // visit only increments.
  count.n = &certificates;
  pelmo::RefPtr<pelmo::MemoryInput> in(PELMO_NEW pelmo::MemoryInput(toBytes(der)));
  return pelmo::ASNBuild::readDocument(*in, &info.makeContentInfo(), &count);
}

TEST(SignedDataTrees, OpensslSignatures) {
  const std::string content = qem::testing::TempPath("content.txt");
  qem::testing::WriteWholeFile(content, "signed bid\n");
  struct Case {
    std::vector<std::string> options;
    // Expected number of certificates in the message: the signer's own by default, none with
    // -nocerts, and two when -certfile adds the intermediate's.
    int certificates;
  } cases[] = {{{}, 1}, {{"-nocerts"}, 0}, {{"-noattr"}, 1}, {{"-stream", "-nodetach"}, 1},
               {{"-certfile", qem::testing::PkiFile(qem::testing::kIntermediateCert)}, 2}};
  for (const Case& c : cases) {
    const std::string out = qem::testing::FreshTempPath("signed.der").string();
    std::vector<std::string> args{"openssl", "cms", "-sign", "-binary", "-md", "sha256", "-in", content,
                                  "-signer", qem::testing::PkiFile(qem::testing::kSignerCert), "-inkey",
                                  qem::testing::PkiFile(qem::testing::kSignerKey), "-outform", "DER", "-out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    mustRun(args);
    // Reading sets the count to zero first, so -1 can't be mistaken for a result.
    int certificates = -1;
    EXPECT_TRUE(readsAsSignedData(qem::testing::ReadWholeFile(out), certificates)) << pelmo::ASNBuild::lastError();
    EXPECT_EQ(certificates, c.certificates);
  }
}

TEST(SignedDataTrees, AttributeForms) {
  // The same identifier serves as digest and as signature algorithm, because these messages are
  // only parsed and no signature is verified.
  const std::string algorithm = Tlv(0x30, Tlv(0x06, Hex("2B0E03021A")) + Tlv(0x05, ""));
  const std::string attribute = Tlv(0x30, Tlv(0x06, Hex("2A864886F70D010903")) + Tlv(0x31, Tlv(0x01, "\xFF")));
  // The three forms are no attributes, one attribute directly under [0], and two attributes under
  // a [0] that is itself wrapped in [2].
  const std::string forms[] = {"", Tlv(0xA0, attribute), Tlv(0xA2, Tlv(0xA0, attribute + attribute))};
  for (const std::string& attributes : forms) {
    // The fields follow SignerInfo's order: version, issuer (an empty name) with serial number 5,
    // digest algorithm, the optional attributes, signature algorithm, signature.
    const std::string signer = Tlv(0x30, Tlv(0x02, "\x01") + Tlv(0x30, Tlv(0x30, "") + Tlv(0x02, "\x05")) + algorithm +
                                             attributes + algorithm + Tlv(0x04, "sig"));
    const std::string signedData = Tlv(0x30, Tlv(0x02, "\x01") + Tlv(0x31, algorithm) +
                                                 Tlv(0x30, Tlv(0x06, Hex("2A864886F70D010701"))) + Tlv(0x31, signer));
    const std::string info = Tlv(0x30, Tlv(0x06, Hex("2A864886F70D010702")) + Tlv(0xA0, signedData));
    int certificates = -1;
    EXPECT_TRUE(readsAsSignedData(info, certificates)) << pelmo::ASNBuild::lastError();
  }
}

TEST(EncodedStringBytes, TextOfTheValue) {
  // The numbers are the length in bytes and the ASN.1 string tag: 19 is PrintableString, 12 below
  // is UTF8String.
  const ::EncodedString printable{reinterpret_cast<const unsigned char*>("Quillbox Test"), 13, 19};
  EXPECT_EQ(tenmark::EncodedString::toByteString(printable).toStdString(), "Quillbox Test");
  // The length counts bytes, not characters: the u umlaut takes two, so six letters make 7.
  const ::EncodedString utf8{reinterpret_cast<const unsigned char*>("M\xC3\xBCller"), 7, 12};
  EXPECT_FALSE(tenmark::EncodedString::toByteString(utf8).empty());
  // An absent value is a null pointer with length 0 and has to give an empty text without the
  // pointer being read.
  const ::EncodedString none{nullptr, 0, 19};
  EXPECT_TRUE(tenmark::EncodedString::toByteString(none).empty());
}

}  // namespace
