// The provider on the staged road with the soft token, through CryptoAPI's host in this process
// and through csptool: its containers, signatures that openssl verifies, the SSL3 hash signed as
// it stands, a Triple-DES key that openssl wrapped for the card, the public key's export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "modules/validation/qemRegCert/store_registration.h"
#include "platform/certstore/provider_interface.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "testing/command.h"
#include "p11/tests/counting_jobs.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/sanitizer_runtime.h"

namespace {

using qem::testing::ReadWholeFile;
using qem::testing::RunCommand;
using qem::testing::TempPath;
using qem::testing::WriteWholeFile;

constexpr char kProvider[] = "Quillbox CSP";
constexpr DWORD kJobGetScInfo = 0x3202;
constexpr DWORD kItemReaderName = 0x80001110;
constexpr DWORD kItemCertificate = 0x80001320;

// A tool that loads the sanitized provider gets the sanitizer runtime first.
std::vector<std::string> CspTool(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(std::getenv("QEM_STAGE_DIR")) + "/csptool");
return qem::testing::WithSanitizerRuntime(std::move(args));
}

std::string FromBase64(const std::string& text) {
  const std::string in = TempPath("b64.txt"), out = TempPath("b64.bin");
  WriteWholeFile(in, text + "\n");
  EXPECT_EQ(RunCommand({"openssl", "base64", "-d", "-A", "-in", in, "-out", out}).exitCode, 0);
  return ReadWholeFile(out);
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The road with the soft token of the stage (Erika's signature key, non-repudiation only) or,
// with kEncryptionKey, of a private installation whose soft token holds Erika's encryption key
// (key encipherment only); with kEnglish, English chosen (option 2 "eng").
template <bool kEncryptionKey, bool kEnglish = false>
class CspRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_stage = std::getenv("QEM_STAGE_DIR");
    const std::filesystem::path dir = qem::testing::TestTempDir();
    if (kEncryptionKey) {
      s_installation = std::make_unique<qem::testing::PrivateInstallation>(
          s_stage, (dir / "enc-installation").string());
      s_stage = s_installation->Folder();
      const std::string p12 = s_stage + "/Data/erika_enc.p12";
      std::filesystem::copy_file(qem::testing::PkiFile("erika_enc.p12"), p12,
                                 std::filesystem::copy_options::overwrite_existing);
      std::ofstream(s_stage + "/qem0pfx.ini")
          << "[qem0pfx.dll]\nName=" << p12 << "\nPIN=" << qem::testing::TestPin() << "\n";
    }
    // Option 0x03: a certificate choice of one certificate takes it without a window.
    s_road = new qem::testing::StagedRoad(
        s_stage, (dir / "road").string(), {{0x03, 1}}, {}, {},
        kEnglish ? std::vector<std::pair<DWORD, std::string>>{{2, "eng"}}
                 : std::vector<std::pair<DWORD, std::string>>{});
    s_kernelContainer = s_road->SoftTokenContainer();
    if (s_kernelContainer.empty()) return;
    s_road->Run(kJobGetScInfo, {{kItemReaderName, std::string("Soft-Slot")}},
                [] { s_certificate = FromBase64(s_road->Item(kItemCertificate)); });
    const std::string der = TempPath("soft.der");
    WriteWholeFile(der, s_certificate);
    s_publicKey = TempPath("soft-pub.pem");
    RunCommand({"openssl", "x509", "-inform", "DER", "-in", der, "-pubkey", "-noout", "-out",
                s_publicKey});
    const auto subject = RunCommand({"openssl", "x509", "-inform", "DER", "-in", der, "-noout",
                                     "-subject", "-nameopt", "multiline,utf8"});
    const size_t at = subject.output.find("commonName");
    if (at != std::string::npos) {
      const size_t value = subject.output.find("= ", at) + 2;
      s_commonName = subject.output.substr(value, subject.output.find('\n', value) - value);
    }
    // The provider registered as an installation registers it.
    s_shim = LoadLibraryA((s_stage + "/qemcsp.so").c_str());
    const auto registerServer =
        reinterpret_cast<HRESULT (*)()>(GetProcAddress(s_shim, "DllRegisterServer"));
    s_registered = registerServer && registerServer() == S_OK;
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    delete s_road;
    if (s_shim) (void)FreeLibrary(s_shim);
    s_installation.reset();
  }
  void SetUp() override {
    ASSERT_FALSE(s_certificate.empty()) << "the soft token never registered its key";
    ASSERT_FALSE(s_commonName.empty());
    ASSERT_TRUE(s_registered);
  }

  static std::string Container() { return "#0; " + s_commonName; }

  static bool OpensslVerifies(const char* digest, const std::string& data,
                              const std::string& signature) {
    const std::string in = TempPath("signed.bin"), sig = TempPath("signature.bin");
    WriteWholeFile(in, data);
    WriteWholeFile(sig, signature);
    const auto r =
        RunCommand({"openssl", "dgst", digest, "-verify", s_publicKey, "-signature", sig, in});
    return r.exitCode == 0 && r.output.find("Verified OK") != std::string::npos;
  }

  static inline std::unique_ptr<qem::testing::PrivateInstallation> s_installation;
  static inline std::string s_stage;
  static inline std::string s_kernelContainer;
  static inline qem::testing::StagedRoad* s_road = nullptr;
  static inline std::string s_certificate;
  static inline std::string s_publicKey;
  static inline std::string s_commonName;
  static inline HMODULE s_shim = nullptr;
  static inline bool s_registered = false;
};

using CspStaged = CspRoad<false>;
using CspEnglish = CspRoad<false, true>;
using CspDecryption = CspRoad<true>;

TEST_F(CspStaged, ListedNamesOpenTheirContainer) {
  const auto listed = RunCommand(CspTool({"list"}));
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_NE(listed.output.find(Container() + "\n"), std::string::npos) << listed.output;

  HCRYPTPROV context = 0;
  ASSERT_TRUE(CryptAcquireContextA(&context, Container().c_str(), kProvider, PROV_RSA_FULL, 0))
      << std::hex << GetLastError();
  EXPECT_TRUE(CryptReleaseContext(context, 0));
  for (const std::string& name : {std::string("#0; ").append(s_commonName).append("x"),
                                  std::string("#9; ").append(s_commonName),
                                  std::string("#0;").append(s_commonName)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CryptAcquireContextA(&context, name.c_str(), kProvider, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_KEYSET_NOT_DEF);
  }
}

// Every signing job carries the challenge the job server checks: a signature comes back only
// when it matched.
TEST_F(CspStaged, SignaturesVerifyWithOpenssl) {
  const std::string data = std::string("Angebot Los 7\n") + std::string("\0\xFF", 2) +
                           std::string(5000, 'q');
  const std::string in = TempPath("tosign.bin");
  WriteWholeFile(in, data);
  for (const auto& [algorithm, digest] : {std::pair{"sha1", "-sha1"}, std::pair{"sha256", "-sha256"}}) {
    SCOPED_TRACE(algorithm);
    const std::string out = TempPath(std::string("sig-") + algorithm);
    const auto r = RunCommand(CspTool({"sign", Container(), algorithm, in, out}));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string signature = ReadWholeFile(out);
    ASSERT_EQ(signature.size(), 256u);
    EXPECT_FALSE(OpensslVerifies(digest, data, signature)) << "CryptoAPI order is reversed";
    std::reverse(signature.begin(), signature.end());
    EXPECT_TRUE(OpensslVerifies(digest, data, signature));
  }
}

// The SSL3 hash goes to the authentication job as its 36 bytes, without a DigestInfo.
TEST_F(CspStaged, Ssl3HashIsSignedAsItStands) {
  // (The soft token reads a block that opens with 0x30 as a DigestInfo.)
  std::string hash;
  for (int i = 0; i < 36; ++i) hash += static_cast<char>(0x41 + i);
  const std::string in = TempPath("ssl3.bin"), out = TempPath("ssl3.sig");
  WriteWholeFile(in, hash);
  const auto r = RunCommand(CspTool({"sign", Container(), "ssl3", in, out}));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string signature = ReadWholeFile(out);
  std::reverse(signature.begin(), signature.end());
  const std::string sig = TempPath("ssl3-be.sig");
  WriteWholeFile(sig, signature);
  const auto verified = RunCommand({"openssl", "pkeyutl", "-verify", "-pubin", "-inkey",
                                    s_publicKey, "-in", in, "-sigfile", sig});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// A SIMPLEBLOB: BLOBHEADER, the wrapping algorithm, the cryptogram least significant byte first.
std::string SimpleBlob(const std::string& cryptogram, ALG_ID algorithm = CALG_3DES) {
  std::string blob(12, '\0');
  const BLOBHEADER header{SIMPLEBLOB, CUR_BLOB_VERSION, 0, algorithm};
  const ALG_ID wrapping = CALG_RSA_KEYX;
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, &wrapping, sizeof wrapping);
  blob.append(cryptogram.rbegin(), cryptogram.rend());
  return blob;
}

// The Triple-DES key of an openssl cryptogram, wrapped by openssl for the soft token's
// encryption key, unwraps once and deciphers the message in two calls; RC2 (openssl's legacy
// provider) the same.
TEST_F(CspDecryption, TripleDesKeyWrappedByOpensslDecryptsInTwoCalls) {
  std::string sessionKey;
  for (int i = 0; i < 24; ++i) sessionKey += static_cast<char>(0x41 + i * 7);
  const std::string keyFile = TempPath("3des.key"), wrappedFile = TempPath("3des.wrapped");
  WriteWholeFile(keyFile, sessionKey);
  ASSERT_EQ(RunCommand({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", s_publicKey, "-in",
                        keyFile, "-out", wrappedFile})
                .exitCode,
            0);
  const std::string iv = "0102030405060708";
  const std::string plain = "Angebotssumme 1.234.567,89 EUR; Los 3; " + std::string(50, 'z');
  const std::string plainFile = TempPath("3des.plain"), cipherFile = TempPath("3des.enc");
  WriteWholeFile(plainFile, plain);
  ASSERT_EQ(RunCommand({"openssl", "enc", "-des-ede3-cbc", "-K", Hex(sessionKey), "-iv", iv,
                        "-in", plainFile, "-out", cipherFile})
                .exitCode,
            0);
  const std::string blobFile = TempPath("3des.blob"), outFile = TempPath("3des.out");
  WriteWholeFile(blobFile, SimpleBlob(ReadWholeFile(wrappedFile)));
  const auto r = RunCommand(CspTool({"decrypt", Container(), blobFile, iv, cipherFile, outFile}));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadWholeFile(outFile), plain);

  // A wrapped key of the wrong length and a cut blob fail alike; nothing is written.
  WriteWholeFile(keyFile, sessionKey.substr(0, 16));
  ASSERT_EQ(RunCommand({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", s_publicKey, "-in",
                        keyFile, "-out", wrappedFile})
                .exitCode,
            0);
  const std::string badBlob = SimpleBlob(ReadWholeFile(wrappedFile));
  const struct {
    const char* name;
    std::string blob;
  } kBadBlobs[] = {{"16-byte key", badBlob}, {"cut blob", badBlob.substr(0, 12 + 200)}};
  std::vector<std::string> answers;
  for (const auto& c : kBadBlobs) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(outFile);
    WriteWholeFile(blobFile, c.blob);
    const auto bad = RunCommand(CspTool({"decrypt", Container(), blobFile, iv, cipherFile, outFile}));
    EXPECT_EQ(bad.exitCode, 2) << bad.output;
    EXPECT_FALSE(std::filesystem::exists(outFile));
    answers.push_back(bad.output);
  }
  EXPECT_EQ(answers[0], answers[1]);
}

TEST_F(CspDecryption, Rc2KeyWrappedByOpensslDecrypts) {
  const std::string sessionKey = "RC2 key, 16 byte";
  ASSERT_EQ(sessionKey.size(), 16u);
  const std::string keyFile = TempPath("rc2.key"), wrappedFile = TempPath("rc2.wrapped");
  WriteWholeFile(keyFile, sessionKey);
  ASSERT_EQ(RunCommand({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", s_publicKey, "-in",
                        keyFile, "-out", wrappedFile})
                .exitCode,
            0);
  const std::string iv = "1122334455667788";
  const std::string plain = "Angebot mit RC2 verschluesselt; " + std::string(37, 'r');
  const std::string plainFile = TempPath("rc2.plain"), cipherFile = TempPath("rc2.enc");
  WriteWholeFile(plainFile, plain);
  const auto encrypted = RunCommand({"openssl", "enc", "-rc2-cbc", "-provider", "legacy",
                                     "-provider", "default", "-K", Hex(sessionKey), "-iv", iv,
                                     "-in", plainFile, "-out", cipherFile});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.output;
  const std::string blobFile = TempPath("rc2.blob"), outFile = TempPath("rc2.out");
  WriteWholeFile(blobFile, SimpleBlob(ReadWholeFile(wrappedFile), CALG_RC2));
  for (const char* split : {"-1", "16"}) {
    SCOPED_TRACE(split);
    std::filesystem::remove(outFile);
    const auto r = RunCommand(CspTool({"decrypt", Container(), blobFile, iv, cipherFile, outFile, split}));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadWholeFile(outFile), plain);
  }
}

// The soft token's signature key does not decipher: CPDecrypt answers NTE_BAD_KEY and no
// kernel decryption job starts, for a wrapped session key as for the raw key operation.
TEST_F(CspStaged, SignatureKeyDoesNotDecrypt) {
  const std::string keyFile = TempPath("sig.key"), wrappedFile = TempPath("sig.wrapped");
  WriteWholeFile(keyFile, std::string(24, 'k'));
  ASSERT_EQ(RunCommand({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", s_publicKey, "-in",
                        keyFile, "-out", wrappedFile})
                .exitCode,
            0);
  const std::string blob = SimpleBlob(ReadWholeFile(wrappedFile));
  const qem::testing::CountingJobs jobs;
  ASSERT_TRUE(jobs.Registered());
  HCRYPTPROV context = 0;
  ASSERT_TRUE(CryptAcquireContextA(&context, Container().c_str(), kProvider, PROV_RSA_FULL, 0));
  HCRYPTKEY key = 0;
  ASSERT_TRUE(CryptImportKey(context, reinterpret_cast<const BYTE*>(blob.data()),
                             static_cast<DWORD>(blob.size()), 0, 0, &key));
  std::string data(16, 'x');
  DWORD length = static_cast<DWORD>(data.size());
  EXPECT_FALSE(CryptDecrypt(key, 0, TRUE, 0, reinterpret_cast<BYTE*>(data.data()), &length));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEY));
  EXPECT_TRUE(CryptDestroyKey(key));
  EXPECT_EQ(jobs.Count(QEMJOB_JOB_SIGGSIGNATURE), 0u);
  EXPECT_TRUE(CryptReleaseContext(context, 0));

  const std::string outFile = TempPath("sig.out"), blobFile = TempPath("sig.blob");
  WriteWholeFile(blobFile, blob);
  const auto r = RunCommand(CspTool({"decrypt", Container(), blobFile, "0102030405060708",
                                     keyFile, outFile}));
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("0x80090003"), std::string::npos) << r.output;
}

// The soft token's chain certificates come with containers of their own, but no private key:
// the listing does not offer them, and a signature with such a container is NTE_NO_KEY.
TEST_F(CspStaged, CaCertificateContainersAreNoSigningContainers) {
  std::string caContainer;
  s_road->Run(kJobGetScInfo, {{kItemReaderName, std::string("Soft-Slot")}}, [&] {
    for (DWORD n = 0; n < 16 && caContainer.empty(); ++n) {
      const std::string certificate = s_road->Item(kItemCertificate + n);
      if (!certificate.empty() && FromBase64(certificate) != s_certificate)
        caContainer = s_road->Item(0x80001310u + n);
    }
  });
  ASSERT_FALSE(caContainer.empty()) << "the soft token reports no chain certificate";
  const auto listed = RunCommand(CspTool({"list"}));
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_EQ(listed.output, Container() + "\n");
  const std::string in = TempPath("ca.bin"), out = TempPath("ca.sig");
  WriteWholeFile(in, "signed with a CA container");
  const auto r = RunCommand(CspTool({"sign", caContainer, "sha256", in, out}));
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("0x8009000D"), std::string::npos) << r.output;
}

// The algorithm list names what the provider completes: every hash it lists is signed, MD5
// is not listed; PP_CONTAINER names the kernel's container of the enumerated name.
TEST_F(CspStaged, ListedAlgorithmsAreSignedAndTheContainerNamed) {
  HCRYPTPROV context = 0;
  ASSERT_TRUE(CryptAcquireContextA(&context, Container().c_str(), kProvider, PROV_RSA_FULL, 0));
  std::vector<std::pair<ALG_ID, std::string>> listed;
  for (DWORD flags = CRYPT_FIRST;; flags = 0) {
    BYTE entry[32];
    DWORD length = sizeof entry;
    if (!CryptGetProvParam(context, PP_ENUMALGS, entry, &length, flags)) break;
    ALG_ID id = 0;
    std::memcpy(&id, entry, sizeof id);
    listed.emplace_back(id, reinterpret_cast<char*>(entry + 12));
  }
  const auto has = [&](ALG_ID id) {
    return std::any_of(listed.begin(), listed.end(), [&](const auto& e) { return e.first == id; });
  };
  EXPECT_TRUE(has(CALG_SHA_256));
  EXPECT_TRUE(has(CALG_RC2));
  EXPECT_FALSE(has(CALG_MD5));
  const std::string data = "listed hash";
  for (const auto& [id, name] : listed) {
    if ((id & (7u << 13)) != (4u << 13) || id == CALG_SSL3_SHAMD5) continue;  // hashes only
    SCOPED_TRACE(name);
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(context, id, 0, 0, &hash));
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(data.size()), 0));
    std::string signature(256, '\0');
    DWORD length = static_cast<DWORD>(signature.size());
    EXPECT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0,
                               reinterpret_cast<BYTE*>(signature.data()), &length))
        << std::hex << GetLastError();
    EXPECT_TRUE(CryptDestroyHash(hash));
  }
  char name[512] = {};
  DWORD length = sizeof name;
  ASSERT_TRUE(CryptGetProvParam(context, PP_CONTAINER, reinterpret_cast<BYTE*>(name), &length, 0))
      << std::hex << GetLastError();
  EXPECT_EQ(std::string(name), s_kernelContainer);
  EXPECT_EQ(length, s_kernelContainer.size() + 1);
  EXPECT_TRUE(CryptReleaseContext(context, 0));
}

TEST_F(CspStaged, PublicKeyExportMatchesTheCertificate) {
  const std::string blobFile = TempPath("export.blob"), certFile = TempPath("export.der");
  const auto r = RunCommand(CspTool({"export", Container(), blobFile, certFile}));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadWholeFile(certFile), s_certificate);
  const std::string blob = ReadWholeFile(blobFile);
  ASSERT_EQ(blob.size(), 20u + 256u);
  const auto modulusText = RunCommand({"openssl", "rsa", "-pubin", "-in", s_publicKey, "-noout",
                                       "-modulus"})
                               .output;
  std::string modulus = blob.substr(20);
  std::reverse(modulus.begin(), modulus.end());
  std::string upper = Hex(modulus);
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_NE(modulusText.find("Modulus=" + upper), std::string::npos) << modulusText;
}

// The card's certificate registered in "My" with its key link: an application opens the
// linked container by its name, the signature's size comes from the store's certificate, and
// the signature verifies.
TEST_F(CspStaged, SignsWithTheContainerTheStoreLinks) {
  CqemRegCertEntry entry;
  entry.der = s_certificate;
  entry.container = s_kernelContainer;
  entry.usageFlags = 2;
  entry.keyKind = 2;
  std::vector<CqemRegCertEntry> card{entry};
  CqemRegisterCardCertificates(card, "Soft-Token");
  ASSERT_EQ(card[0].registrationFlags & CqemRegCertEntry::kWrittenToMy, CqemRegCertEntry::kWrittenToMy);
  HCRYPTPROV context = 0;
  ASSERT_TRUE(CryptAcquireContextA(&context, s_kernelContainer.c_str(), kProvider, PROV_RSA_FULL, 0));
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(context, CALG_SHA_256, 0, 0, &hash));
  const std::string data = "linked container";
  ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()), 0));
  DWORD length = 0;
  ASSERT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, nullptr, &length));
  EXPECT_EQ(length, 256u);
  std::string signature(length, '\0');
  ASSERT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, reinterpret_cast<BYTE*>(signature.data()),
                             &length))
      << std::hex << GetLastError();
  EXPECT_TRUE(CryptDestroyHash(hash));
  EXPECT_TRUE(CryptReleaseContext(context, 0));
  std::reverse(signature.begin(), signature.end());
  EXPECT_TRUE(OpensslVerifies("-sha256", data, signature));
  EXPECT_EQ(CqemRemoveCardCertificates(card), 0x21000001u);
}

// A new keyset (or the name "NKS") asks the kernel's certificate choice for its container: the
// soft token's only certificate, whose reader becomes the context's reader container.
TEST_F(CspStaged, NewKeysetTakesTheKernelsChoice) {
  HCRYPTPROV context = 0;
  ASSERT_TRUE(CryptAcquireContextA(&context, "NKS", kProvider, PROV_RSA_FULL, CRYPT_NEWKEYSET));
  char name[512] = {};
  DWORD length = sizeof name;
  ASSERT_TRUE(CryptGetProvParam(context, PP_UNIQUE_CONTAINER, reinterpret_cast<BYTE*>(name),
                                &length, 0))
      << std::hex << GetLastError();
  EXPECT_EQ(std::string(name), s_kernelContainer);
  EXPECT_EQ(length, s_kernelContainer.size() + 1);
  length = 2;
  EXPECT_FALSE(CryptGetProvParam(context, PP_UNIQUE_CONTAINER, reinterpret_cast<BYTE*>(name),
                                 &length, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(length, s_kernelContainer.size() + 1);
  EXPECT_TRUE(CryptReleaseContext(context, 0));
}

// KP_CERTIFICATE hands a certificate over for the context's container: the kernel's own
// certificate of that container is accepted, another one and a header of another form are not.
TEST_F(CspStaged, CertificateHandOverIsCheckedAgainstTheKernel) {
  HCRYPTPROV context = 0;
  ASSERT_TRUE(CryptAcquireContextA(&context, s_kernelContainer.c_str(), kProvider, PROV_RSA_FULL, 0));
  HCRYPTKEY key = 0;
  ASSERT_TRUE(CryptGetUserKey(context, AT_SIGNATURE, &key));
  EXPECT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, reinterpret_cast<const BYTE*>(s_certificate.data()), 0))
      << std::hex << GetLastError();
  const auto other = qem::testing::ReadWholeFile(std::string(std::getenv("QEM_TEST_PKI")) + "/card.der");
  ASSERT_NE(other, s_certificate);
  EXPECT_FALSE(CryptSetKeyParam(key, KP_CERTIFICATE, reinterpret_cast<const BYTE*>(other.data()), 0));
  EXPECT_EQ(GetLastError(), NTE_FAIL);
  const BYTE shortForm[] = {0x30, 0x03, 0x02, 0x01, 0x00};
  EXPECT_FALSE(CryptSetKeyParam(key, KP_CERTIFICATE, shortForm, 0));
  EXPECT_EQ(GetLastError(), NTE_FAIL);
  EXPECT_TRUE(CryptDestroyKey(key));
  EXPECT_TRUE(CryptReleaseContext(context, 0));
}

// A container of a card that is not in a reader: the provider asks for the card, the answer is
// Cancel, and the call fails with NTE_NO_KEY; no signature is written.
TEST_F(CspStaged, MissingCardIsAskedForAndCancelled) {
  const std::string in = TempPath("missing.bin"), out = TempPath("missing.sig");
  WriteWholeFile(in, "no card");
  std::filesystem::remove(out);
  const auto r = RunCommand(CspTool({"sign", "Reader;99999999;SIG", "sha256", in, out}));
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("0x8009000D"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Bitte stecken Sie die Karte mit der Nummer 99999999 in einen Kartenleser!"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// With English chosen the provider asks for the card in the English module's words.
TEST_F(CspEnglish, MissingCardIsAskedForInEnglish) {
  const std::string in = TempPath("missing-en.bin"), out = TempPath("missing-en.sig");
  WriteWholeFile(in, "no card");
  const auto r = RunCommand(CspTool({"sign", "Reader;99999999;SIG", "sha256", in, out}));
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("Please insert the card with the number 99999999 into a card reader!"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Bitte stecken"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
