// The staged pelmocard2 on the staged road: PKAVR_digestData reaches the kernel's data digest
// (job 0x1101) through connector, job server and kernel host, and agrees with openssl dgst.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <string>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "tender/libs/card/pkavr.h"
#include "tender/libs/card/pkavr_signer.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::RunCommand;

// The bytes of a base64 text, through openssl.
std::string Unbase64(const std::string& text) {
  // openssl reads and writes files, so text and result both pass through temporary ones. -A makes
  // it take the text as a single line of any length. The check does not stop the test: a failed
  // decode is reported here and then shows again in the caller's size check.
  const std::string in = qem::testing::TempPath("b64.txt");
  const std::string out = qem::testing::TempPath("b64.bin");
  qem::testing::WriteWholeFile(in, text + "\n");
  EXPECT_EQ(RunCommand({"openssl", "base64", "-d", "-A", "-in", in, "-out", out}).exitCode, 0);
  return qem::testing::ReadWholeFile(out);
}

// PKAVR_digestData hands back base64 of a DigestInfo, a short header followed by the bare digest.
// The test decodes it, skips the header and compares the rest with what openssl computes over the
// same file. The header is checked by its length only, not by its bytes.
TEST(PkavrStaged, DigestDataEqualsOpensslDgst) {
  // QEM_STAGE_DIR must be set, since a std::string cannot be built from a null pointer.
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  // The road has to stand before the first call into the library, because that call travels
  // through it to the kernel.
  qem::testing::StagedRoad road(stage, (qem::testing::TestTempDir() / "road").string());
  void* library = dlopen((stage + "/pelmocard2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // The header's declaration supplies only the type here; the address comes from the loaded
  // library. The lookup by plain name works because the symbol is exported unmangled, unlike the
  // two functions looked up in the next test.
  const auto digestData =
      reinterpret_cast<decltype(PKAVR_digestData)*>(dlsym(library, "PKAVR_digestData"));
  ASSERT_NE(digestData, nullptr);

  const std::string data = qem::testing::TempPath("data.bin");
  static const char kBytes[] = "Angebot \xC4nderung, Los 3\n\x00\xFF";  // a zero and high bytes
  // The explicit length keeps the embedded zero, at which a plain C string would end, and the -1
  // drops the literal's own terminator: 26 bytes reach the file.
  qem::testing::WriteWholeFile(data, std::string(kBytes, sizeof kBytes - 1));
  const auto encoded = RunCommand({"openssl", "base64", "-A", "-in", data});
  ASSERT_EQ(encoded.exitCode, 0);
  const struct {
    const char* name;
    const char* openssl;
    // With SHA256 the decoded text is 19 + 32 = 51 bytes, with SHA512 19 + 64 = 83 and with SHA1
    // 15 + 20 = 35.
    size_t headerLength;  // the DigestInfo's bytes before the digest
  } cases[] = {{"SHA256", "-sha256", 19}, {"SHA512", "-sha512", 19}, {"SHA1", "-sha1", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char* digest = nullptr;
    ASSERT_EQ(digestData(&digest, encoded.output.c_str(), c.name), 0x21000001);
    ASSERT_NE(digest, nullptr);
    const std::string info = Unbase64(digest);
    // The caller owns the returned text and frees it with delete[]. That may happen here because
    // info already holds the decoded copy.
    delete[] digest;
    const std::string out = qem::testing::TempPath("dgst.bin");
    ASSERT_EQ(RunCommand({"openssl", "dgst", c.openssl, "-binary", "-out", out, data}).exitCode, 0);
    const std::string expected = qem::testing::ReadWholeFile(out);
    // This must stop the case on a mismatch: substr throws when its start lies beyond the end, as
    // it would for a result shorter than the header.
    ASSERT_EQ(info.size(), c.headerLength + expected.size());
    EXPECT_EQ(info.substr(c.headerLength), expected);
  }
  dlclose(library);
  EXPECT_TRUE(road.Shutdown()) << "the road's servers did not end by themselves";
}

// The signing application's window-0 encryption: no certificate choice, the recipients' PEM
// bodies without their markers; every recipient opens the envelope with openssl. The kernel's
// recipient dialog offers what the encryption-certificate component lists, so the run uses a
// private installation that holds one (a fixture listing the recipients' certificates); the
// job's certificates are then preselected and the dialog closes at once.
TEST(PkavrStaged, WindowZeroEnvelopeOpensForEveryRecipient) {
#ifndef QEM_ENCR_CERTS_COMPONENT
  GTEST_SKIP() << "no encryption-certificate component fixture in this build";
#else
  const qem::testing::PrivateInstallation installation(std::getenv("QEM_STAGE_DIR"),
                                                       (qem::testing::TestTempDir() / "installation").string());
  // From here on the stage is the private folder, so the extra component and the library loaded
  // below do not touch the shared stage.
  const std::string stage = installation.Folder();
  // copy_file without options throws if the target exists, so the private installation must not
  // bring a component of this name itself.
  std::filesystem::copy_file(QEM_ENCR_CERTS_COMPONENT, stage + "/qemEncrCerts.so");
  // Two encryption certificates and a signature-only one, which never becomes a recipient.
  const std::pair<std::string_view, std::string_view> recipients[] = {
      {qem::testing::kEncryptionCert, qem::testing::kEncryptionKey},
      {qem::testing::kTenderExtCert, "tender_ext.key"}};
  // Kept apart from the recipients so that the decryption loop passes over it, while the
  // component's list and the texts handed to the call both include it.
  const std::pair<std::string_view, std::string_view> signer{qem::testing::kCardCert, qem::testing::kCardKey};
  std::string listed;
  for (const auto& [cert, key] : {recipients[0], recipients[1], signer}) {
    std::string der(cert);
    // The last four characters are taken to be the extension, so x.pem becomes x.der. The names
    // must be at least that long and have a three-letter extension.
    der.replace(der.size() - 4, 4, ".der");
    listed += (listed.empty() ? "" : ";") + qem::testing::PkiFile(der);
  }
  // The list holds the three paths joined by semicolons, with none at the front. It is set before
  // the road is built, so that processes started from then on inherit it.
  setenv("QEM_ENCR_CERTS", listed.c_str(), 1);
  qem::testing::StagedRoad road(stage, (qem::testing::TestTempDir() / "envelope-road").string());
  const std::string library = stage + "/pelmocard2.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto symbols = RunCommand({"nm", "-D", "--defined-only", library});
  // Functions in a C++ namespace are exported under mangled names that also encode their
  // parameters. Searching the nm listing for the known beginning spares the test from spelling out
  // the rest: the name runs from after the blank to the end of its line. The first match wins, so
  // an overload with the same beginning would make the choice depend on the listing's order.
  auto mangled = [&](const std::string& prefix) -> void* {
    const std::size_t at = symbols.output.find(" " + prefix);
    if (at == std::string::npos) return nullptr;
    return dlsym(handle, symbols.output.substr(at + 1, symbols.output.find('\n', at) - at - 1).c_str());
  };
  // The 17 in the prefix is the length of PKAVR_encryptFile, as mangling requires; renaming the
  // function means changing both.
  const auto encrypt = reinterpret_cast<decltype(&pelmo::card::PKAVR_encryptFile)>(
      mangled("_ZN5pelmo4card17PKAVR_encryptFile"));
  const auto strip = reinterpret_cast<decltype(&pelmo::card::stripPemMarkers)>(mangled("_ZN5pelmo4card15stripPemMarkers"));
  ASSERT_NE(encrypt, nullptr);
  ASSERT_NE(strip, nullptr);

  std::set<std::string> texts;
  for (const auto& [cert, key] : {recipients[0], recipients[1], signer})
    texts.insert(strip(qem::testing::ReadWholeFile(qem::testing::PkiFile(cert))));
  const std::string plain = qem::testing::TempPath("bid.zip");
  const std::string envelope = qem::testing::TempPath("bid.zip.p7m");
  qem::testing::WriteWholeFile(plain, std::string("PK\x03\x04 Angebot Los 3 ") + std::string(5000, 'x'));
  int32_t count = -1;
  // The texts come as a set, so a certificate given twice would count once.
  ASSERT_EQ(encrypt(0, plain.c_str(), envelope.c_str(), texts, &count), 0x21000001);
  // The count takes in all three texts given, the signature-only one too, although that one gets
  // no key to the envelope. The decryptions below tell the two apart.
  EXPECT_EQ(count, 3);
  for (const auto& [cert, key] : recipients) {
    SCOPED_TRACE(std::string(cert));
    const std::string opened = qem::testing::TempPath("opened.bin");
    const auto decrypted = RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", envelope, "-recip",
                                       qem::testing::PkiFile(cert), "-inkey", qem::testing::PkiFile(key), "-out", opened});
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.output;
    EXPECT_EQ(qem::testing::ReadWholeFile(opened), qem::testing::ReadWholeFile(plain));
  }
  // The signer's own key must fail to open the envelope, which shows that its certificate was left
  // out and not merely ignored in the count.
  EXPECT_NE(RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", envelope, "-recip",
                        qem::testing::PkiFile(signer.first), "-inkey", qem::testing::PkiFile(signer.second), "-out",
                        qem::testing::TempPath("signer.bin")})
                .exitCode,
            0);
  dlclose(handle);
  EXPECT_TRUE(road.Shutdown()) << "the road's servers did not end by themselves";
  unsetenv("QEM_ENCR_CERTS");
#endif
}

}  // namespace
