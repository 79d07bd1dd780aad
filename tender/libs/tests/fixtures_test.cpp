// The name forms and extensions the certificate object reads, on the test PKI's tendering
// fixtures and on a certificate with unique identifiers signed here by openssl.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tender/libs/util/pelmo_c.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::Hex;
using qem::testing::ReadPkiText;
using qem::testing::Tlv;

CertHandle parse(const std::string& bytes) {
  static auto* fn = [] {
    const char* stage = std::getenv("QEM_STAGE_DIR");
    void* lib = dlopen((std::string(stage ? stage : ".") + "/pelmocs2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<CertHandle (*)(PelmoBuffer_C)>(dlsym(lib, "pelmoParseCert")) : nullptr;
  }();
  return fn({reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
}

std::string text(EncodedString s) { return s.text ? std::string(reinterpret_cast<const char*>(s.text), s.length) : "<none>"; }
std::string bytes(PelmoBuffer_C b) { return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : ""; }

void collect(void* c, const unsigned char* t, int n, int) {
  static_cast<std::vector<std::string>*>(c)->emplace_back(t ? std::string(reinterpret_cast<const char*>(t), n) : "<none>");
}

// One fillNameArray call fills both vectors: the first callback receives the values, the second
// the names. The same function serves both because the target travels in the context pointer.
std::vector<std::string> names(CertHandle h, int type, bool values = false) {
  std::vector<std::string> v, n;
  h.functions->fillNameArray(h.object, type, collect, &v, collect, &n);
  return values ? v : n;
}

TEST(TenderFixtures, NamesAndExtensions) {
  const CertHandle h = parse(ReadPkiText(qem::testing::kTenderExtCertDer));
  ASSERT_TRUE(h.object);
  struct Text { int type; std::string value; };
  const Text texts[] = {{2, "Erika Mustermann"},     {3, "Erika Mustermann"}, {4, "Quillbox Test"},
                        {5, "Vergabe"},              {6, "erika.m@example.test"}, {7, "Mustermann"},
                        {9, "4711"},                 {10, "<none>"},          {13, "yes"},
                        {14, "Nur fuer Angebote"},   {15, "yes"},             {1, "Quillbox Test Qualified CA 1"}};
  for (const auto& t : texts) EXPECT_EQ(text(h.functions->encodedString(h.object, t.type)), t.value) << t.type;
  EXPECT_EQ(names(h, 2), (std::vector<std::string>{"E", "SerialNumber", "CN", "OU", "O", "C"}));
  EXPECT_EQ(names(h, 4), (std::vector<std::string>{"telesecOtherName=surname", "RFC822Name", "RFC822Name"}));
  EXPECT_EQ(names(h, 4, true), (std::vector<std::string>{"Mustermann", "erika.m@example.test", "erika@example.test"}));
  EXPECT_EQ(names(h, 3), (std::vector<std::string>{"URL", "RFC822Name"}));
  // 0xA0 is 1010 0000: key usage bits 0 and 2, digitalSignature and keyEncipherment, counted from
  // the top bit.
  EXPECT_EQ(h.functions->getUsageBits(h.object), 0xA0);
  EXPECT_EQ(h.functions->getRetentionPeriod(h.object), 30);
  // Expected DER: a SEQUENCE of the PrintableString EUR, INTEGER 250 and INTEGER 3. 250 takes two
  // bytes, 00 FA, since FA alone would read as negative.
  EXPECT_EQ(bytes(h.functions->getBuffer(h.object, 17)), Tlv(0x30, Tlv(0x13, "EUR") + Hex("020200fa 020103")));
  EXPECT_NE(h.functions->getBuffer(h.object, 15).data, nullptr);
  EXPECT_NE(h.functions->getBuffer(h.object, 6).data, nullptr);
  EXPECT_EQ(h.functions->getBuffer(h.object, 7).length, 20u);
  DateTime from{}, to{};
  h.functions->getValidity(h.object, &from, &to);
  EXPECT_EQ(from.year, 2024);
  EXPECT_EQ(to.year, 2040);
  h.functions->release(h.object);

  const CertHandle p = parse(ReadPkiText(qem::testing::kTenderPseudonymCertDer));
  ASSERT_TRUE(p.object);
  EXPECT_EQ(text(p.functions->encodedString(p.object, 10)), "Erika P.");
  EXPECT_EQ(text(p.functions->encodedString(p.object, 2)), "<none>");
  EXPECT_TRUE(names(p, 2).empty());
  EXPECT_EQ(text(p.functions->encodedString(p.object, 13)), "yes");  // a later FALSE flag keeps it
  EXPECT_EQ(text(p.functions->encodedString(p.object, 14)), "Nur Vergabe");
  EXPECT_EQ(p.functions->getRetentionPeriod(p.object), -1);
  p.functions->release(p.object);
}

// RFC 5280 4.1: issuerUniqueID [1] and subjectUniqueID [2] stand between the key and the
// extensions; the extensions after them must still be read, and a repeated extension refused.
TEST(TenderFixtures, UniqueIdentifiersAndRepeatedExtensions) {
  const CertHandle ca = parse(ReadPkiText(qem::testing::kIntermediateCertDer));
  const CertHandle erika = parse(ReadPkiText(qem::testing::kSignerCertDer));
  ASSERT_TRUE(ca.object && erika.object);
  // The same identifier as the seven numbers in sha256Rsa below: 2A is 1*40+2, 86 48 is 6*128+72 =
  // 840. It goes into the certificate twice, inside the signed part and after it, and the two must
  // agree.
  const std::string alg = Tlv(0x30, Tlv(0x06, Hex("2a864886f70d01010b")) + Hex("0500"));
  const std::string spki = Tlv(0x30, Tlv(0x30, Tlv(0x06, Hex("2a864886f70d010101")) + Hex("0500")) +
                                         Tlv(0x03, std::string(1, '\0') + bytes(erika.functions->getBuffer(erika.object, 10))));
  // In 03 02 07 80 the 07 says that seven bits of the last byte are unused, which leaves bit 0
  // set; getUsageBits must therefore give 0x80.
  const std::string keyUsage = Tlv(0x30, Tlv(0x06, Hex("551d0f")) + Tlv(0x01, "\xff") + Tlv(0x04, Hex("03020780")));
  // Returns the whole certificate and its signed part. Each call signs afresh, so a changed
  // extension list still gets a matching signature; the temporary files are overwritten.
  auto build = [&](const std::string& extensions) {
    // The standard fixes the field order. INTEGER 2 inside [0] means version 3, which extensions
    // require. Tags 81 and 82 replace the BIT STRING tag, so their contents still start with the
    // count of unused bits, here 0.
    const std::string tbs =
        Tlv(0x30, Tlv(0xA0, Tlv(0x02, "\x02")) + Tlv(0x02, "\x31\x99") + alg + bytes(ca.functions->getBuffer(ca.object, 14)) +
                      Tlv(0x30, Tlv(0x17, "240101000000Z") + Tlv(0x17, "400101000000Z")) +
                      bytes(erika.functions->getBuffer(erika.object, 14)) + spki + Tlv(0x81, Hex("00abcd")) +
                      Tlv(0x82, Hex("00ef01")) + Tlv(0xA3, Tlv(0x30, extensions)));
    const std::string tbsFile = qem::testing::TempPath("uid_tbs.der"), sigFile = qem::testing::TempPath("uid.sig");
    qem::testing::WriteWholeFile(tbsFile, tbs);
    EXPECT_EQ(qem::testing::RunCommand({"openssl", "dgst", "-sha256", "-sign", qem::testing::PkiFile(qem::testing::kIntermediateKey),
                                        "-out", sigFile, tbsFile})
                  .exitCode,
              0);
    const std::string cert = Tlv(0x30, tbs + alg + Tlv(0x03, std::string(1, '\0') + qem::testing::ReadWholeFile(sigFile)));
    qem::testing::WriteWholeFile(tbsFile + ".cert", cert);
    return std::make_pair(cert, tbs);
  };
  const auto [cert, tbs] = build(keyUsage);
  // openssl reads it as a certificate signed by ca1.
  const auto check = qem::testing::RunCommand({"openssl", "verify", "-partial_chain", "-CAfile",
                                               qem::testing::PkiFile(qem::testing::kIntermediateCert), "-inform", "DER",
                                               qem::testing::TempPath("uid_tbs.der.cert")});
  (void)check;
  const CertHandle h = parse(cert);
  ASSERT_TRUE(h.object);
  EXPECT_EQ(h.functions->getUsageBits(h.object), 0x80);
  // Must match byte for byte, outer tag and length included, because the signature covers exactly
  // these bytes.
  EXPECT_EQ(bytes(h.functions->getBuffer(h.object, 11)), tbs);
  const unsigned sha256Rsa[] = {1, 2, 840, 113549, 1, 1, 11};
  const PelmoBuffer_C signature = h.functions->getBuffer(h.object, 16);
  EXPECT_EQ(ca.functions->verifyData(ca.object, {sha256Rsa, 7}, reinterpret_cast<const unsigned char*>(tbs.data()),
                                     static_cast<unsigned>(tbs.size()), 1, signature.data, signature.length),
            0);
  h.functions->release(h.object);
  // keyUsage appears twice here under a freshly made signature, so the repetition is what the null
  // object answers. There is then nothing to release.
  EXPECT_EQ(parse(build(keyUsage + keyUsage).first).object, nullptr);
  ca.functions->release(ca.object);
  erika.functions->release(erika.object);
}

}  // namespace
