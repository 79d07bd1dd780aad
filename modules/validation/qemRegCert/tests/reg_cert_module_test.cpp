// qemRegCert.so as the kernel loads it: its exports, and the registration and removal passes
// over a card record of this process's kernel card layer, reached through the card interface
// the module finds behind the host interface. Stores and registry are the test's own.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/config/module.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/variant.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/host_calls.h"
#include "platform/os/library.h"
#include "platform/os/profile.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using kernel_test::I4;
using kernel_test::kNotSupported;
using kernel_test::kOk;
using kernel_test::kUntouched;

// These ids have the top bit set, so they turn negative when Set passes them on as LONG; the bits
// stay the same.
constexpr DWORD kRegister = 0xF0020004u;
constexpr DWORD kRemove = 0xF0020005u;
constexpr DWORD kFlags = 0x800010C0u;
// The bit in a key entry's registration flags that marks its certificate as written to "My".
constexpr DWORD kWrittenToMy = 0x4;

std::string PkiText(std::string_view name) {
  const auto bytes = qem::testing::ReadPkiFile(name);
  return {bytes.begin(), bytes.end()};
}

// Lower-case hex, the spelling under which the tests enter a certificate in the ignore list of
// qemSO.ini.
std::string Sha1Hex(const std::string& der) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// CERT_FIND_EXISTING looks for the same certificate as a given context, so the DER text is first
// made into a probe. The found context and the probe are both released before the store is closed.
bool InStore(const char* store, const std::string& der) {
  HCERTSTORE handle =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store);
  if (!handle) return false;
  PCCERT_CONTEXT probe = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(handle, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr);
  const bool present = found != nullptr;
  if (found) (void)CertFreeCertificateContext(found);
  (void)CertFreeCertificateContext(probe);
  (void)CertCloseStore(handle, 0);
  return present;
}

void DeleteFromStore(const char* store, const std::string& der) {
  HCERTSTORE handle =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, store);
  if (!handle) return;
  PCCERT_CONTEXT probe = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(handle, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, probe, nullptr);
  // The delete call releases the found context itself, even when it fails, so freeing it here as
  // InStore does would release it twice.
  if (found) (void)CertDeleteCertificateFromStore(found);
  (void)CertFreeCertificateContext(probe);
  (void)CertCloseStore(handle, 0);
}

// Builds one key entry of the card record. The caller gets sole ownership and hands it on to the
// record's key list.
std::unique_ptr<CqemCardKeyEntry> Key(const std::string& der, const char* container, LONG usage,
                                      LONG kind) {
  auto key = std::make_unique<CqemCardKeyEntry>();
  // SetBytes reports success as 1. EXPECT is used because this function returns a value, which the
  // ASSERT macros do not allow.
  EXPECT_EQ(key->m_certificate.m_der.SetBytes(reinterpret_cast<const BYTE*>(der.data()),
                                              static_cast<DWORD>(der.size())),
            1u);
  key->m_strContainerName = container;
  key->m_lCertificateMark = usage;
  key->m_lKeyKind = kind;
  return key;
}

// The provider and the two card modules are loaded once for the suite. Each test then gets a new
// card record and its own copy of the module. Tests must hand over the host interface after every
// load, before a pass that is to read the card.
class RegCertModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The provider registered as an installation registers it.
    s_shim = LoadLibraryA((std::string(QEM_STAGE) + "/qemcsp.so").c_str());
    // If the library or its export is missing this stays null and the flag below stays false, so
    // the tests fail with a message instead of calling through a null pointer.
    const auto registerServer =
        s_shim ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(s_shim, "DllRegisterServer"))
               : nullptr;
    s_registered = registerServer && registerServer() == S_OK;
    // The postal service's card application, loaded so that it names itself.
    s_postalLoaded =
        s_postal.m_module.Load((std::string(QEM_STAGE) + "/qem2dp2.so").c_str()) == QEM_S_OK;
    // The health professional card's card-OS module, likewise.
    s_healthLoaded =
        s_health.m_module.Load((std::string(QEM_STAGE) + "/qem1dhba.so").c_str()) == QEM_S_OK;
  }
  static void TearDownTestSuite() {
    (void)s_postal.m_module.Unload();
    (void)s_health.m_module.Unload();
    if (s_shim) (void)FreeLibrary(s_shim);
  }

  void SetUp() override {
    // The suite's setup only records its result; this check stops each test before it touches a
    // store.
    ASSERT_TRUE(s_registered) << "the provider could not be registered";
    m_signature = PkiText(qem::testing::kCardCertDer);
    m_encryption = PkiText(qem::testing::kEncryptionCertDer);
    m_ca = PkiText(qem::testing::kIntermediateCertDer);
    // The stores outlast a test, so certificates left by an earlier one would make the checks pass
    // or fail for the wrong reason.
    for (const std::string* der : {&m_signature, &m_encryption})
      DeleteFromStore("My", *der);
    DeleteFromStore("CA", m_ca);
    m_folder = (qem::testing::TestTempDir() / "card").string() + "/";
    m_card = std::make_shared<CqemCardEntry>();
    m_card->m_strCardName = "Testkarte";
    m_card->m_strDataFolder = m_folder.c_str();
    const BYTE serial[] = {0x12, 0x34, 0xAB};
    ASSERT_EQ(m_card->m_strSerialData.SetBytes(serial, sizeof serial), 1u);
    // The tests address these entries by position: 0 is the signature certificate, 1 the
    // encryption certificate and 2 the CA certificate, which has no container name.
    m_card->m_keys.Add(Key(m_signature, "QemSim Leser 1;4711;SIG", 2, 2));
    m_card->m_keys.Add(Key(m_encryption, "QemSim Leser 1;4711;ENC", 0x10000, 1));
    m_card->m_keys.Add(Key(m_ca, "", 0, 0));
    m_card->m_pCardAppModule = &s_application;
    // The kernel's card layer shares this record with the test, so whatever the module writes to
    // it can be read back through m_card.
    ASSERT_TRUE(CqemSucceeded(CqemKernelCardLayer().AddCard(m_card)));
    // A copy of the module in the test's folder, beside its own Data/qemSO.ini.
    m_install = (qem::testing::TestTempDir() / "install").string();
    std::filesystem::create_directories(m_install + "/Data");
    // No earlier test's ignore list: an ignored certificate leaves the kernel's record.
    std::filesystem::remove(m_install + "/Data/qemSO.ini");
    // Overwriting is allowed because the folder may still hold the copy of an earlier test.
    std::filesystem::copy_file(std::string(QEM_STAGE) + "/qemRegCert.so", ModulePath(),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(m_module.Load(ModulePath().c_str()), QEM_S_OK);
  }
  std::string ModulePath() const { return m_install + "/qemRegCert.so"; }
  void TearDown() override { (void)m_module.Unload(); }

  // SetData keyed by its first argument, the value in the second.
  LONG Set(DWORD key, LONG value) {
    // Starts from a marker value, so a call that stores no result is noticed in the comparison
    // below.
    LONG result = kUntouched;
    VARIANT empty;
    VariantInit(&empty);
    const DWORD rc = m_module.SetData(static_cast<LONG>(key), I4(value), empty, 0, &result);
    // SetData has to give the same code as its return value and through the out-parameter.
    EXPECT_EQ(static_cast<LONG>(rc), result);
    return result;
  }
  // Gives the module the host interface, through which it finds the card interface. A newly loaded
  // module does not have it yet, so this comes after each Load and before the registration or
  // removal call.
  void HandOverHost() {
    LONG result = kUntouched;
    VARIANT empty;
    VariantInit(&empty);
    // Here the first argument is 0, the id is in the second and the token in the third, unlike in
    // Set, where the id comes first.
    m_module.SetData(0, I4(static_cast<LONG>(QEMJOB_NP_HOST_INTERFACE)),
                     I4(static_cast<LONG>(CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE))), 0,
                     &result);
    ASSERT_EQ(result, kOk);
  }
  // The serial bytes 12 34 AB give the folder and file name 1234AB.
  std::string SettingsFile() const { return m_folder + "SmartCards/1234AB/1234AB.sc"; }

  static inline HMODULE s_shim = nullptr;
  static inline bool s_registered = false;
  static inline CqemCardModuleEntry s_application;  // a card application's entry, never loaded
  // These entries are static and shared by all tests, so a test that changes one must put it back.
  static inline CqemCardModuleEntry s_postal, s_health;
  static inline bool s_postalLoaded = false, s_healthLoaded = false;
  CqemModule m_module;
  std::shared_ptr<CqemCardEntry> m_card;
  std::string m_folder, m_install, m_signature, m_encryption, m_ca;
};

TEST_F(RegCertModule, ExportsAnswerAsTheKernelExpects) {
  // Sizes on both sides of 20 are refused, so the check is for the exact size and not for a
  // minimum.
  for (DWORD size : {19u, 21u}) {
    tagSqemModuleInfo info{size, 0, 0, 0, 0};
    EXPECT_EQ(m_module.initialize(&info), static_cast<DWORD>(kernel_test::kBadParameter)) << size;
  }
  tagSqemModuleInfo info{20, 0, 0, 0, 0};
  EXPECT_EQ(m_module.initialize(&info), QEM_S_OK);
  EXPECT_EQ(m_module.initialize(nullptr), static_cast<DWORD>(kernel_test::kBadParameter));

  // The values 77 and kUntouched are markers: if one of the unsupported calls wrote to its
  // out-parameters, they would be gone.
  LONG job = 77, result = kUntouched;
  VARIANT value = I4(5);
  EXPECT_EQ(m_module.SetJob(I4(1), 0, &job, &result), static_cast<DWORD>(kNotSupported));
  EXPECT_EQ(m_module.DoJob(1, I4(0), 0, &result), static_cast<DWORD>(kNotSupported));
  EXPECT_EQ(m_module.GetData(0, I4(1), 0, &value, &result), static_cast<DWORD>(kNotSupported));
  EXPECT_EQ(m_module.CloseJob(1, 0, &result), static_cast<DWORD>(kNotSupported));
  EXPECT_EQ(job, 77);
  EXPECT_EQ(result, kUntouched) << "nothing is stored through their out-parameters";
  EXPECT_EQ(value.vt, VT_I4);

  EXPECT_EQ(Set(0x12345678u, 1), kOk) << "any other id";
  EXPECT_EQ(Set(kRegister, 0), kOk) << "a null record";
  // The token is valid, but without the host interface the module cannot reach the record. It
  // still answers with success.
  EXPECT_EQ(Set(kRegister, static_cast<LONG>(m_card->Token())), kOk)
      << "no host interface: nothing read";
  EXPECT_EQ(Set(kRemove, 4711), kOk) << "a card the card interface does not know";
}

// Insertion: the end-entity certificates in "My", the CA certificate in "CA" (never "Root"),
// the registration marks in the kernel's key entries; removal takes out what was written.
TEST_F(RegCertModule, InsertionRegistersAndRemovalTakesOut) {
  HandOverHost();
  std::filesystem::create_directories(m_folder + "SmartCards/1234AB");
  // "no" is written first so that the reset to "check" can be seen. The folder has to exist before
  // the file can be written, hence the line above.
  ASSERT_TRUE(WritePrivateProfileStringA("WARNINGS", "CERTNOTAFTER", "no", SettingsFile().c_str()));
  // Bit 0 of the flags allows writing to the certificate stores.
  EXPECT_EQ(Set(kFlags, 1), kOk);
  EXPECT_EQ(Set(kRegister, static_cast<LONG>(m_card->Token())), kOk);

  EXPECT_TRUE(InStore("My", m_signature));
  EXPECT_TRUE(InStore("My", m_encryption));
  EXPECT_FALSE(InStore("My", m_ca));
  EXPECT_TRUE(InStore("CA", m_ca));
  EXPECT_FALSE(InStore("Root", m_ca));
  EXPECT_EQ(m_card->m_keys.GetAt(0)->m_dwRegistrationFlags & kWrittenToMy, kWrittenToMy);
  EXPECT_EQ(m_card->m_keys.GetAt(1)->m_dwRegistrationFlags & kWrittenToMy, kWrittenToMy);
  // The CA certificate is in a store too, but the mark stands for "My" only, so its entry stays at
  // 0.
  EXPECT_EQ(m_card->m_keys.GetAt(2)->m_dwRegistrationFlags, 0u);

  char answer[16] = {};
  GetPrivateProfileStringA("WARNINGS", "CERTNOTAFTER", "", answer, sizeof answer,
                           SettingsFile().c_str());
  EXPECT_STREQ(answer, "check") << "nothing expires: the answer is reset in the card's own file";

  // A new load for the removal, as the kernel does it.
  ASSERT_EQ(m_module.Load(ModulePath().c_str()), QEM_S_OK);
  HandOverHost();
  // The module was loaded anew, so the removal cannot rely on anything the registration pass kept
  // in the module's memory.
  EXPECT_EQ(Set(kRemove, static_cast<LONG>(m_card->Token())), kOk);
  EXPECT_FALSE(InStore("My", m_signature));
  EXPECT_FALSE(InStore("My", m_encryption));
  EXPECT_TRUE(InStore("AddressBook", m_encryption)) << "the encryption certificate is kept";
  EXPECT_TRUE(InStore("CA", m_ca)) << "removal touches only My";
}

// Without bit 0 of the flags the stores stay as they were; an "ignore" of qemSO.ini beside
// the module drops that certificate only.
TEST_F(RegCertModule, FlagsAndIgnoreListDecideWhatIsRegistered) {
  HandOverHost();
  m_card->m_pCardAppModule = nullptr;
  EXPECT_EQ(Set(kFlags, 1), kOk);
  EXPECT_EQ(Set(kRegister, static_cast<LONG>(m_card->Token())), kOk);
  EXPECT_FALSE(InStore("My", m_signature)) << "a card without a card application is left alone";
  m_card->m_pCardAppModule = &s_application;

  // 4 has bit 0 clear, so the same card that is registered further down leaves no trace in the
  // stores or in its marks.
  EXPECT_EQ(Set(kFlags, 4), kOk);
  EXPECT_EQ(Set(kRegister, static_cast<LONG>(m_card->Token())), kOk);
  EXPECT_FALSE(InStore("My", m_signature));
  EXPECT_FALSE(InStore("CA", m_ca));
  EXPECT_EQ(m_card->m_keys.GetAt(0)->m_dwRegistrationFlags, 0u);

  const std::string list = m_install + "/Data/qemSO.ini";
  // The two entries differ only in the capital letter: the value is compared exactly, so "Ignore"
  // has no effect and the signature certificate is still registered.
  ASSERT_TRUE(WritePrivateProfileStringA("Certificates", Sha1Hex(m_encryption).c_str(), "ignore",
                                         list.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Certificates", Sha1Hex(m_signature).c_str(), "Ignore",
                                         list.c_str()));
  ASSERT_EQ(m_module.Load(ModulePath().c_str()), QEM_S_OK) << "initialize reads the list's path";
  HandOverHost();
  EXPECT_EQ(Set(kFlags, 1), kOk);
  EXPECT_EQ(Set(kRegister, static_cast<LONG>(m_card->Token())), kOk);
  EXPECT_TRUE(InStore("My", m_signature)) << "\"Ignore\" is no \"ignore\"";
  EXPECT_FALSE(InStore("My", m_encryption));
  // The ignored certificate's entry is read at its old position 1, and it carries no mark.
  EXPECT_EQ(m_card->m_keys.GetAt(1)->m_dwRegistrationFlags, 0u);
}

// The postal service's card: a signature entry (usage bit 0, digitalSignature) whose security
// environment is another one gets key reference "88", key kind 2 and the postal MSE with the
// old text's key part; the card gets the repair mark, and the next insertion repairs nothing
// again. The nonRepudiation entry and the cards of other applications keep theirs.
TEST_F(RegCertModule, PostalCardSignatureEntriesAreRepairedOnce) {
  ASSERT_TRUE(s_postalLoaded);
  const std::string old = "002281B606840184800112;00A4040C06D276000066;7A";
  // The repair takes two characters from position 35 on, so the text must have at least 37.
  ASSERT_GE(old.size(), 37u);
  // Usage 1 has bit 0 set, which makes this entry one to repair. It is added behind the three from
  // the fixture and so gets position 3. Entry 0 has usage 2, without bit 0, and must keep the same
  // old text.
  auto authentication = Key(PkiText("card_auth.der"), "QemSim Leser 1;4711;AUT", 1, 1);
  authentication->m_strSecurityEnvironment = old.c_str();
  m_card->m_keys.Add(std::move(authentication));
  m_card->m_keys.GetAt(0)->m_strSecurityEnvironment = old.c_str();
  const CqemCardKeyEntry& repaired = *m_card->m_keys.GetAt(3);
  struct PassCase {
    const char* name;
    CqemCardModuleEntry* application;
    bool repairs;
  };
  // The order matters, since all passes work on the same card. The second sets the repair mark,
  // and the third shows that the mark alone stops a new repair, although the old text has been put
  // back.
  const PassCase kPasses[] = {{"another card application", &s_application, false},
                              {"the postal card", &s_postal, true},
                              {"the postal card again", &s_postal, false}};
  for (const PassCase& pass : kPasses) {
    SCOPED_TRACE(pass.name);
    m_card->m_pCardAppModule = pass.application;
    // Only the security environment and the key kind are reset before each pass. The key reference
    // and the card's flags carry over.
    m_card->m_keys.GetAt(3)->m_strSecurityEnvironment = old.c_str();
    m_card->m_keys.GetAt(3)->m_lKeyKind = 1;
    HandOverHost();
    // Flags of 0 write nothing to the stores, so the repair is shown to work without any
    // registration.
    EXPECT_EQ(Set(kFlags, 0), kOk);
    EXPECT_EQ(Set(kRegister, static_cast<LONG>(m_card->Token())), kOk);
    // Positions 35 and 36 of the old text are "76", from the application identifier in its second
    // part, so the repaired text is 002241A4058403807600.
    EXPECT_STREQ(repaired.m_strSecurityEnvironment.GetText(),
                 pass.repairs ? ("002241A405840380" + old.substr(35, 2) + "00").c_str() : old.c_str());
    EXPECT_EQ(repaired.m_lKeyKind, pass.repairs ? 2 : 1);
    // In the third pass the "88" is still the one that the second pass wrote, since the reference
    // is not reset.
    EXPECT_STREQ(repaired.m_strKeyReference.GetText(), pass.repairs || pass.application == &s_postal ? "88" : "");
    EXPECT_STREQ(m_card->m_keys.GetAt(0)->m_strSecurityEnvironment.GetText(), old.c_str())
        << "nonRepudiation only";
    EXPECT_EQ(m_card->m_dwFlags & kQemCardRepairedFlag,
              pass.application == &s_postal ? kQemCardRepairedFlag : 0u);
  }
}

// A health professional card (its card-OS module): named by its serial's start, "QES-PIN" and
// "PIN" renamed; without an answer of the card the signature-count limit stays 1, so the
// limits are kept.
TEST_F(RegCertModule, HealthCardIsNamedBySerialAndItsPinsRenamed) {
  ASSERT_TRUE(s_healthLoaded);
  const BYTE serial[] = {0x80, 0x27, 0x60, 0x01, 0x08, 0x16, 0x10, 0x01, 0x23, 0x45};
  ASSERT_EQ(m_card->m_strSerialData.SetBytes(serial, sizeof serial), 1u);
  // The card-OS module marks the health card here; the card application stays the plain one from
  // the fixture.
  m_card->m_pCardOsModule = &s_health;
  for (const char* name : {"QES-PIN", "PIN", "globale PIN"}) {
    auto pin = std::make_unique<CqemPinEntry>();
    pin->m_strDisplayName = name;
    // The limits are 5 and not 1, so replacing them with the fallback limit of 1 would be noticed.
    pin->m_lUseLimits[0] = pin->m_lUseLimits[1] = 5;
    m_card->m_pins.Add(std::move(pin));
  }
  HandOverHost();
  EXPECT_EQ(Set(kFlags, 0), kOk);
  EXPECT_EQ(Set(kRegister, static_cast<LONG>(m_card->Token())), kOk);
  m_card->m_pCardOsModule = nullptr;
  EXPECT_STREQ(m_card->m_strCardName.GetText(), "medisign eHBA");
  const char* kRenamed[] = {"Signatur-PIN", "Karten-PIN", "globale PIN"};
  for (DWORD i = 0; i < 3; ++i) {
    SCOPED_TRACE(kRenamed[i]);
    EXPECT_STREQ(m_card->m_pins.GetAt(i)->m_strDisplayName.GetText(), kRenamed[i]);
    EXPECT_EQ(m_card->m_pins.GetAt(i)->m_lUseLimits[0], 5);
  }
}

// An "ignore" takes the certificate's key entry out of the kernel's record; the marks of the
// pass land on the entries that stay, as the kernel's list now stands.
TEST_F(RegCertModule, IgnoredCertificateLeavesTheKernelsRecord) {
  const std::string list = m_install + "/Data/qemSO.ini";
  // The list has to be in place before the module is loaded again, because the module picks up the
  // list's path when it is initialised.
  ASSERT_TRUE(WritePrivateProfileStringA("Certificates", Sha1Hex(m_signature).c_str(), "ignore",
                                         list.c_str()));
  ASSERT_EQ(m_module.Load(ModulePath().c_str()), QEM_S_OK);
  HandOverHost();
  EXPECT_EQ(Set(kFlags, 1), kOk);
  EXPECT_EQ(Set(kRegister, static_cast<LONG>(m_card->Token())), kOk);
  // Three entries become two, and the rest move up: the encryption certificate from position 1 to
  // 0, the CA certificate from 2 to 1.
  ASSERT_EQ(m_card->m_keys.GetCount(), 2u);
  EXPECT_EQ(m_card->m_keys.GetAt(0)->m_certificate.m_der.GetLength(), m_encryption.size());
  // A mark set by the position from before the removal would land on the CA certificate's entry,
  // so both entries are checked.
  EXPECT_EQ(m_card->m_keys.GetAt(0)->m_dwRegistrationFlags & kWrittenToMy, kWrittenToMy);
  EXPECT_EQ(m_card->m_keys.GetAt(1)->m_dwRegistrationFlags, 0u) << "the CA certificate's entry";
  EXPECT_FALSE(InStore("My", m_signature));
  EXPECT_TRUE(InStore("My", m_encryption));
  EXPECT_TRUE(InStore("CA", m_ca));
}

// The postal card's application gets the export flag the tray reads; another keeps its flags.
TEST_F(RegCertModule, ExportFlagForTheApplicationsThatExport) {
  ASSERT_TRUE(s_postalLoaded);
  struct ExportCase {
    const char* name;
    CqemCardModuleEntry* application;
    LONG flags;
  };
  // The export flag 0x100000 is added to the existing 0x40000, which gives 0x140000; a plain
  // assignment would lose the old bit.
  const ExportCase kExportCases[] = {{"another card application", &s_application, 0x40000},
                                     {"the postal card", &s_postal, 0x40000 | 0x100000}};
  for (const ExportCase& c : kExportCases) {
    SCOPED_TRACE(c.name);
    c.application->m_lFlags = 0x40000;
    m_card->m_pCardAppModule = c.application;
    HandOverHost();
    // No store is written with flags 0, yet the export flag is still expected.
    EXPECT_EQ(Set(kFlags, 0), kOk);
    EXPECT_EQ(Set(kRegister, static_cast<LONG>(m_card->Token())), kOk);
    EXPECT_EQ(c.application->m_lFlags, c.flags);
    // The entry is shared by the whole suite, so its flags go back to 0 for the tests that follow.
    c.application->m_lFlags = 0;
  }
}

}  // namespace
