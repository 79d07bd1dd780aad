// CqemSigner's signing half with a test card over testing/pki keys (RSA PKCS#1 v1.5 and PSS,
// ECDSA in DER and plain form), checked by openssl cms as the peer.
#include "kernel/testing/sign_with_job_format.h"
#include "kernel/testing/signer_test_card.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cms/signer_info.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/workflow_job.h"
#include "platform/contract/signing_ids.h"
#include "platform/ui/message.h"
#include "platform/ui/tests/peer_process.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace signer_test;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
namespace fs = std::filesystem;

class SignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = qem::testing::TestTempDir().string() + "/signer";
    fs::create_directories(m_folder);
    m_data = m_folder + "/Angebot Los 3.txt";
    std::ofstream(m_data, std::ios::binary) << "Angebot fuer Los 3, Summe 1.234,56 EUR\r\n";
    m_log = m_folder + "/kernel.log";
    fs::remove(m_log);
    CqemKernelLog().SetFileName(m_log.c_str());
  }
  void TearDown() override { CqemKernelLog().SetFileName(nullptr); }

  // A signer on the test card with the container, anchors and options of the case.
  std::unique_ptr<CqemSigner> NewSigner(TestCard& card, Options& options) {
    auto signer = std::make_unique<CqemSigner>(m_kernel);
    signer->m_pCard = &card;
    signer->m_readOption = options.Reader();
    signer->m_pTrustAnchors = &Anchors();
    signer->m_pJob = &m_job;
    signer->SetContainer("Reader 0;TestCard;0123");
    return signer;
  }

  std::string Save(CqemSigner& signer, const char* name, bool detached) {
    CqemString der;
    EXPECT_EQ(signer.EncodeSignedData(der, detached ? 0x80000000u : 0), 1u);
    const std::string path = m_folder + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der.GetData()), der.GetLength());
    return path;
  }

  // openssl cms -verify -binary with the root as CA file; the output's first line on failure.
  void ExpectVerifies(const std::string& signature, bool detached, const std::string& root) {
    std::vector<std::string> args = {"openssl", "cms", "-verify", "-binary", "-inform", "DER",
                                     "-in", signature, "-CAfile", PkiFile(root), "-out",
                                     m_folder + "/verified.out", "-purpose", "any"};
    if (detached) args.insert(args.end(), {"-content", m_data});
    const auto result = RunCommand(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(qem::testing::ReadWholeFile(m_folder + "/verified.out"),
              qem::testing::ReadWholeFile(m_data));
  }

  std::string Print(const std::string& signature) {
    return RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signature}).output;
  }

  std::string Log() const { return qem::testing::ReadFileOrEmpty(m_log); }

  CqemSEM m_kernel;
  CqemWrapIqemJob m_job;
  std::string m_folder, m_data, m_log;
};

TEST_F(SignerTest, AttachedAndDetachedSignaturesVerifyWithTheirAttributesInDerOrder) {
  TestCard card(Key::Erika());
  Options options;
  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "attached");
    auto signer = NewSigner(card, options);
    ASSERT_EQ(signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
    ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK) << Log();
    std::string path;
    if (detached) {
      // The document's own save: the detached signature beside the data.
      const CqemString target = (m_data + ".p7s").c_str();
      ASSERT_EQ(signer->Save(m_data.c_str(), &target, 0), QEM_S_OK);
      path = m_data + ".p7s";
    } else {
      path = Save(*signer, "attached.p7m", false);
    }
    ExpectVerifies(path, detached, qem::testing::kRootRsaCert.data());
    const std::string printed = Print(path);
    // The attributes in DER SET OF order, that is by their whole encodings: the short ones
    // first (contentType 0x18, signingTime 0x1C, messageDigest 0x2F bytes), then the product and
    // the two signingCertificate forms, all three longer than 0x7F bytes.
    const char* kOrder[] = {"contentType", "signingTime", "messageDigest", "1.3.6.1.4.1.32473.1",
                            "id-smime-aa-signingCertificate ", "id-smime-aa-signingCertificateV2"};
    std::size_t at = 0;
    for (const char* name : kOrder) {
      const std::size_t found = printed.find(name, at);
      EXPECT_NE(found, std::string::npos) << name << " after " << at << "\n" << printed;
      if (found != std::string::npos) at = found;
    }
    EXPECT_NE(printed.find("Varentek Quillbox"), std::string::npos);
    EXPECT_NE(printed.find("2.8.0.1"), std::string::npos);
    // Both ESS forms carry the certificate's hashes.
    for (const char* digest : {"sha256", "sha1"}) {
      const auto hash = RunCommand({"openssl", "dgst", std::string("-") + digest, "-r", "-binary",
                                    PkiFile(qem::testing::kSignerCertDer)});
      std::string hex;
      for (const unsigned char ch : hash.output) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", ch);
        hex += pair;
      }
      std::string dump;
      for (const char ch : printed) if (std::isxdigit(static_cast<unsigned char>(ch))) dump += static_cast<char>(std::tolower(ch));
      EXPECT_NE(dump.find(hex), std::string::npos) << digest;
    }
    EXPECT_NE(Log().find("DefaultSignatureAlg: PKCS#1v1.5"), std::string::npos) << Log();
  }
}

TEST_F(SignerTest, ASecondSignerAndASignedFileGainSignersWithTheDigestListedOnce) {
  TestCard card(Key::Erika());
  Options options;
  auto signer = NewSigner(card, options);
  ASSERT_EQ(signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
  ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK);
  ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK);
  EXPECT_EQ(signer->m_signedData.m_signerInfos.GetCount(), 2u);
  const std::string twice = Save(*signer, "twice.p7m", false);
  ExpectVerifies(twice, false, qem::testing::kRootRsaCert.data());
  const std::string printed = Print(twice);
  std::size_t sha256 = 0;
  const std::string digestAlgorithms = printed.substr(0, printed.find("encapContentInfo"));
  for (std::size_t at = 0; (at = digestAlgorithms.find("sha256", at)) != std::string::npos; ++at) ++sha256;
  EXPECT_EQ(sha256, 1u) << digestAlgorithms;

  // A kind-114 file (an attached signature made by openssl) gains a signer.
  const std::string foreign = m_folder + "/foreign.p7m";
  ASSERT_EQ(RunCommand({"openssl", "cms", "-sign", "-binary", "-nodetach", "-md", "sha256", "-outform", "DER",
                        "-in", m_data, "-out", foreign, "-signer", PkiFile("erika.pem"), "-inkey",
                        PkiFile("erika.key")})
                .exitCode,
            0);
  auto adding = NewSigner(card, options);
  ASSERT_EQ(adding->Prepare(foreign.c_str(), kQemFileKindSigned, nullptr), QEM_S_OK);
  ASSERT_EQ(qem::testing::SignWithJobFormat(*adding), QEM_S_OK);
  EXPECT_EQ(adding->m_signedData.m_signerInfos.GetCount(), 2u);
  ExpectVerifies(Save(*adding, "added.p7m", false), false, qem::testing::kRootRsaCert.data());

  // Kind 0: the document component tells the kind.
  ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().Document().Load(
      (fs::path(QEM_KERNEL_PATH).parent_path() / "qemDMi.so").c_str())));
  auto identified = NewSigner(card, options);
  EXPECT_EQ(identified->Prepare(foreign.c_str(), 0, nullptr), QEM_S_OK);
  CqemKernelFixedModules().Document().Unload();
  EXPECT_EQ(identified->m_lFileKind & 0xFFFF, static_cast<LONG>(kQemFileKindSigned));
  ASSERT_EQ(qem::testing::SignWithJobFormat(*identified), QEM_S_OK);
  EXPECT_EQ(identified->m_signedData.m_signerInfos.GetCount(), 2u);
}

// A detached signature taken with its data gains a signer only over the data its signers
// signed: over other data the card is never asked and the SignedData keeps its one signer.
TEST_F(SignerTest, ADetachedSignatureGainsASignerOnlyOverItsOwnData) {
  TestCard card(Key::Erika());
  Options options;
  const std::string data = qem::testing::ReadWholeFile(m_data);
  auto first = NewSigner(card, options);
  ASSERT_EQ(first->SetData(CqemString(data.c_str())), 1u);
  ASSERT_EQ(qem::testing::SignWithJobFormat(*first), QEM_S_OK) << Log();
  CqemString detached;
  ASSERT_EQ(first->EncodeSignedData(detached, 0x80000000u), 1u);
  struct Case {
    const char* name;
    std::string data;
    DWORD result;
    DWORD signers;
  };
  const Case cases[] = {{"the same data", data, QEM_S_OK, 2},
                        {"changed data", data + "Nachtrag", kQemStatusOtherContent, 1},
                        {"empty data", std::string(), kQemStatusOtherContent, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto adding = NewSigner(card, options);
    CqemString bytes;
    ASSERT_EQ(bytes.SetBytes(c.data.data(), static_cast<DWORD>(c.data.size())), 1u);
    ASSERT_TRUE(CqemSucceeded(adding->LoadFromMemoryWithData(detached.GetData(), detached.GetLength(), bytes)));
    const int asked = card.m_signed;
    EXPECT_EQ(qem::testing::SignWithJobFormat(*adding), c.result) << Log();
    EXPECT_EQ(adding->m_signedData.m_signerInfos.GetCount(), c.signers);
    EXPECT_EQ(card.m_signed - asked, CqemSucceeded(c.result) ? 1 : 0) << "the card is asked only to sign";
    if (CqemSucceeded(c.result)) ExpectVerifies(Save(*adding, "both.p7s", true), true, qem::testing::kRootRsaCert.data());
  }
  EXPECT_NE(Log().find("the signature file belongs to other content (signer 1)"), std::string::npos) << Log();
}

TEST_F(SignerTest, TheDigestFollowsTheOptionsAndTheKeyDefault) {
  struct Case {
    const char* name;
    std::vector<std::pair<DWORD, DWORD>> options;
    DWORD keyDefault;
    const char* digest;     // as openssl prints the SignerInfo's digestAlgorithm
    const char* signature;  // and its signatureAlgorithm
  };
  const Case kCases[] = {
      {"nothing set", {}, 0, "sha256", "sha256WithRSAEncryption"},
      {"key default SHA-512", {}, 1218u, "sha512", "sha512WithRSAEncryption"},
      {"option 0x57 clear: the key decides", {{0x57, 0}, {0x50, 1217}}, 1218u, "sha512", "sha512WithRSAEncryption"},
      {"option 0x50 = SHA-384", {{0x57, 1}, {0x50, 1217}}, 1218u, "sha384", "sha384WithRSAEncryption"},
      {"option 0x50 = MD5", {{0x57, 1}, {0x50, 1215}}, 0, "sha256", "sha256WithRSAEncryption"},
      {"option 0x50 unreadable", {{0x57, 1}}, 1218u, "sha256", "sha256WithRSAEncryption"},
      {"option 0x50 = SHA-1", {{0x57, 1}, {0x50, 1212}}, 0, "sha1", "sha1WithRSAEncryption"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Key key = Key::Erika();
    key.defaultDigest = c.keyDefault;
    TestCard card(key);
    Options options;
    for (const auto& [id, value] : c.options) options.values[id] = value;
    auto signer = NewSigner(card, options);
    ASSERT_EQ(signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
    ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK);
    const std::string path = Save(*signer, "digest.p7m", false);
    ExpectVerifies(path, false, qem::testing::kRootRsaCert.data());
    const std::string printed = Print(path);
    const std::size_t signerAt = printed.find("signerInfos:");
    ASSERT_NE(signerAt, std::string::npos);
    const std::string signerPart = printed.substr(signerAt);
    const std::size_t digestAt = signerPart.find("digestAlgorithm:");
    EXPECT_EQ(signerPart.find(std::string("algorithm: ") + c.digest + " (", digestAt), signerPart.find("algorithm: ", digestAt))
        << signerPart.substr(0, 900);
    EXPECT_NE(signerPart.find(std::string("algorithm: ") + c.signature), std::string::npos);
  }
}

TEST_F(SignerTest, PssAndEcKeysGetTheirAlgorithmIdentifiers) {
  struct Case {
    const char* name;
    Key key;
    const char* root;
    std::vector<const char*> printed;
  };
  Key pss = Key::Erika();
  pss.scheme = "PKCS#1-PSS";
  Key ecDer = Key::Eva();
  Key ecPlain = Key::Eva();
  ecPlain.plainEcdsa = true;
  const Case kCases[] = {
      {"PSS", pss, qem::testing::kRootRsaCert.data(),
       {"algorithm: rsassaPss", ":sha256", ":mgf1", "cont [ 2 ]", "INTEGER           :20"}},
      {"EC, DER signature", ecDer, qem::testing::kRootEcCert.data(),
       {"algorithm: ecdsa-with-SHA256", "prime256v1"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestCard card(c.key);
    Options options;
    auto signer = NewSigner(card, options);
    ASSERT_EQ(signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
    ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK) << Log();
    const std::string path = Save(*signer, "scheme.p7m", false);
    ExpectVerifies(path, false, c.root);
    const std::string printed = Print(path);
    const std::string algorithm = printed.substr(printed.rfind("signatureAlgorithm:"));
    for (const char* text : c.printed)
      EXPECT_NE(algorithm.find(text), std::string::npos) << text << "\n" << algorithm.substr(0, 900);
    EXPECT_EQ(algorithm.find("cont [ 3 ]"), std::string::npos) << "the trailer field is never written";
  }
  // Plain r||s keeps the BSI OID, with the key's curve behind it (openssl knows neither the OID
  // nor the form).
  TestCard card(ecPlain);
  Options options;
  auto signer = NewSigner(card, options);
  ASSERT_EQ(signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
  ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK) << Log();
  const CqemSignerInfo* info = signer->m_signedData.m_signerInfos.GetSigner(0);
  const BYTE kPlainSha256[] = {0x30, 0x16, 0x06, 0x0A, 0x04, 0x00, 0x7F, 0x00, 0x07, 0x01, 0x01, 0x04,
                               0x01, 0x03, 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_signatureAlgorithmDer.IsEqualBytes(kPlainSha256, sizeof kPlainSha256), QEM_S_OK);
  EXPECT_EQ(info->m_signature.GetLength(), 64u);
}

// Format 2: only the direct issuer is embedded; a PKCS#1 v1.5 signature is labelled
// rsaEncryption, a PSS one keeps RSASSA-PSS (no verifier takes rsaEncryption for PSS).
TEST_F(SignerTest, TheCompatibilityFormLabelsOnlyPkcs1SignaturesRsaEncryption) {
  struct Case { const char* scheme; const char* label; DWORD certificates; };
  const Case kCases[] = {{"PKCS#1v1.5", "algorithm: rsaEncryption", 2}, {"PKCS#1-PSS", "algorithm: rsassaPss", 2},
                         {nullptr, "algorithm: sha256WithRSAEncryption", 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    Key key = Key::Erika();
    if (c.scheme) key.scheme = c.scheme;
    TestCard card(key);
    Options options;
    CqemWrapIqemJob job;
    SetNumber(job, QEMJOB_NP_SIGNATUREFORMAT, c.scheme ? 2 : 0);
    auto signer = NewSigner(card, options);
    signer->m_pJob = &job;
    ASSERT_EQ(signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
    ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK) << Log();
    EXPECT_EQ(signer->m_signedData.m_certificates.GetCount(), c.certificates);
    const std::string path = Save(*signer, "compatible.p7m", false);
    const std::string printed = Print(path);
    EXPECT_NE(printed.substr(printed.rfind("signatureAlgorithm:")).find(c.label), std::string::npos);
    if (!c.scheme || std::string(c.scheme) == "PKCS#1-PSS") ExpectVerifies(path, false, qem::testing::kRootRsaCert.data());
  }
}

TEST_F(SignerTest, JobAttributesAreWholeAttributesOfTypesTheEngineDoesNotWrite) {
  struct Case { const char* name; const char* hex; DWORD result; };
  const Case kCases[] = {
      // SEQUENCE { 1.2.840.113549.1.9.16.2.1 (receiptRequest as a stand-in type), SET { NULL } }
      {"a foreign type", "3011060b2a864886f70d0109100201 31020500", 0},
      {"two whole attributes", "3011060b2a864886f70d0109100201 31020500 300a0603550403 31030c0141", 0},
      {"a signingTime of its own", "300f06092a864886f70d010905 31020500", QEM_E_INVALID_PARAMETER},
      {"a contentType of its own", "300f06092a864886f70d010903 31020500", QEM_E_INVALID_PARAMETER},
      {"signingCertificateV2", "3011060b2a864886f70d010910022f 31020500", QEM_E_INVALID_PARAMETER},
      {"not an attribute", "0500", QEM_E_INVALID_PARAMETER},
      {"cut short", "3011060b2a864886f70d0109100201", QEM_E_INVALID_PARAMETER},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestCard card(Key::Erika());
    Options options;
    CqemWrapIqemJob job;
    SetBase64(job, QEMJOB_NP_ATTR_AUTH, FromHex(c.hex));
    auto signer = NewSigner(card, options);
    signer->m_pJob = &job;
    ASSERT_EQ(signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
    const DWORD result = qem::testing::SignWithJobFormat(*signer);
    if (c.result == 0) {
      ASSERT_EQ(result, QEM_S_OK);
      ExpectVerifies(Save(*signer, "attributes.p7m", false), false, qem::testing::kRootRsaCert.data());
    } else {
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(card.m_signed, 0) << "nothing reaches the card";
      EXPECT_EQ(signer->m_signedData.m_signerInfos.GetCount(), 0u);
    }
  }
}

TEST_F(SignerTest, ShownDataThatIsNotTheFileStopsTheKernelWithTheAlert) {
  PeerProcess listener({"serve", "qemAlertListener"});
  ASSERT_TRUE(listener.WaitReady());
  char alert[32];
  std::snprintf(alert, sizeof alert, "msg %x 0 0", RegisterWindowMessageA(kQemAlertMessageName));
  struct Case { const char* name; std::string digestInfo; DWORD result; const char* logged; };
  const std::string sha256Prefix = FromHex("3031300d060960864801650304020105000420");
  const Case kCases[] = {
      {"SHA-1 form", FromHex("3021300906052b0e03021a05000414") + std::string(20, 'x'), QEM_E_INVALID_PARAMETER,
       "checkAlgCat failed for 000004BC"},
      {"SHA-256 of the file", sha256Prefix + Sha256OfFile(m_data), QEM_S_OK, nullptr},
      {"SHA-256 of other bytes", sha256Prefix + std::string(32, 'y'), kQemStatusDocumentChanged, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestCard card(Key::Erika());
    Options options;
    CqemWrapIqemJob job;
    SetBase64(job, QEMJOB_NP_DATADIGEST, c.digestInfo);
    SetText(job, QEMJOB_NP_INPUTFILENAME, m_data);
    auto signer = NewSigner(card, options);
    signer->m_pJob = &job;
    ASSERT_EQ(signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
    EXPECT_EQ(qem::testing::SignWithJobFormat(*signer), c.result);
    if (c.logged) {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
    EXPECT_EQ(card.m_signed, c.result == QEM_S_OK ? 1 : 0);
  }
  EXPECT_TRUE(m_kernel.IsStopping());
  EXPECT_TRUE(listener.Expect(alert)) << alert;
  CqemFileJob next(6, m_kernel);
  EXPECT_EQ(next.Run(&m_job), QEM_E_FAILURE) << "the next job";
}

TEST_F(SignerTest, ACardAnswerThatDoesNotVerifyStopsTheKernel) {
  PeerProcess listener({"serve", "qemAlertListener"});
  ASSERT_TRUE(listener.WaitReady());
  Key key = Key::Erika();
  key.tamper = true;
  TestCard card(key);
  Options options;
  auto signer = NewSigner(card, options);
  ASSERT_EQ(signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
  EXPECT_EQ(qem::testing::SignWithJobFormat(*signer), kQemStatusSelfCheckFailed);
  EXPECT_EQ(signer->m_signedData.m_signerInfos.GetCount(), 0u);
  EXPECT_EQ(signer->m_signedData.m_certificates.GetCount(), 0u);
  EXPECT_TRUE(m_kernel.IsStopping());
  char alert[32];
  std::snprintf(alert, sizeof alert, "msg %x 0 0", RegisterWindowMessageA(kQemAlertMessageName));
  EXPECT_TRUE(listener.Expect(alert));
}

TEST_F(SignerTest, ContainerCertIdIsEverythingAfterTheSecondSemicolon) {
  struct Case { const char* container; DWORD result; const char* id; };
  const Case kCases[] = {
      {"Reader 0;Card;ABCD", QEM_S_OK, "ABCD"},
      {"Reader 0;Card;AB;CD", QEM_S_OK, "AB;CD"},
      {"Reader 0;Card;", QEM_E_INVALID_PARAMETER, ""},
      {"Reader 0", QEM_E_INVALID_PARAMETER, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.container);
    CqemString id;
    EXPECT_EQ(CqemContainerCertId(c.container, id), c.result);
    EXPECT_STREQ(id.GetText(), c.id);
  }
}

}  // namespace
