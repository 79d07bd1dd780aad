// qemRegCert as the kernel's identification loads it: the notaries' simulated card in a vpcd
// reader of a private pcscd, identified in this process through the staged token, card-OS and
// card-application modules, the staged qemRegCert beside them; its certificates land in the
// user's stores of the test's folders, and the removal call takes out what it wrote.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/module.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/testing/kernel_road.h"
#include "modules/cardapp/tests/card_road_fixture.h"
#include "platform/automation/variant.h"
#include "platform/certstore/cert_store.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/host_calls.h"
#include "platform/os/library.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"
#include "testing/cardsim/card_profile.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using cardapp_test::Der;
using cardapp_test::Text;

struct RoadStoreCopy {
  bool present = false;
  std::string container, provider;
};

RoadStoreCopy RoadInStore(const char* store, const std::string& der) {
  RoadStoreCopy copy;
  HCERTSTORE handle =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store);
  if (!handle) return copy;
  PCCERT_CONTEXT probe = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(handle, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr);
  if (found) {
    copy.present = true;
    DWORD size = 0;
    if (CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
      std::vector<BYTE> buffer(size);
      if (CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) {
        const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
        copy.container =
            platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(info->pwszContainerName));
        copy.provider = platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(info->pwszProvName));
      }
    }
    (void)CertFreeCertificateContext(found);
  }
  (void)CertFreeCertificateContext(probe);
  (void)CertCloseStore(handle, 0);
  return copy;
}

std::string RoadSha1Hex(const std::string& der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha1(), nullptr);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

class RegCertRoad : public cardapp_test::CardRoad {
 protected:
  static void SetUpTestSuite() {
    // The provider registered as an installation registers it.
    s_shim = LoadLibraryA((std::string(std::getenv("QEM_STAGE_DIR")) + "/qemcsp.so").c_str());
    const auto registerServer =
        s_shim ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(s_shim, "DllRegisterServer"))
               : nullptr;
    s_registered = registerServer && registerServer() == S_OK;
  }
  static void TearDownTestSuite() {
    if (s_shim) (void)FreeLibrary(s_shim);
  }
  void SetUp() override {
    CardRoad::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s_registered);
    // The staged module instead of the kernel tests' recording one; written only while it
    // differs, since a module loaded by an earlier test of the program stays mapped.
    const fs::path staged = fs::path(std::getenv("QEM_STAGE_DIR")) / "qemRegCert.so";
    const fs::path installed = m_folder / "qemRegCert.so";
    if (qem::testing::ReadFileOrEmpty(staged.string()) !=
        qem::testing::ReadFileOrEmpty(installed.string()))
      fs::copy_file(staged, installed, fs::copy_options::overwrite_existing);
  }

  // The kernel's removal call: the module loaded for it, the host interface, the card's token.
  LONG Remove(const CqemCardEntry& card) {
    CqemModule registrar;
    EXPECT_EQ(registrar.Load((m_folder / "qemRegCert.so").c_str()), QEM_S_OK);
    VARIANT empty;
    VariantInit(&empty);
    LONG result = 0;
    registrar.SetData(0, I4(QEMJOB_NP_HOST_INTERFACE),
                      I4(CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE)), 0, &result);
    registrar.SetData(static_cast<LONG>(QEMJOB_NP_CARD_ADDRESSBOOK), I4(card.Token()), empty, 0,
                      &result);
    static_cast<void>(registrar.Unload());
    return result;
  }
  static VARIANT I4(DWORD value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(value);
    return v;
  }

  static inline HMODULE s_shim = nullptr;
  static inline bool s_registered = false;
};

// The card's key with usage flags goes into "My" linked to its kernel container, the card's CA
// certificates, the self-signed root too, into "CA" and none into "Root"; the signature keys
// the card application gave no usage stay out. Removal takes the "My" copy out again.
TEST_F(RegCertRoad, IdentifiedCardsCertificatesLandInTheUsersStores) {
  Start();
  Insert(qem::cardsim::NotaryProfile(qem::testing::PkiDir()));
  Identify();
  const auto card = Card();
  ASSERT_TRUE(card) << KernelLog();
  const std::string linked = Der(qem::testing::kRevokedSignerCertDer);
  CqemCardKeyEntry* key = KeyOf(*card, linked);
  ASSERT_TRUE(key) << KernelLog();

  const RoadStoreCopy my = RoadInStore("My", linked);
  EXPECT_TRUE(my.present) << KernelLog();
  EXPECT_EQ(my.provider, "Quillbox CSP");
  EXPECT_EQ(my.container, Text(key->m_strContainerName));
  EXPECT_EQ(key->m_dwRegistrationFlags & 0x4u, 0x4u) << "the mark the removal reads";
  EXPECT_FALSE(RoadInStore("My", Der(qem::testing::kCardCertDer)).present);
  for (const auto name : {qem::testing::kIntermediateCertDer, qem::testing::kRootRsaCertDer}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_TRUE(RoadInStore("CA", Der(name)).present);
    EXPECT_FALSE(RoadInStore("Root", Der(name)).present);
    EXPECT_FALSE(RoadInStore("My", Der(name)).present);
  }

  EXPECT_EQ(Remove(*card), static_cast<LONG>(QEM_S_OK));
  EXPECT_FALSE(RoadInStore("My", linked).present);
  EXPECT_TRUE(RoadInStore("AddressBook", linked).present) << "its encryption key is kept";
}

// The postal service's card with its extra files: once per card the pass reads the attribute
// certificates (written as files into the user's documents) and the CA certificates, which join
// the kernel's record with no usage; the CA certificates go into "CA", none into "Root" or "My".
class PostalRegCertRoad : public RegCertRoad {
 protected:
  std::vector<std::string> ExtraModules() const override { return {"qem2dp2.so"}; }
};

TEST_F(PostalRegCertRoad, PostalCardsExtraCertificatesJoinTheRecordOnce) {
  const std::string c000 = cardapp_test::IssuedCertificate(
      "regcert_dp2", "Erika Mustermann", "Deutsche Post Com GmbH Signtrust CA 5", "nonRepudiation");
  auto profile = qem::cardsim::PostalProfile(qem::testing::PkiDir(), c000,
                                             qem::testing::TempPath("made_regcert_dp2.key"));
  // An attribute object that is no X.509 certificate.
  const std::string attribute("\x30\x06\x02\x01\x01\x02\x01\x02", 8);
  const std::string extra = Der(qem::testing::kTsaCertDer),
                    ca = Der(qem::testing::kIntermediateCertDer),
                    root = Der(qem::testing::kRootRsaCertDer);
  auto& esign = profile.masterFile.children.back().children;
  for (const auto& [fid, data] : std::vector<std::pair<std::uint16_t, std::string>>{
           {0xC100, attribute}, {0xC101, extra}, {0xC008, ca}, {0xC50F, root}, {0xC208, ca}})
    esign.push_back(qem::cardsim::CardFile::Transparent(fid, data));
  // A CA certificate the security-object list ignores stays out like the card's own.
  const std::string ignored = Der(qem::testing::kPssCaCertDer);
  esign.push_back(qem::cardsim::CardFile::Transparent(0xC209, ignored));
  fs::create_directories(m_folder / "Data");
  ASSERT_TRUE(WritePrivateProfileStringA("Certificates", RoadSha1Hex(ignored).c_str(), "ignore",
                                         (m_folder / "Data" / "qemSO.ini").c_str()));
  Settings("qem2dp2", nullptr);
  Start();
  Insert(std::move(profile));
  Identify();
  fs::remove(m_folder / "Data" / "qemSO.ini");
  const auto card = Card();
  ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
  EXPECT_FALSE(KeyOf(*card, ignored));
  EXPECT_FALSE(RoadInStore("CA", ignored).present);

  for (const std::string* der : {&extra, &ca, &root}) {
    CqemCardKeyEntry* key = KeyOf(*card, *der);
    ASSERT_TRUE(key) << KernelLog();
    EXPECT_EQ(key->m_lCertificateMark, 0) << "offered for nothing";
  }
  EXPECT_FALSE(KeyOf(*card, attribute)) << "written as a file only";
  const fs::path attributeFile = m_documents / "AttributeCertificates" /
                                 ("attr" + Text(card->m_strFolderName) + "C100.cer");
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(attributeFile), attribute);
  for (const std::string* der : {&ca, &root}) {
    EXPECT_TRUE(RoadInStore("CA", *der).present);
    EXPECT_FALSE(RoadInStore("Root", *der).present);
  }
  EXPECT_FALSE(RoadInStore("My", extra).present) << "no usage: not the user's own";
  EXPECT_EQ(card->m_dwFlags & kQemCardRepairedFlag, kQemCardRepairedFlag);
  EXPECT_EQ(card->m_pCardAppModule->m_lFlags & 0x100000, 0x100000) << "the tray's export item";

  // The kernel's record keeps the mark: a second pass adds nothing.
  const DWORD keys = card->m_keys.GetCount();
  CqemModule registrar;
  ASSERT_EQ(registrar.Load((m_folder / "qemRegCert.so").c_str()), QEM_S_OK);
  VARIANT empty;
  VariantInit(&empty);
  LONG result = 0;
  registrar.SetData(0, I4(QEMJOB_NP_HOST_INTERFACE),
                    I4(CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE)), 0, &result);
  registrar.SetData(static_cast<LONG>(QEMJOB_NP_CARD_REGISTERCERTS), I4(card->Token()), empty, 0,
                    &result);
  static_cast<void>(registrar.Unload());
  EXPECT_EQ(card->m_keys.GetCount(), keys);
}

// A NetKey card, its card-OS module named qem1tcos3x.dll (the identification's card-OS fixture
// under that name: this delivery has no NetKey card-OS module) and taken by the fixture card
// application: the preparation's commands reach the simulated card through the kernel's token
// entry. In the transport state the notice is shown and nothing more is sent; with the global
// PIN in use and the key missing the card's records are read and the user is asked for the PIN,
// and since no job server verified it here, no MSE SET reaches the card.
class NetKeyRegCertRoad : public RegCertRoad {
 protected:
  void SetUp() override {
    RegCertRoad::SetUp();
    if (HasFatalFailure()) return;
    kernel_test::CopyModules(QEM_KERNEL_CARD_MODULES, m_folder.string(), {"qem1sim.so", "qem2sim.so"});
    setenv("QEM_SIM_MODULE_NAME", "qem1tcos3x.dll", 1);
    if (const char* all = std::getenv("LC_ALL")) m_locale = all;
  }
  void TearDown() override {
    unsetenv("QEM_SIM_ATR");
    unsetenv("QEM_SIM_MODULE_NAME");
    if (m_locale.empty())
      unsetenv("LC_ALL");
    else
      setenv("LC_ALL", m_locale.c_str(), 1);
    RegCertRoad::TearDown();
  }
  // The suite's language modules beside the registration, which speaks the environment's.
  std::vector<std::string> ExtraModules() const override { return {"deuSEMk.so", "engSEMk.so"}; }
  std::string m_locale;
  static std::string AtrHex(const std::string& atr) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : atr) {
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    return hex;
  }
};

TEST_F(NetKeyRegCertRoad, PreparationTalksToTheCardThroughItsTokenEntry) {
  struct RoadCase {
    const char* what;
    const char* locale;  // the notice's language follows it
    bool transportPin;
    const char* notice;
    bool readsRecords;
  };
  const RoadCase kRoadCases[] = {
      {"transport PIN", "de_DE.UTF-8", true,
       "Die globale PIN dieser NetKey-Karte wurde noch nicht freigeschaltet!", false},
      {"transport PIN", "C.UTF-8", true,
       "The global PIN of this NetKey card has not been unlocked yet!", false},
      {"key missing", "de_DE.UTF-8", false,
       "Die NetKey-Karte muss einmalig f\xC3\xBCr die Verwendung vorbereitet werden.", true},
      {"key missing", "C.UTF-8", false,
       "The NetKey card must be prepared once before it can be used.", true},
  };
  Start();
  for (const RoadCase& c : kRoadCases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.locale);
    setenv("LC_ALL", c.locale, 1);
    auto profile = qem::cardsim::NetKeyProfile(qem::testing::PkiDir(), c.transportPin);
    setenv("QEM_SIM_ATR", AtrHex(profile.atr).c_str(), 1);
    Insert(std::move(profile));
    ::testing::internal::CaptureStderr();
    Identify();
    const std::string shown = ::testing::internal::GetCapturedStderr();
    const auto card = Card();
    ASSERT_TRUE(card && card->m_pCardAppModule) << KernelLog();
    EXPECT_NE(shown.find(std::string("message box \"Varentek Quillbox\": ") + c.notice), std::string::npos)
        << shown;
    bool verifyEmpty = false, records = false, mse = false;
    for (const auto& record : Log()) {
      verifyEmpty = verifyEmpty || record.apdu == std::string("\x00\x20\x00\x00", 4);
      records = records || record.apdu == std::string("\x00\xB2\x05\x04\x00", 5);
      mse = mse || record.apdu.rfind(std::string("\x00\x22\x81\xA4", 4), 0) == 0;
    }
    EXPECT_TRUE(verifyEmpty) << "the PIN status asked through the token entry";
    EXPECT_EQ(records, c.readsRecords);
    EXPECT_FALSE(mse) << "no verified global PIN, no key template";
  }
}

}  // namespace
