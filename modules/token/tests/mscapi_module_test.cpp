// qem0mscapi as the kernel sees it: a private copy of the staged module beside its
// Data/qem0mscapi.ini, erika's certificate put into "My" with a key container of this process
// (imported from erika.p12), the watch's messages, signatures checked with openssl pkeyutl.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/result_codes.h"
#include "modules/token/tests/soft_token_support.h"
#include "platform/certstore/cert_store.h"
#include "platform/os/folders.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace softtoken_test;
using namespace std::chrono_literals;

constexpr LONG kMscapiToken = 12;
constexpr char kCa[] = "Quillbox Test Qualified CA 1";

class MscapiModule : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(platform::UserConfigDir() + "certstore");
    // erika.p12 imported here: its key container lives while this store holds it.
    const Bytes p12 = ReadBytes(qem::testing::PkiFile(qem::testing::kSignerP12));
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(p12.size()), const_cast<BYTE*>(p12.data())};
    const std::u16string pin = platform::Utf8ToUtf16(qem::testing::TestPin());
    m_imported = PFXImportCertStore(&blob, pin.c_str(), 0);
    ASSERT_NE(m_imported, nullptr);
  }
  void TearDown() override {
    m_copy.reset();
    CertCloseStore(m_imported, 0);
  }

  void Load(const std::string& csps, const std::string& cas) {
    m_copy = std::make_unique<ModuleCopy>("qem0mscapi", "mscapi_module");
    std::ofstream ini(m_copy->Folder() / "Data" / "qem0mscapi.ini");
    ini << "[Settings]\n";
    if (!csps.empty()) ini << "CSPs=" << csps << "\n";
    if (!cas.empty()) ini << "CAs=" << cas << "\n";
    ini.close();
    m_copy->Load(m_window.Handle());
    ASSERT_EQ(m_copy->Do(0x4102), static_cast<LONG>(QEM_S_OK));
  }
  // Erika (with her container's provider data) into "My", or out of it.
  static void PutIntoMy(PCCERT_CONTEXT erika) {
    HCERTSTORE my = CertOpenSystemStoreA(0, "My");
    ASSERT_TRUE(CertAddCertificateContextToStore(my, erika, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertCloseStore(my, 0);
  }
  static void RemoveFromMy() {
    HCERTSTORE my = CertOpenSystemStoreA(0, "My");
    PCCERT_CONTEXT context = CertEnumCertificatesInStore(my, nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(CertDeleteCertificateFromStore(context));
    CertCloseStore(my, 0);
  }
  PCCERT_CONTEXT Erika() const { return CertEnumCertificatesInStore(m_imported, nullptr); }

  MessageWindow m_window;
  HCERTSTORE m_imported = nullptr;
  std::unique_ptr<ModuleCopy> m_copy;
};

TEST_F(MscapiModule, MyCertificateWithALiveContainerComesAndGoesWithinTwoPeriods) {
  Load("", kCa + std::string(";"));
  EXPECT_TRUE(m_window.Codes(1, 2500ms).empty()) << "no certificate yet";
  PCCERT_CONTEXT erika = Erika();
  PutIntoMy(erika);
  CertFreeCertificateContext(erika);
  EXPECT_EQ(m_window.Codes(2, 4500ms), (std::vector<DWORD>{kAttached, kInserted}));

  // Erika is the token's certificate, signing a SHA-1 DigestInfo; SHA-256 is not offered.
  Bytes der;
  EXPECT_EQ(m_copy->Get(kCertificate, kMscapiToken, &der), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(der, ReadBytes(qem::testing::PkiFile(qem::testing::kSignerCertDer)));
  EXPECT_EQ(m_copy->Get(kCertificate, kMscapiToken), 0);
  const std::string id = IdOf(qem::testing::PkiFile(qem::testing::kSignerCertDer));
  ASSERT_EQ(m_copy->SetBytes(kCertId, kMscapiToken, Bytes(id.begin(), id.end())), QEM_S_OK);
  Bytes sha1 = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  const Bytes hash(20, 0x3C);
  sha1.insert(sha1.end(), hash.begin(), hash.end());
  ASSERT_EQ(m_copy->SetBytes(kData, kMscapiToken, sha1), QEM_S_OK);
  Bytes signature;
  ASSERT_EQ(m_copy->Get(kSign, kMscapiToken, &signature), static_cast<LONG>(QEM_S_OK));
  const fs::path dir = m_copy->Folder();
  WriteBytes(dir / "hash.bin", hash);
  WriteBytes(dir / "sig.bin", signature);
  EXPECT_EQ(Shell("openssl pkeyutl -verify -certin -inkey '" +
                  qem::testing::PkiFile(qem::testing::kSignerCert) + "' -pkeyopt digest:sha1 -in '" +
                  (dir / "hash.bin").string() + "' -sigfile '" + (dir / "sig.bin").string() + "'"),
            0);
  Bytes sha256 = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                  0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  sha256.resize(sha256.size() + 32, 0x77);
  ASSERT_EQ(m_copy->SetBytes(kData, kMscapiToken, sha256), QEM_S_OK);
  EXPECT_EQ(m_copy->Get(kSign, kMscapiToken, &signature), static_cast<LONG>(QEM_E_EXCEPTION));
  // No reader-command open yet: only the empty PIN compares equal.
  ASSERT_EQ(m_copy->SetBytes(kPin, kMscapiToken, {}), QEM_S_OK);
  EXPECT_EQ(m_copy->Get(kVerifyPin, kMscapiToken), static_cast<LONG>(QEM_S_OK));
  ASSERT_EQ(m_copy->SetBytes(kPin, kMscapiToken, {'1', '2', '3', '4', '5', '6'}), QEM_S_OK);
  EXPECT_EQ(m_copy->Get(kVerifyPin, kMscapiToken), 0);

  RemoveFromMy();
  EXPECT_EQ(m_window.Codes(4, 4500ms),
            (std::vector<DWORD>{kAttached, kInserted, kRemoved, kReaderRemoved}));
  EXPECT_EQ(m_copy->Do(0x4103), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(m_window.Codes(5, 1000ms).back(), kReaderRemoved) << "once more when it stops";
}

// Which providers and issuers are offered; a container gone with its import is never offered.
TEST_F(MscapiModule, ProviderAndIssuerListsFilter) {
  PCCERT_CONTEXT erika = Erika();
  PutIntoMy(erika);
  CertFreeCertificateContext(erika);
  const struct {
    const char* name;
    std::string csps, cas;
    bool offered;
  } cases[] = {
      {"the default lists name neither", "", "", false},
      {"the CA named", "", kCa + std::string(";"), true},
      {"ALL issuers", "", "ALL", true},
      {"another provider only", "Microsoft Base Smart Card Crypto Provider;", "ALL", false},
      {"a name without its ';'", "", kCa, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageWindow window;
    m_copy = std::make_unique<ModuleCopy>("qem0mscapi", "mscapi_module");
    std::ofstream ini(m_copy->Folder() / "Data" / "qem0mscapi.ini");
    ini << "[Settings]\n";
    if (!c.csps.empty()) ini << "CSPs=" << c.csps << "\n";
    if (!c.cas.empty()) ini << "CAs=" << c.cas << "\n";
    ini.close();
    m_copy->Load(window.Handle());
    ASSERT_EQ(m_copy->Do(0x4102), static_cast<LONG>(QEM_S_OK));
    const auto codes = window.Codes(2, c.offered ? 3000ms : 700ms);
    EXPECT_EQ(codes.size(), c.offered ? 2u : 0u);
    m_copy.reset();
  }
  // Its container gone (the import closed), erika's entry in "My" offers no key.
  CertCloseStore(m_imported, 0);
  m_imported = nullptr;
  Load("", "ALL");
  EXPECT_TRUE(m_window.Codes(1, 700ms).empty());
}

// The enhanced-key-usage property of erika's entry in "My": a list naming only code signing
// keeps her out of the token's certificates; one that adds client authentication lists her.
TEST_F(MscapiModule, ACodeSigningOnlyUsageListIsNotOffered) {
  const struct {
    const char* name;
    Bytes usages;  // DER SEQUENCE OF OBJECT IDENTIFIER
    bool offered;
  } cases[] = {
      {"code signing only",
       {0x30, 0x0A, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03},
       false},
      {"code signing and client authentication",
       {0x30, 0x14, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03,
        0x03, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HCERTSTORE my = CertOpenSystemStoreA(0, "My");
    PCCERT_CONTEXT erika = Erika();
    PCCERT_CONTEXT entry = nullptr;
    ASSERT_TRUE(
        CertAddCertificateContextToStore(my, erika, CERT_STORE_ADD_REPLACE_EXISTING, &entry));
    CertFreeCertificateContext(erika);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(c.usages.size()), const_cast<BYTE*>(c.usages.data())};
    ASSERT_TRUE(CertSetCertificateContextProperty(entry, CERT_ENHKEY_USAGE_PROP_ID, 0, &blob));
    CertFreeCertificateContext(entry);
    CertCloseStore(my, 0);
    MessageWindow window;
    m_copy = std::make_unique<ModuleCopy>("qem0mscapi", "mscapi_module");
    std::ofstream(m_copy->Folder() / "Data" / "qem0mscapi.ini") << "[Settings]\nCAs=ALL\n";
    m_copy->Load(window.Handle());
    ASSERT_EQ(m_copy->Do(0x4102), static_cast<LONG>(QEM_S_OK));
    // The watch counts certificates by provider and issuer, so the token comes either way;
    // only its certificate list is filtered by the usages.
    EXPECT_EQ(window.Codes(2, 4500ms), (std::vector<DWORD>{kAttached, kInserted}));
    Bytes der;
    EXPECT_EQ(m_copy->Get(kCertificate, kMscapiToken, &der),
              c.offered ? static_cast<LONG>(QEM_S_OK) : 0);
    if (c.offered) {
      EXPECT_EQ(der, ReadBytes(qem::testing::PkiFile(qem::testing::kSignerCertDer)));
    }
    m_copy.reset();
    RemoveFromMy();
  }
}

// The reader command with a PKCS#12 image itself (after the four bytes the kernel puts first):
// the PIN from the prompt, the image's digest as serial number, the PIN checked against it.
TEST_F(MscapiModule, ReaderCommandOpensAnImageWithThePromptsPin) {
  TestApplication();
  Load("", "ALL");
  Bytes command = {0, 0, 0, 0};
  const Bytes p12 = ReadBytes(qem::testing::PkiFile(qem::testing::kSignerP12));
  command.insert(command.end(), p12.begin(), p12.end());
  VARIANT value = ByteArray(command);
  LONG result = 0;
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({platform::ui::DialogStep{
      "dialog1000", {{"IDC_PIN", qem::testing::TestPin()}}, "IDOK"}}));
  m_copy->Binder().SetData(m_copy->Job(), Number(0x4203), value, 0, &result);
  VariantClear(&value);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
  platform::ui::DialogScript::Deactivate();
  Bytes serial;
  EXPECT_EQ(m_copy->Get(0x80001230, kMscapiToken, &serial), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(std::string(serial.begin(), serial.end()),
            IdOf(qem::testing::PkiFile(qem::testing::kSignerP12)));
  ASSERT_EQ(m_copy->SetBytes(kPin, kMscapiToken, {}), QEM_S_OK);
  EXPECT_EQ(m_copy->Get(kVerifyPin, kMscapiToken), 0)
      << "a PIN was entered: the empty one is wrong";
  const std::string pin = qem::testing::TestPin();
  ASSERT_EQ(m_copy->SetBytes(kPin, kMscapiToken, Bytes(pin.begin(), pin.end())), QEM_S_OK);
  EXPECT_EQ(m_copy->Get(kVerifyPin, kMscapiToken), static_cast<LONG>(QEM_S_OK));
}

}  // namespace
