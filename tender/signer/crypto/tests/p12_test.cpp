// The PKCS#12 reader and the soft key over `openssl pkcs12 -export -legacy` files of the test
// PKI (foreign certificates, unencrypted certificate bags, no MAC, wrong passwords, a flipped MAC
// byte), the key derivation against `openssl kdf PKCS12KDF`, and signatures recovered by
// `openssl pkeyutl -verifyrecover`.
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include <cstring>

#include "tender/libs/asn/asn_tree.h"
#include "tender/signer/crypto/p12_file.h"
#include "tender/signer/crypto/soft_key.h"
#include "tender/signer/crypto/tests/crypto_test_support.h"
#include "testing/bytes.h"

namespace {

using namespace tenmark;
using namespace tenmark::testsupport;
using qem::testing::PkiFile;
using qem::testing::Tlv;

constexpr const char* kP12Password = "482913";

// The signer's key goes into the file in each export; the options decide which certificates join
// it and how the bags are protected. They are appended after the fixed arguments.
std::string exportP12(const std::vector<std::string>& options) {
  const std::string out = qem::testing::FreshTempPath("key.p12").string();
  std::vector<std::string> args{"openssl", "pkcs12", "-export", "-legacy", "-inkey", PkiFile(qem::testing::kSignerKey),
                                "-passout", std::string("pass:") + kP12Password, "-out", out};
  args.insert(args.end(), options.begin(), options.end());
  mustRun(args);
  return qem::testing::ReadWholeFile(out);
}

// One export and the read expected of it: options go to exportP12, password to SoftKey::read, and
// code is a SoftKey::Error value, where 0 also means that read returns true.
struct SoftKeyCase {
  const char* what;
  std::vector<std::string> options;
  const char* password;
  int code;
};

TEST(SoftKeyRead, CodesOverOpensslFiles) {
  const std::string erika = qem::testing::ReadPkiText(qem::testing::kSignerCertDer);
  const std::string signer = PkiFile(qem::testing::kSignerCert), foreign = PkiFile(qem::testing::kRevokedSignerCert);
  // The codes tell the stages of readKey apart. parse is given no password, so a wrong one shows
  // only when the key is decrypted and gives 3, while a file without a MAC is already refused by
  // parse and gives 2. With only a foreign certificate the key decrypts, but no public key equals
  // it, which gives 4. A foreign certificate beside the right one must be passed over by comparing
  // keys, not by position.
  const SoftKeyCase cases[] = {
      {"key and its certificate", {"-in", signer}, kP12Password, 0},
      {"a foreign certificate last", {"-in", signer, "-certfile", foreign}, kP12Password, 0},
      {"certificate bags not encrypted", {"-in", signer, "-certpbe", "NONE"}, kP12Password, 0},
      {"wrong password", {"-in", signer}, "482914", 3},
      {"empty password", {"-in", signer}, "", 3},
      {"no MAC", {"-in", signer, "-nomac"}, kP12Password, 2},
      {"only a foreign certificate", {"-nocerts", "-certfile", foreign}, kP12Password, 4},
  };
  for (const SoftKeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    SoftKey key;
    // Starts at a value that is no Error, so a read that left the code unwritten would fail the
    // comparison.
    int code = -1;
    EXPECT_EQ(key.read(toBytes(exportP12(c.options)), c.password, &code), c.code == 0);
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      ASSERT_NE(key.certificate().object, nullptr);
      // Buffer 12 is the whole certificate in DER, so it can be compared with the file of the test
      // PKI byte by byte.
      const PelmoBuffer_C whole = key.certificate().functions->getBuffer(key.certificate().object, 12);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.data), whole.length), erika);
      pelmo::ByteString modulus, exponent;
      key.certificate().functions->getPublicKey(key.certificate().object, pelmo::byteStringSink(modulus),
                                                pelmo::byteStringSink(exponent));
      EXPECT_TRUE(key.keyMatches(modulus, exponent));
      // The modulus is right and only the exponent differs, which shows that both numbers count.
      EXPECT_FALSE(key.keyMatches(modulus, toBytes("\x03")));
    } else {
      EXPECT_EQ(key.certificate().object, nullptr);
    }
  }
}

TEST(SoftKeyRead, FlippedMacAndTruncatedImages) {
  const std::string good = exportP12({"-in", PkiFile(qem::testing::kSignerCert)});
  // MacData ends with the 20-byte MAC, the 8-byte salt and the iteration count 2048.
  std::string flipped = good;
  // Counted from the end, the iteration count takes 4 bytes (02 02 08 00) and the salt 10 (04 08
  // and eight bytes), so the 15th byte from the end is the last byte of the MAC. The structure
  // stays intact, and the image fails with 3 at the key rather than with 2 at the parse.
  flipped[flipped.size() - 15] ^= 0x01;
  SoftKey key;
  int code = -1;
  EXPECT_FALSE(key.read(toBytes(flipped), kP12Password, &code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(key.certificate().object, nullptr);
  // Nothing, a lone tag byte, half the image and all but its last byte: in each case the outer
  // element is incomplete, so parse refuses it before a password is used.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, good.size() / 2, good.size() - 1}) {
    EXPECT_FALSE(key.read(toBytes(good.substr(0, cut)), kP12Password, &code)) << cut;
    EXPECT_EQ(code, 2) << cut;
  }
  // A second read lets the first certificate go before anything else, also when it fails.
  ASSERT_TRUE(key.read(toBytes(good), kP12Password, &code));
  ASSERT_NE(key.certificate().object, nullptr);
  // Also covers the call without an error pointer, which read accepts.
  EXPECT_FALSE(key.read(toBytes(good.substr(0, 100)), kP12Password, nullptr));
  EXPECT_EQ(key.certificate().object, nullptr);
}

TEST(P12FileRead, PlainCertificateBagsNeedNoPassword) {
  P12File file;
  ASSERT_TRUE(file.parse(toBytes(exportP12({"-in", PkiFile(qem::testing::kSignerCert), "-certpbe", "NONE"}))));
  std::vector<pelmo::ByteString> certificates;
  EXPECT_TRUE(file.certificates("not the password", certificates));
  ASSERT_EQ(certificates.size(), 1u);
  EXPECT_EQ(certificates[0].toStdString(), qem::testing::ReadPkiText(qem::testing::kSignerCertDer));
  RsaKeyParts key;
  // The key bag is still encrypted, so this password fails for it although the certificates were
  // readable. SoftKey decrypts the key first and therefore reports a wrong password for such a
  // file too.
  EXPECT_FALSE(file.decryptKey("not the password", key));
  // Encrypted bags give their certificates only with the password.
  P12File encrypted;
  ASSERT_TRUE(encrypted.parse(toBytes(exportP12({"-in", PkiFile(qem::testing::kSignerCert)}))));
  certificates.clear();
  // The result is true although nothing could be decrypted: a caller has to look at the list, not
  // only at the return value, to learn whether there are certificates.
  EXPECT_TRUE(encrypted.certificates("not the password", certificates));
  EXPECT_TRUE(certificates.empty());
  EXPECT_TRUE(encrypted.certificates(kP12Password, certificates));
  EXPECT_EQ(certificates.size(), 1u);
}

// The elements of a DER SEQUENCE (definite lengths), each whole.
std::vector<std::string> elementsOf(const std::string& der, std::size_t& contentStart) {
  // Sets length to the content's length and returns the offset where the content starts. A first
  // length byte below 0x80 is the length itself; otherwise its low seven bits count the length
  // bytes that follow, so 82 01 0A gives 1 * 256 + 10 = 266. Tags are taken to be one byte long,
  // and at() throws when the header runs past the end.
  auto header = [&](std::size_t at, std::size_t& length) {
    std::size_t p = at + 1;
    const unsigned first = static_cast<unsigned char>(der.at(p++));
    length = first;
    if (first & 0x80) {
      length = 0;
      for (unsigned n = first & 0x7F; n; --n) length = length << 8 | static_cast<unsigned char>(der.at(p++));
    }
    return p;
  };
  std::size_t length = 0;
  contentStart = header(0, length);
  std::vector<std::string> out;
  for (std::size_t p = contentStart; p < contentStart + length;) {
    std::size_t inner = 0;
    const std::size_t content = header(p, inner);
    // Header and content together: for 04 03 and three bytes at p = 0 the content starts at 2, so
    // 2 - 0 + 3 = 5 bytes are copied.
    out.push_back(der.substr(p, content - p + inner));
    p = content + inner;
  }
  return out;
}

// The authenticated safe's ContentInfos of a PFX (its second element: AuthSafe, [0], OCTET STRING).
std::vector<std::string> safeContentsOf(const std::string& pfx) {
  // Each call of elementsOf takes off one layer. It does not look at the outer tag, so it opens
  // the [0] wrapper and the OCTET STRING just as it opens a SEQUENCE. start is only a required
  // output here and is not read.
  std::size_t start = 0;
  const std::string authSafe = elementsOf(pfx, start)[1];
  const std::string explicitData = elementsOf(authSafe, start)[1];
  const std::string octets = elementsOf(explicitData, start)[0];
  const std::string safe = elementsOf(octets, start)[0];  // the OCTET STRING holds one SEQUENCE
  return elementsOf(safe, start);
}

// Joins the contents of two exports with different keys but the same password into one file. The
// read succeeds with the second certificate only if the second key has replaced the first, since
// the certificate is chosen by the key.
TEST(P12FileRead, LaterKeyAndCertificateContentsReplaceEarlierOnes) {
  const std::string first = exportP12({"-in", PkiFile(qem::testing::kSignerCert)});
  const std::string out = qem::testing::FreshTempPath("max.p12").string();
  mustRun({"openssl", "pkcs12", "-export", "-legacy", "-inkey", PkiFile(qem::testing::kRevokedSignerKey), "-in",
           PkiFile(qem::testing::kRevokedSignerCert), "-passout", std::string("pass:") + kP12Password, "-out", out});
  const std::string second = qem::testing::ReadWholeFile(out);
  std::string infos;
  // The order matters: the contents of the second export have to follow those of the first to be
  // the later ones.
  for (const std::string& pfx : {first, second})
    for (const std::string& info : safeContentsOf(pfx)) infos += info;
  const std::string authSafe = Tlv(0x30, infos);
  // A MAC of our own over the joined safe: HMAC-SHA-1 with the ID-3 key.
  P12Record macKey;
  // This is the SHA-1 identifier. Salt and iteration count have to be the same as those written
  // into the MacData below, or the reader would derive another key and refuse the file.
  macKey.algorithm = pelmo::OIDVector::fromDotted("1.3.14.3.2.26");
  macKey.salt = toBytes("saltsalt");
  macKey.iterations = 2048;
  pelmo::ByteString key;
  // The 20 bytes asked for are the length of a SHA-1 digest.
  ASSERT_TRUE(pkcs12DeriveKey(key, pkcs12PasswordBytes(kP12Password), macKey, 3, 20));
  CryptoPP::HMAC<CryptoPP::SHA1> hmac(key.data(), key.size());
  std::string mac(20, '\0');
  // The MAC covers the content of the OCTET STRING: the SEQUENCE with its own header, but without
  // the 04 header put around it below.
  hmac.CalculateDigest(reinterpret_cast<unsigned char*>(mac.data()), reinterpret_cast<const unsigned char*>(authSafe.data()),
                       authSafe.size());
  // The outer structure in order: version 3, the data ContentInfo with the joined safe, and the
  // MacData made of digest algorithm, MAC, salt and iteration count. 0800 is 2048 in hexadecimal.
  const std::string pfx = Tlv(
      0x30, Tlv(0x02, "\x03") +
                Tlv(0x30, Tlv(0x06, qem::testing::Hex("2A864886F70D010701")) + Tlv(0xA0, Tlv(0x04, authSafe))) +
                Tlv(0x30, Tlv(0x30, Tlv(0x30, Tlv(0x06, qem::testing::Hex("2B0E03021A")) + Tlv(0x05, "")) + Tlv(0x04, mac)) +
                              Tlv(0x04, "saltsalt") + Tlv(0x02, qem::testing::Hex("0800"))));
  SoftKey soft;
  int code = -1;
  ASSERT_TRUE(soft.read(toBytes(pfx), kP12Password, &code)) << code;
  const PelmoBuffer_C whole = soft.certificate().functions->getBuffer(soft.certificate().object, 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.data), whole.length),
            qem::testing::ReadPkiText(qem::testing::kRevokedSignerCertDer));
}

TEST(Pkcs12Derivation, MatchesOpensslKdf) {
  const std::string salt = qem::testing::Hex("0102030405060708");
  // In PKCS#12 the identifiers stand for the encryption key, the IV and the MAC key. The 24 bytes
  // requested exceed one SHA-1 digest of 20, so the derivation has to go on to a second block, and
  // the count of 2048 exercises the repeated hashing.
  for (int id : {1, 2, 3})
    for (int iterations : {1, 2048}) {
      P12Record record;
      // A password-based encryption identifier, where the joined file above used the plain hash
      // identifier: the derivation finds SHA-1 from both.
      record.algorithm = pelmo::OIDVector::fromDotted("1.2.840.113549.1.12.1.3");
      record.salt = toBytes(salt);
      record.iterations = iterations;
      pelmo::ByteString key;
      ASSERT_TRUE(pkcs12DeriveKey(key, pkcs12PasswordBytes("abc"), record, static_cast<unsigned char>(id), 24));
      // The kdf takes the password bytes as they are: the BMP form with its two zero bytes.
      const auto r = qem::testing::RunCommand(
          {"openssl", "kdf", "-keylen", "24", "-kdfopt", "hexpass:0061006200630000", "-kdfopt", "hexsalt:0102030405060708", "-kdfopt",
           "iter:" + std::to_string(iterations), "-kdfopt", "digest:SHA1", "-kdfopt", "id:" + std::to_string(id),
           "PKCS12KDF"});
      ASSERT_EQ(r.exitCode, 0) << r.output;
      std::string hex;
      // Builds the form that openssl prints, pairs of hexadecimal digits with colons between them.
      // Each turn writes two digits and a colon, and the last colon is removed afterwards: 24
      // bytes give 71 characters. Only that many characters of the output are compared, which
      // leaves out the line end.
      for (unsigned char ch : key.toStdString()) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X:", ch);
        hex += two;
      }
      hex.pop_back();
      EXPECT_EQ(r.output.substr(0, hex.size()), hex) << "id " << id << " iterations " << iterations;
    }
  // Two bytes for each character and two zero bytes at the end give 8. The length is passed
  // explicitly because the literal begins with a zero byte. An empty password gives no bytes at
  // all, not even the two zeros.
  EXPECT_EQ(pkcs12PasswordBytes("abc").toStdString(), std::string("\0a\0b\0c\0\0", 8));
  EXPECT_TRUE(pkcs12PasswordBytes("").empty());
  // An iteration count no writer uses: nothing derived.
  P12Record hostile;
  hostile.algorithm = pelmo::OIDVector::fromDotted("1.2.840.113549.1.12.1.3");
  hostile.iterations = 1000001;
  pelmo::ByteString none;
  EXPECT_FALSE(pkcs12DeriveKey(none, pkcs12PasswordBytes("abc"), hostile, 1, 24));
  // Unknown hash: nothing derived.
  P12Record unknown;
  unknown.algorithm = pelmo::OIDVector::fromDotted("1.2.3.4");
  pelmo::ByteString out;
  EXPECT_FALSE(pkcs12DeriveKey(out, pkcs12PasswordBytes("abc"), unknown, 1, 24));
  EXPECT_TRUE(out.empty());
}

TEST(SoftKeySign, RecoveredByOpensslAndLengthBounds) {
  SoftKey key;
  pelmo::ByteString signature;
  // The 15-byte prefix and a 20-byte digest. applySignKey does no hashing and adds no prefix, so
  // the caller supplies the complete DigestInfo.
  const std::string digestInfo =
      qem::testing::Hex("3021300906052B0E03021A05000414") + std::string(20, '\x5A');  // 35 bytes, SHA-1
  EXPECT_FALSE(key.applySignKey(pelmo::byteStringSink(signature), reinterpret_cast<const unsigned char*>(digestInfo.data()),
                                35));  // nothing read yet
  ASSERT_TRUE(key.read(toBytes(exportP12({"-in", PkiFile(qem::testing::kSignerCert)})), kP12Password));
  ASSERT_TRUE(key.applySignKey(pelmo::byteStringSink(signature), reinterpret_cast<const unsigned char*>(digestInfo.data()),
                               35));
  ASSERT_EQ(signature.size(), 256u);
  qem::testing::TempFolder folder("sign");
  // The two paths reach the script as $0 and $1, so the shell does not interpret characters in
  // them.
  mustRun({"sh", "-c", "openssl x509 -pubkey -noout -in \"$0\" > \"$1\"", PkiFile(qem::testing::kSignerCert),
           folder.File("pub.pem")});
  qem::testing::WriteWholeFile(folder.File("sig.bin"), signature.toStdString());
  // openssl takes the padding off and returns the data inside, so a wrong block layout would show
  // here as well as a wrong key.
  mustRun({"openssl", "pkeyutl", "-verifyrecover", "-pubin", "-inkey", folder.File("pub.pem"), "-in",
           folder.File("sig.bin"), "-out", folder.File("recovered.bin")});
  EXPECT_EQ(qem::testing::ReadWholeFile(folder.File("recovered.bin")), digestInfo);
  // The modulus has 256 bytes, so 256 - 11 = 245 is the longest input. It leaves 256 - 3 - 245 = 8
  // bytes of FF, the least that the padding allows; one more byte is refused.
  const std::string longest(245, '\x11'), tooLong(246, '\x11');
  pelmo::ByteString s2;
  EXPECT_TRUE(key.applySignKey(pelmo::byteStringSink(s2), reinterpret_cast<const unsigned char*>(longest.data()), 245));
  EXPECT_FALSE(key.applySignKey(pelmo::byteStringSink(s2), reinterpret_cast<const unsigned char*>(tooLong.data()), 246));
  // A sink without write entry receives nothing; the result is still true.
  EXPECT_TRUE(key.applySignKey({nullptr, nullptr}, reinterpret_cast<const unsigned char*>(digestInfo.data()), 35));
}

}  // namespace
