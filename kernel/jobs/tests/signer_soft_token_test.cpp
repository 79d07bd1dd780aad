// CqemSigner with the kernel's own card road over the soft token: the module lists load qem0pfx
// (erika.p12), qem1pfx and qem2pfx from a private folder, the identification registers erika's
// key, and Prepare, Sign and Save make signatures that openssl cms verifies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/jobs/signer.h"
#include "kernel/pin/card_pin_hooks.h"
#include "kernel/testing/kernel_road.h"
#include "kernel/testing/sign_with_job_format.h"
#include "kernel/testing/ui_hook.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

// The kernel's PIN prompt as the user would answer it: the test PIN, counted.
int g_prompts = 0;
int TypedPin(const CqemPinPromptRequest&, CqemString& pin) {
  ++g_prompts;
  pin.SetText(qem::testing::TestPin().c_str());
  return 1;  // IDOK
}

class SoftTokenSigner : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kernel_test::LoadStageGermanTexts());
    const fs::path base = std::getenv("QEM_TEST_TMP");
    m_log = (base / "kernel.log").string();
    fs::remove(m_log);
    CqemKernelLog().SetFileName(m_log.c_str());

    // The private installation: the three soft-token modules, the registration module and
    // erika.p12 with its PIN in qem0pfx.ini.
    m_folder = (base / "modules").string() + "/";
    kernel_test::InstallSoftToken(m_folder, qem::testing::kSignerP12, fs::copy_options::skip_existing);
    kernel_test::StartKernelRoad(m_folder, (base / "data").string() + "/");
    if (HasFatalFailure()) return;
    g_prompts = 0;
    qem::test::SetUiHook(&CqemUiHooks::pinPrompt, TypedPin);

    m_document = (base / "Angebot Los 7.txt").string();
    std::ofstream(m_document, std::ios::binary) << "Angebot fuer Los 7, Summe 9.870,00 EUR\r\n";
    for (const char* name : {qem::testing::kRootRsaCertDer.data(), "ca1.der"}) {
      auto certificate = std::make_unique<CqemCertificate>();
      const std::string der = qem::testing::ReadWholeFile(PkiFile(name));
      ASSERT_EQ(certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
      certificate->Decode();
      m_anchors.Add(std::move(certificate));
    }
  }

  void TearDown() override {
    qem::test::SetUiHook(&CqemUiHooks::pinPrompt, nullptr);
    m_thread.reset();
    kernel_test::StopKernelRoad();
    CqemKernelLog().SetFileName(nullptr);
  }

  // Identifies "Soft-Slot" as the kernel does; erika's key entry as qem2pfx registered it.
  CqemCardKeyEntry* IdentifyErika() {
    LONG index = 0;
    kernel_test::FindReader("Soft-Slot", index);
    EXPECT_NE(index, 0) << "the soft token listed";
    if (!index) return nullptr;
    m_thread = kernel_test::RunIdentification(index, m_folder);
    EXPECT_EQ(m_thread->GetResult(), QEM_S_OK) << Log();

    const std::string der = qem::testing::ReadFileOrEmpty(PkiFile(qem::testing::kSignerCertDer));
    for (const auto& card : CqemKernelCardLayer().Cards()) {
      for (DWORD i = 0; i < card->m_keys.GetCount(); ++i) {
        CqemCardKeyEntry* key = card->m_keys.GetAt(i);
        const auto& image = key->m_certificate.m_der;
        if (std::string(reinterpret_cast<const char*>(image.GetData()), image.GetLength()) == der)
          return key;
      }
    }
    ADD_FAILURE() << "erika's key registered\n" << Log();
    return nullptr;
  }

  // A signer on the kernel's card road for the container, no options set.
  std::unique_ptr<CqemSigner> NewSigner(const CqemString& container, CqemSEM& kernel) {
    auto signer = std::make_unique<CqemSigner>(kernel);
    signer->m_readOption = [](DWORD, DWORD&) { return false; };
    signer->m_pTrustAnchors = &m_anchors;
    signer->SetContainer(container);
    return signer;
  }

  // openssl cms -verify -binary against the RSA root; for a detached signature with the file.
  void ExpectVerifies(const std::string& signature, bool detached) {
    const std::string out = m_document + ".verified";
    std::vector<std::string> args = {"openssl", "cms", "-verify", "-binary", "-inform", "DER"};
    args.insert(args.end(), {"-in", signature, "-out", out, "-purpose", "any"});
    args.insert(args.end(), {"-CAfile", PkiFile(qem::testing::kRootRsaCert)});
    if (detached) args.insert(args.end(), {"-content", m_document});
    const auto result = RunCommand(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(qem::testing::ReadWholeFile(out), qem::testing::ReadWholeFile(m_document));
  }

  std::string Print(const std::string& signature) {
    return RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signature})
        .output;
  }

  std::string Log() const { return qem::testing::ReadFileOrEmpty(m_log); }

  CqemSEM m_kernel;  // the signer's own, not the statics'
  CqemCertList m_anchors;
  std::string m_folder, m_log, m_document;
  std::unique_ptr<CqemIdentifyThread> m_thread;
};

TEST_F(SoftTokenSigner, AttachedAndDetachedSignaturesOfErikasSoftTokenVerify) {
  CqemCardKeyEntry* key = IdentifyErika();
  ASSERT_NE(key, nullptr);
  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "attached");
    auto signer = NewSigner(key->m_strContainerName, m_kernel);
    ASSERT_EQ(signer->Prepare(m_document.c_str(), 1, nullptr), QEM_S_OK);
    ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK) << Log();
    std::string path = m_document + ".p7m";
    if (detached) {
      path = m_document + ".p7s";
      const CqemString target = path.c_str();
      ASSERT_EQ(signer->Save(m_document.c_str(), &target, 0), QEM_S_OK);
    } else {
      CqemString der;
      ASSERT_EQ(signer->EncodeSignedData(der, 0), 1u);
      qem::testing::WriteWholeFile(
          path, std::string(reinterpret_cast<const char*>(der.GetData()), der.GetLength()));
    }
    ExpectVerifies(path, detached);
    const std::string printed = Print(path);
    // No option and no digest registered for the key: SHA-256 with PKCS#1 v1.5.
    EXPECT_NE(printed.find("sha256WithRSAEncryption"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Varentek Quillbox"), std::string::npos);
    EXPECT_NE(printed.find("id-smime-aa-signingCertificateV2"), std::string::npos);
  }
  EXPECT_NE(Log().find("DefaultSignatureAlg: "), std::string::npos) << Log();
  // qem2pfx registers the PIN with function 0x20: the file's opening PIN stands, none is asked.
  EXPECT_EQ(g_prompts, 0);
}

// A signed file (kind 114) gains a second signer from the soft token; SHA-256 stays listed once.
TEST_F(SoftTokenSigner, ASignedFileGainsASecondSignerWithTheDigestListedOnce) {
  CqemCardKeyEntry* key = IdentifyErika();
  ASSERT_NE(key, nullptr);
  const std::string path = m_document + ".p7m";
  {
    auto signer = NewSigner(key->m_strContainerName, m_kernel);
    ASSERT_EQ(signer->Prepare(m_document.c_str(), 1, nullptr), QEM_S_OK);
    ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK) << Log();
    CqemString der;
    ASSERT_EQ(signer->EncodeSignedData(der, 0), 1u);
    qem::testing::WriteWholeFile(
        path, std::string(reinterpret_cast<const char*>(der.GetData()), der.GetLength()));
  }
  auto signer = NewSigner(key->m_strContainerName, m_kernel);
  ASSERT_EQ(signer->Prepare(path.c_str(), 114, nullptr), QEM_S_OK);
  ASSERT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_S_OK) << Log();
  CqemString der;
  ASSERT_EQ(signer->EncodeSignedData(der, 0), 1u);
  const std::string twice = m_document + ".twice.p7m";
  qem::testing::WriteWholeFile(
      twice, std::string(reinterpret_cast<const char*>(der.GetData()), der.GetLength()));
  ExpectVerifies(twice, false);
  const std::string printed = Print(twice);
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = printed.find(what); at != std::string::npos;
         at = printed.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("signatureAlgorithm:"), 2u) << printed;
  const std::size_t digests = printed.find("digestAlgorithms:");
  const std::size_t content = printed.find("encapContentInfo:");
  ASSERT_NE(digests, std::string::npos);
  EXPECT_EQ(printed.substr(digests, content - digests).find("sha256"),
            printed.substr(digests, content - digests).rfind("sha256"))
      << "SHA-256 once among the digest algorithms\n"
      << printed;
}

// The key's registered default digest (0x80005020) and scheme text (0x80005040) reach the
// engine through the kernel's card lookup: the digest signs, and a scheme the soft token does
// not produce fails the self-check.
TEST_F(SoftTokenSigner, TheKeysRegisteredDigestAndSchemeSteerTheSignature) {
  CqemCardKeyEntry* key = IdentifyErika();
  ASSERT_NE(key, nullptr);
  struct Case {
    const char* name;
    LONG digest;
    const char16_t* scheme;
    DWORD expected;
    const char* algorithm;  // in -cmsout -print; null: nothing is written
    const char* logged;
  };
  const Case kCases[] = {
      {"SHA-512, PKCS#1 v1.5", 1218, u"PKCS#1v1.5", QEM_S_OK, "sha512WithRSAEncryption",
       "DefaultSignatureAlg: PKCS#1v1.5"},
      {"SHA-384, a text that names no scheme", 1217, u"RSA", QEM_S_OK, "sha384WithRSAEncryption",
       "DefaultSignatureAlg: RSA"},
      {"MD5 outside the catalogue", 1215, u"PKCS#1v1.5", QEM_S_OK, "sha256WithRSAEncryption",
       nullptr},
      // The soft token pads PKCS#1 v1.5, so neither a PSS nor an ISO 9796-2 self-check passes.
      {"PSS on a PKCS#1 v1.5 token", 1216, u"PKCS#1-PSS", 0xE100F00Fu, nullptr,
       "DefaultSignatureAlg: PKCS#1-PSS"},
      {"DINSIG on a PKCS#1 v1.5 token", 1216, u"ISO 9796-2 DINSIG", 0xE100F00Fu, nullptr,
       "DefaultSignatureAlg: ISO 9796-2 DINSIG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemSEM kernel;  // a failed self-check stops this one
    VARIANT digest;
    VariantInit(&digest);
    digest.vt = VT_I4;
    digest.lVal = c.digest;
    ASSERT_EQ(key->SetItem(0x80005020u, digest), QEM_S_OK);
    VARIANT scheme;
    VariantInit(&scheme);
    scheme.vt = VT_BSTR;
    scheme.bstrVal = SysAllocString(c.scheme);
    ASSERT_EQ(key->SetItem(0x80005040u, scheme), QEM_S_OK);
    VariantClear(&scheme);

    auto signer = NewSigner(key->m_strContainerName, kernel);
    ASSERT_EQ(signer->Prepare(m_document.c_str(), 1, nullptr), QEM_S_OK);
    EXPECT_EQ(qem::testing::SignWithJobFormat(*signer), c.expected) << Log();
    if (c.logged) {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
    CqemString der;
    ASSERT_EQ(signer->EncodeSignedData(der, 0), 1u);
    const std::string path = m_document + ".p7m";
    qem::testing::WriteWholeFile(
        path, std::string(reinterpret_cast<const char*>(der.GetData()), der.GetLength()));
    const std::string printed = Print(path);
    if (c.algorithm) {
      ExpectVerifies(path, false);
      EXPECT_NE(printed.find(c.algorithm), std::string::npos) << printed;
    } else {
      EXPECT_EQ(printed.find("signerInfos:\n    version"), std::string::npos) << "no signer kept\n"
                                                                              << printed;
      EXPECT_TRUE(kernel.IsStopping()) << "the kernel stops after a failed self-check";
    }
  }
}

TEST_F(SoftTokenSigner, AContainerOfNoRegisteredKeyFindsNoSigner) {
  CqemCardKeyEntry* key = IdentifyErika();
  ASSERT_NE(key, nullptr);
  CqemString container = key->m_strContainerName;
  const LONG last = container.ReverseFind(';');
  ASSERT_GT(last, 0);
  CqemString prefix;
  static_cast<void>(container.Left(prefix, static_cast<DWORD>(last + 1)));
  prefix.Append("0000000000000000000000000000000000000000");
  auto signer = NewSigner(prefix, m_kernel);
  ASSERT_EQ(signer->Prepare(m_document.c_str(), 1, nullptr), QEM_S_OK);
  EXPECT_EQ(qem::testing::SignWithJobFormat(*signer), QEM_E_NULL_POINTER);
}

}  // namespace
