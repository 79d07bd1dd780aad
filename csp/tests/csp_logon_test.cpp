// The provider in a logon process (csptool copied as "lsass"), on a TCOS 2.03 card of the card
// simulator in a vpcd reader of a private pcscd: the logon preparation reads the card itself and
// PP_CONTAINER answers ATR ";" GID ";" the logon certificate's select path.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/os/library.h"
#include "platform/os/win_errors.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::RunCommand;

constexpr char kTcos203Atr[] = "3BBA96008131865D0064000002033180900000";

// A certificate for smart-card logon, made by openssl.
std::string LogonCertificate() {
  const std::string key = qem::testing::TempPath("logon.key");
  const std::string der = qem::testing::TempPath("logon.der");
  const auto made = RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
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
    s_pcscd = new qem::testing::PcscDaemon({qem::testing::VpcdLine("Logon", s_port)});
    auto profile = qem::cardsim::FamilyProfile("varentek", qem::testing::PkiDir());
    profile.atr = qem::testing::Hex(kTcos203Atr);
    // The NKS application gets a logon certificate in 4371 beside erika's in 4331.
    for (auto& df : profile.masterFile.children)
      if (df.aid == qem::cardsim::kTcos3NksAid)
        df.children.push_back(qem::cardsim::CardFile::Transparent(0x4371, LogonCertificate()));
    s_engine = new qem::cardsim::CardEngine(profile);
    s_card = new qem::cardsim::VpcdCard(*s_engine, s_port);
    s_card->Insert();
    s_cardPresent = qem::testing::WaitForCard(qem::testing::VpcdReaderName("Logon", 0), true);
    s_shim = LoadLibraryA((std::string(QEM_STAGE) + "/qemcsp.so").c_str());
    const auto registerServer =
        s_shim ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(s_shim, "DllRegisterServer")) : nullptr;
    s_registered = registerServer && registerServer() == S_OK;
    // The logon process: csptool under the program name the provider tests for.
    s_folder = qem::testing::TempPath("logon-programs");
    std::filesystem::create_directories(s_folder);
    std::filesystem::copy_file(std::string(QEM_STAGE) + "/csptool", s_folder + "/lsass",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::string(QEM_STAGE) + "/csptool", s_folder + "/notepad",
                               std::filesystem::copy_options::overwrite_existing);
  }
  static void TearDownTestSuite() {
    delete s_card;
    delete s_engine;
    delete s_pcscd;
    if (s_shim) (void)FreeLibrary(s_shim);
  }
  void SetUp() override {
    ASSERT_TRUE(s_registered);
    ASSERT_TRUE(s_cardPresent);
  }

  static qem::testing::CommandResult Program(const char* name, std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "LD_LIBRARY_PATH=" + std::string(QEM_STAGE), s_folder + "/" + name});
#ifdef QEM_MODULE_TOOL_PRELOAD
    args.insert(args.begin() + 1, {"LD_PRELOAD=" QEM_MODULE_TOOL_PRELOAD, "ASAN_OPTIONS=detect_leaks=0"});
#endif
    return RunCommand(args);
  }
  static std::string ReaderContainer() {
    return "\\\\.\\" + qem::testing::VpcdReaderName("Logon", 0) + "\\";
  }

  static inline int s_port = 0;
  static inline qem::testing::PcscDaemon* s_pcscd = nullptr;
  static inline qem::cardsim::CardEngine* s_engine = nullptr;
  static inline qem::cardsim::VpcdCard* s_card = nullptr;
  static inline HMODULE s_shim = nullptr;
  static inline bool s_registered = false;
  static inline bool s_cardPresent = false;
  static inline std::string s_folder;
};

TEST_F(CspLogon, ReaderContainerAnswersAtrGidAndTheLogonCertificatesPath) {
  const auto r = Program("lsass", {"container", ReaderContainer()});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, std::string(kTcos203Atr) + ";" + qem::cardsim::kVarentekCardNumber.data() +
                          ";00A4040C07D2760000030102;00A4020C024371\n");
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

}  // namespace
