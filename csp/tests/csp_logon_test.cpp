// The provider in a logon process (csptool copied as "lsass"), on a TCOS 2.03 card of the card
// simulator in a vpcd reader of a private pcscd: the logon preparation reads the card itself and
// PP_CONTAINER answers ATR ";" GID ";" the logon certificate's select path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/certstore/cert_store.h"
#include "platform/os/library.h"
#include "platform/os/sync.h"
#include "platform/os/win_errors.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/revocation_authority.h"
#include "testing/pki/test_pki.h"
#include "testing/sanitizer_runtime.h"

namespace {

using qem::testing::RunCommand;

constexpr char kTcos203Atr[] = "3BBA96008131865D0064000002033180900000";

constexpr std::uint8_t kLogonKey = 0x82;  // the key of EF 4371
constexpr std::uint8_t kGlobalPin = 0x00;
constexpr int kRevokedLogonSerial = 4372;

std::string LogonKeyFile() { return qem::testing::TempPath("logon.key"); }
std::string LogonCertificateFile() { return qem::testing::TempPath("logon.der"); }

// A certificate for smart-card logon with a 1024-bit key (TCOS 2.03 signs 128-byte blocks),
// made by openssl.
std::string LogonCertificate() {
  const std::string key = LogonKeyFile();
  const std::string der = LogonCertificateFile();
  const auto made = RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes",
                                "-keyout", key, "-out", der, "-outform", "DER", "-days", "30",
                                "-subj", "/CN=Logon User", "-addext",
                                "extendedKeyUsage=1.3.6.1.4.1.311.20.2.2,1.3.6.1.5.5.7.3.2"});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return qem::testing::ReadWholeFile(der);
}

class CspLogon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_port = qem::testing::FreePortPair();
    // The second line's reader is the Cherry keyboard, whose card the CT-API driver serves.
    // The reader name selects the road: "Cherry GmbH SmartCardKeyboard" readers are served by
    // their maker's CT-API driver (CSP_LOGON_READER), any other through PC/SC.
    s_pcscd = new qem::testing::PcscDaemon({qem::testing::VpcdLine(CSP_LOGON_READER, s_port)});
    auto profile = qem::cardsim::FamilyProfile("varentek", qem::testing::PkiDir());
    profile.atr = qem::testing::Hex(kTcos203Atr);
    // The NKS application gets a logon certificate in 4371 beside erika's in 4331.
    for (auto& df : profile.masterFile.children)
      if (df.aid == qem::cardsim::kTcos3NksAid)
        df.children.push_back(qem::cardsim::CardFile::Transparent(0x4371, LogonCertificate()));
    profile.keys.push_back({kLogonKey, LogonKeyFile(), kGlobalPin});
    // 4372 holds a later logon certificate of a CA in the user's "CA" store, revoked on the
    // CRL its distribution point names: a later logon certificate would replace 4371's.
    s_authority = new qem::testing::RevocationAuthority(
        qem::testing::FreshTempPath("logon-ca").string(), "Logon-CA");
    s_authority->WriteCrl({kRevokedLogonSerial}, 60, 3600);
    for (auto& df : profile.masterFile.children)
      if (df.aid == qem::cardsim::kTcos3NksAid)
        df.children.push_back(qem::cardsim::CardFile::Transparent(
            0x4372, s_authority->Issue("Later-Logon", kRevokedLogonSerial,
                                       "extendedKeyUsage=1.3.6.1.4.1.311.20.2.2", true, 1024)));
    {
      const std::string ca = s_authority->Read("ca.der");
      HCERTSTORE store = CertOpenSystemStoreA(0, "CA");
      s_caStored = store && CertAddEncodedCertificateToStore(
                                store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(ca.data()),
                                static_cast<DWORD>(ca.size()), CERT_STORE_ADD_USE_EXISTING, nullptr);
      if (store) (void)CertCloseStore(store, 0);
    }
    s_engine = new qem::cardsim::CardEngine(profile);
    // TCOS 2.03's security environment for the 4371 key and its signing command (PSO with the
    // whole PKCS#1 block), which the engine leaves to hooks.
    s_engine->SetCommandHook([](qem::cardsim::CardEngine& engine, const std::string& apdu,
                                std::string& answer) {
      if (apdu == qem::testing::Hex("00 22 C1 B8 06 80 01 10 84 01 82")) {
        answer = qem::testing::Hex("90 00");
        return true;
      }
      // The decipher command answers the whole raw block; the provider checks its padding.
      if (apdu.size() == 134 && apdu.compare(0, 5, qem::testing::Hex("00 2A 80 84 80")) == 0) {
        answer = engine.RawKeyOperation(kLogonKey, apdu.substr(5, 128));
        return true;
      }
      if (apdu.size() == 134 && apdu.compare(0, 5, qem::testing::Hex("00 2A 84 80 80")) == 0) {
        answer = engine.RawKeyOperation(kLogonKey, apdu.substr(5, 128));
        return true;
      }
      return false;
    });
    s_card = new qem::cardsim::VpcdCard(*s_engine, s_port);
    s_card->Insert();
    s_cardPresent = qem::testing::WaitForCard(qem::testing::VpcdReaderName(CSP_LOGON_READER, 0), true);
    s_shim = LoadLibraryA((std::string(QEM_STAGE) + "/qemcsp.so").c_str());
    const auto registerServer =
        s_shim ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(s_shim, "DllRegisterServer")) : nullptr;
    s_registered = registerServer && registerServer() == S_OK;
    // The logon process: csptool under the program name the provider tests for.
    s_folder = qem::testing::TempPath("logon-programs");
    std::filesystem::create_directories(s_folder);
    std::filesystem::copy_file(std::string(QEM_STAGE) + "/csptool", s_folder + "/lsass",
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* program : {"notepad", "winlogon"})
      std::filesystem::copy_file(std::string(QEM_STAGE) + "/csptool", s_folder + "/" + program,
                                 std::filesystem::copy_options::overwrite_existing);
    // The Cherry keyboard's driver, found beside the program.
    std::filesystem::copy_file(CSP_CTAPI_DRIVER, s_folder + "/ChyCTApiSp.so",
                               std::filesystem::copy_options::overwrite_existing);
  }
  static void TearDownTestSuite() {
    delete s_authority;
    delete s_card;
    delete s_engine;
    delete s_pcscd;
    if (s_shim) (void)FreeLibrary(s_shim);
  }
  void SetUp() override {
    ASSERT_TRUE(s_registered);
    ASSERT_TRUE(s_cardPresent);
    ASSERT_TRUE(s_caStored);
  }

  static qem::testing::CommandResult Program(const char* name, std::vector<std::string> args,
                                             const std::vector<std::string>& environment = {}) {
    args.insert(args.begin(), s_folder + "/" + name);
    args.insert(args.begin(), environment.begin(), environment.end());
    args.insert(args.begin(), {"env", "LD_LIBRARY_PATH=" + std::string(QEM_STAGE)});
    return RunCommand(qem::testing::WithSanitizerRuntime(std::move(args)));
  }
  static std::string ReaderContainer() {
    return "\\\\.\\" + qem::testing::VpcdReaderName(CSP_LOGON_READER, 0) + "\\";
  }

  static inline int s_port = 0;
  static inline qem::testing::PcscDaemon* s_pcscd = nullptr;
  static inline qem::cardsim::CardEngine* s_engine = nullptr;
  static inline qem::cardsim::VpcdCard* s_card = nullptr;
  static inline HMODULE s_shim = nullptr;
  static inline bool s_registered = false;
  static inline bool s_cardPresent = false, s_caStored = false;
  static inline std::string s_folder;
  static inline qem::testing::RevocationAuthority* s_authority = nullptr;
};

#ifndef CSP_CTAPI_ROAD
TEST_F(CspLogon, ReaderContainerAnswersAtrGidAndTheLogonCertificatesPath) {
  const auto r = Program("lsass", {"container", ReaderContainer()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, std::string(kTcos203Atr) + ";" + qem::cardsim::kVarentekCardNumber.data() +
                          ";00A4040C07D2760000030102;00A4020C024371\n");
}

// 4372's logon certificate is revoked, so 4371's stays the logon certificate; on a CRL that
// does not list it, or with no CRL to be had (offline), the later one is chosen.
TEST_F(CspLogon, RevokedLogonCertificateIsNotChosen) {
  const std::string prefix = std::string(kTcos203Atr) + ";" +
                             qem::cardsim::kVarentekCardNumber.data() +
                             ";00A4040C07D2760000030102;00A4020C02";
  struct RevocationCase {
    const char* name;
    std::vector<int> listed;
    bool crl;
    const char* file;
  };
  const RevocationCase kCases[] = {{"revoked", {kRevokedLogonSerial}, true, "4371"},
                                   {"not listed", {}, true, "4372"},
                                   {"no CRL to be had", {}, false, "4372"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.crl)
      s_authority->WriteCrl(c.listed, 0, 3600);
    else
      std::filesystem::remove(s_authority->Path("ca.crl"));
    const auto r = Program("lsass", {"container", ReaderContainer()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, prefix + c.file + "\n");
  }
  s_authority->WriteCrl({kRevokedLogonSerial}, 60, 3600);
}

// The logon processes and an ordinary program offer the same seven algorithms, what the
// provider completes (RC2 first); winlogon lists no containers.
TEST_F(CspLogon, AlgorithmsAndContainersByProcess) {
  const auto logon = Program("lsass", {"algorithms"});
  ASSERT_EQ(logon.exitCode, 0) << logon.output;
  EXPECT_EQ(std::count(logon.output.begin(), logon.output.end(), '\n'), 7);
  EXPECT_EQ(logon.output.rfind("0x6602 RC2\n", 0), 0u) << logon.output;
  const auto ordinary = Program("notepad", {"algorithms"});
  ASSERT_EQ(ordinary.exitCode, 0) << ordinary.output;
  EXPECT_EQ(ordinary.output, logon.output);
  const auto listed = Program("winlogon", {"list"});
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  EXPECT_EQ(listed.output, "");
}

// An ordinary program asks the kernel, which is not running here: no container.
TEST_F(CspLogon, OrdinaryProgramDoesNotReadTheCard) {
  const auto r = Program("notepad", {"container", ReaderContainer()});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("0x00000103"), std::string::npos) << r.output;  // ERROR_NO_MORE_ITEMS
}

TEST_F(CspLogon, UnknownReaderGivesAnEmptyContainer) {
  const auto r = Program("lsass", {"container", "\\\\.\\No Such Reader\\"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "\n");
}

// qemcspx.ini beside the provider: a users list without this user, or an applications list
// without this program, keeps the card untouched.
TEST_F(CspLogon, SettingsLimitTheUsersAndPrograms) {
  struct SettingsCase {
    const char* name;
    const char* ini;
    bool reads;
  };
  const SettingsCase kCases[] = {
      {"other users only", "[logon]\nusers=somebody-else\n", false},
      {"other programs only", "[logon]\napplications=winlogon\n", false},
      {"this program listed", "[logon]\napplications=winlogon lsass\n", true},
      {"primary only, no kernel running", "[logon]\nprimary=ONLY\n", true},
  };
  const std::string expected = std::string(kTcos203Atr) + ";" +
                               qem::cardsim::kVarentekCardNumber.data() +
                               ";00A4040C07D2760000030102;00A4020C024371\n";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto folder = qem::testing::FreshTempPath("provider");
    std::filesystem::create_directories(folder);
    for (const char* file : {"qemcsp.so", "qemCSPx.so", "qemcsp.sig"})
      std::filesystem::copy_file(std::string(QEM_STAGE) + "/" + file, folder / file);
    qem::testing::WriteWholeFile(folder / "qemcspx.ini", c.ini);
    {
      const HMODULE copy = LoadLibraryA((folder / "qemcsp.so").c_str());
      ASSERT_TRUE(copy);
      ASSERT_EQ(reinterpret_cast<HRESULT (*)()>(GetProcAddress(copy, "DllRegisterServer"))(), S_OK);
      (void)FreeLibrary(copy);
    }
    const auto r = Program("lsass", {"container", ReaderContainer()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, c.reads ? expected : "\n");
  }
  // The stage's provider is the registered one again.
  ASSERT_EQ(reinterpret_cast<HRESULT (*)()>(GetProcAddress(s_shim, "DllRegisterServer"))(), S_OK);
}

// The user key of the logon certificate: its public key and the certificate itself.
TEST_F(CspLogon, UserKeyIsTheLogonCertificatesKey) {
  const std::string blob = qem::testing::TempPath("logon.blob");
  const std::string cert = qem::testing::TempPath("logon-export.der");
  const auto r = Program("lsass", {"export", ReaderContainer(), blob, cert});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(cert), qem::testing::ReadWholeFile(LogonCertificateFile()));
  EXPECT_EQ(qem::testing::ReadWholeFile(blob).size(), 20u + 128u);
}

// A 3DES key that openssl wrapped for the logon key is unwrapped on the card and decrypts a CBC
// message; a key of the wrong length fails with no data out.
TEST_F(CspLogon, WrappedSessionKeyIsUnwrappedOnTheCard) {
  std::string sessionKey;
  for (int i = 0; i < 24; ++i) sessionKey += static_cast<char>(0x31 + i * 5);
  const std::string pem = qem::testing::TempPath("logon-pub2.pem");
  ASSERT_EQ(RunCommand({"openssl", "x509", "-inform", "DER", "-in", LogonCertificateFile(),
                        "-pubkey", "-noout", "-out", pem})
                .exitCode,
            0);
  const auto wrapBlob = [&](const std::string& key) {
    const std::string in = qem::testing::TempPath("logon-session.key");
    const std::string out = qem::testing::TempPath("logon-session.wrapped");
    qem::testing::WriteWholeFile(in, key);
    EXPECT_EQ(RunCommand({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", pem, "-in", in,
                          "-out", out})
                  .exitCode,
              0);
    const std::string wrapped = qem::testing::ReadWholeFile(out);
    std::string blob = qem::testing::Hex("01 02 00 00 03 66 00 00 00 A4 00 00");
    blob.append(wrapped.rbegin(), wrapped.rend());
    const std::string file = qem::testing::TempPath("logon-session.blob");
    qem::testing::WriteWholeFile(file, blob);
    return file;
  };
  const std::string iv = "A1A2A3A4A5A6A7A8";
  const std::string plain = "Logon-Daten fuer den Kartenleser " + std::string(40, 'k');
  const std::string plainFile = qem::testing::TempPath("logon-plain.txt");
  const std::string cipherFile = qem::testing::TempPath("logon-cipher.bin");
  qem::testing::WriteWholeFile(plainFile, plain);
  std::string keyHex;
  for (unsigned char b : sessionKey) {
    static const char kDigits[] = "0123456789abcdef";
    keyHex += kDigits[b >> 4];
    keyHex += kDigits[b & 15];
  }
  ASSERT_EQ(RunCommand({"openssl", "enc", "-des-ede3-cbc", "-K", keyHex, "-iv", iv, "-in",
                        plainFile, "-out", cipherFile})
                .exitCode,
            0);
  const std::string out = qem::testing::TempPath("logon-decrypted.txt");
  const std::string pin(qem::cardsim::kGlobalPinValue);
  auto r = Program("lsass", {"decrypt", ReaderContainer(), wrapBlob(sessionKey), iv, cipherFile,
                             out, "-1", pin});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(out), plain);

  std::filesystem::remove(out);
  r = Program("lsass", {"decrypt", ReaderContainer(), wrapBlob(sessionKey.substr(0, 16)), iv,
                        cipherFile, out, "-1", pin});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The logon PIN Windows hands over signs on the card itself; openssl verifies the signature.
TEST_F(CspLogon, StoredPinSignsOnTheCard) {
  const std::string in = qem::testing::TempPath("logon-data.bin");
  const std::string out = qem::testing::TempPath("logon-sig.bin");
  qem::testing::WriteWholeFile(in, "logon challenge");
  const auto r = Program("lsass", {"sign", ReaderContainer(), "sha1", in, out,
                                   std::string(qem::cardsim::kGlobalPinValue)});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string signature = qem::testing::ReadWholeFile(out);
  ASSERT_EQ(signature.size(), 128u);
  std::reverse(signature.begin(), signature.end());
  const std::string sig = qem::testing::TempPath("logon-sig-be.bin");
  qem::testing::WriteWholeFile(sig, signature);
  const std::string pem = qem::testing::TempPath("logon-pub.pem");
  ASSERT_EQ(RunCommand({"openssl", "x509", "-inform", "DER", "-in", LogonCertificateFile(),
                        "-pubkey", "-noout", "-out", pem})
                .exitCode,
            0);
  const auto verified = RunCommand({"openssl", "dgst", "-sha1", "-verify", pem, "-signature", sig, in});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// While another holder keeps the reader mutex, the card is not used: the call fails and the
// card sees no command.
TEST_F(CspLogon, HeldReaderMutexKeepsTheCardUntouched) {
  const HANDLE mutex = CreateMutexA(nullptr, TRUE,
                                    ("SEM_Mutex_" + qem::testing::VpcdReaderName(CSP_LOGON_READER, 0)).c_str());
  ASSERT_TRUE(mutex);
  const std::string in = qem::testing::TempPath("mutex-data.bin");
  const std::string out = qem::testing::TempPath("mutex-sig.bin");
  qem::testing::WriteWholeFile(in, "logon challenge");
  s_engine->ClearLog();
  const auto r = Program("lsass", {"sign", ReaderContainer(), "sha1", in, out,
                                   std::string(qem::cardsim::kGlobalPinValue)},
                         {"QEM_CSP_MUTEX_WAIT_MS=300"});
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("0x80090001"), std::string::npos) << r.output;
  for (const auto& record : s_engine->Log())
    EXPECT_TRUE(record.apdu.empty()) << "the card was used without the mutex: " << record.command;
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

// Without a PIN, and with a card whose retry counter is no longer full, nothing is signed; the
// PIN is never sent to such a card.
TEST_F(CspLogon, PinIsTriedOnlyOnAFullRetryCounter) {
  const std::string in = qem::testing::TempPath("logon-data2.bin");
  const std::string out = qem::testing::TempPath("logon-sig2.bin");
  qem::testing::WriteWholeFile(in, "logon challenge");
  auto r = Program("lsass", {"sign", ReaderContainer(), "sha1", in, out});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("0x80090001"), std::string::npos) << r.output;  // NTE_BAD_UID

  // One wrong try leaves two: 63 C2.
  (void)s_engine->Transmit(qem::testing::Hex("00 20 00 00 06") + "000000");
  ASSERT_EQ(s_engine->Retries(kGlobalPin), 2);
  s_engine->ClearLog();
  r = Program("lsass", {"sign", ReaderContainer(), "sha1", in, out,
                        std::string(qem::cardsim::kGlobalPinValue)});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("0x80090001"), std::string::npos) << r.output;
  for (const auto& record : s_engine->Log())
    EXPECT_FALSE(record.command == "Verify" && record.apdu.size() > 5) << "the PIN went to the card";
  EXPECT_EQ(s_engine->Retries(kGlobalPin), 2);
  // The right PIN restores the counter for the other cases.
  (void)s_engine->Transmit(qem::testing::Hex("00 20 00 00 06") +
                           std::string(qem::cardsim::kGlobalPinValue));
  EXPECT_EQ(s_engine->Retries(kGlobalPin), 3);
}

#else
// A reader that its maker's CT-API driver serves is read through the driver: reset of the
// terminal, then the card's commands (its TCOS card holds no logon certificate).
// Its own suite name: the program runs beside the PC/SC one under CTest.
class CspLogonCtApi : public CspLogon {};

TEST_F(CspLogonCtApi, CherryKeyboardIsReadThroughItsCtApiDriver) {
  const std::string log = qem::testing::TempPath("ctapi.log");
  std::filesystem::remove(log);
  const auto r = Program("lsass", {"container", ReaderContainer()},
                         {"QEM_CTAPI_LOG=" + log, "QEM_CTAPI_PKI=" + qem::testing::PkiDir()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "\n");
  const std::string commands = qem::testing::ReadWholeFile(log);
  EXPECT_NE(commands.find("CT 2011000000"), std::string::npos) << commands;
  EXPECT_NE(commands.find("ICC1 00A4020C022F02"), std::string::npos) << commands;
  EXPECT_NE(commands.find("ICC1 00A4040C07D2760000030102"), std::string::npos) << commands;
}

#endif

}  // namespace
