// qemP11's PIN functions on the staged road with the SigG card on STARCOS 2.3 in a vpcd reader,
// whose card application gives the kernel the signature PIN "SIGG;": the ISIS-MTT login
// verified by the card through the kernel's dialog (a wrong PIN is CKR_PIN_INCORRECT and
// costs a try), and C_SetPIN changing the card's PIN in the kernel's dialogs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/staged_card.h"
#include "connector/tests/staged_road.h"
#include "p11/p11_ids.h"
#include "p11/tests/p11_module.h"
#include "p11/tests/p11_staged_slots.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

constexpr char kWrongSigGPin[] = "000000";
constexpr char kNewSigGPin[] = "24681357";

// The kernel's PIN dialogs in the order the one test below opens them: the ISIS-MTT login
// with a wrong PIN and with the right one; C_SetPIN's current PIN and the new one twice; the
// login with the new PIN.
std::string PinChangeSteps() {
  const std::string right(qem::cardsim::kSigGPinValue);
  std::string steps;
  for (const std::string& pin :
       {std::string(kWrongSigGPin), right, right, std::string(kNewSigGPin),
        std::string(kNewSigGPin), std::string(kNewSigGPin)})
    steps += "[dialog230]\n234=" + pin + "\nbutton=IDOK\n";
  return steps;
}

// The card's answers to the commands of one name since the log was cleared.
std::vector<unsigned> AnswersTo(const qem::cardsim::CardEngine& card, const std::string& command) {
  std::vector<unsigned> answers;
  for (const auto& record : card.Log())
    if (record.command == command) answers.push_back(record.sw);
  return answers;
}

class P11Pins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;  // the private pcscd needs mount namespaces
    const std::string stage = std::getenv("QEM_STAGE_DIR");
    s_card = std::make_unique<qem::testing::StagedCard>("QemPin");
    s_road = std::make_unique<qem::testing::StagedRoad>(
        stage, (qem::testing::TestTempDir() / "pins").string(),
        std::vector<std::pair<DWORD, DWORD>>{},
        std::vector{s_card->Line()}, PinChangeSteps());
    // The ISIS-MTT profile is read beside the module: a copy in a folder of its own.
    const std::filesystem::path folder = qem::testing::TestTempDir() / "pin-module";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(stage) / "qemP11.so", folder / "qemP11.so",
                               std::filesystem::copy_options::overwrite_existing);
    qem::testing::WriteWholeFile((folder / "qemp11.ini").string(),
                                 "[Profiles]\nDefault=ISIS-MTT\n");
    s_module = (folder / "qemP11.so").string();
    s_inserted = s_card->Start(qem::cardsim::Spk23SigGProfile(qem::testing::PkiDir()));
    s_container = s_road->CardContainer(s_card->Reader());
    s_slot = p11_test::StagedSlotOf(*s_road, s_card->Reader());
  }
  static void TearDownTestSuite() {
    if (!s_road) return;
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_card.reset();
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the private pcscd needs root";
    ASSERT_TRUE(s_inserted) << "the SigG card never reached its reader";
    ASSERT_FALSE(s_container.empty()) << "the kernel never identified the SigG card";
    ASSERT_NE(s_slot, 0u);
  }

  static inline std::string s_module, s_container;
  static inline CK_SLOT_ID s_slot = 0;
  static inline bool s_inserted = false;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::unique_ptr<qem::testing::StagedCard> s_card;
};

// One test, since the dialog answers are taken in order. The module never compares a PIN
// itself: what the application passes is not looked at, the card decides.
TEST_F(P11Pins, IsisMttLoginAndPinChangeAreTheCardsVerdicts) {
  qem::testing::P11Module p11(s_module);
  ASSERT_TRUE(p11.Loaded());
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(p11->C_OpenSession(s_slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  CK_SESSION_INFO info{};
  unsigned char given[] = "804917";

  s_card->Engine().ClearLog();
  EXPECT_EQ(p11->C_Login(session, CKU_USER, given, 6), CKR_PIN_INCORRECT);
  EXPECT_EQ(AnswersTo(s_card->Engine(), "Verify"), std::vector<unsigned>{0x63C2}) << "one try spent";
  EXPECT_EQ(s_card->Engine().Retries(qem::cardsim::kSigGPin), 2);
  ASSERT_EQ(p11->C_GetSessionInfo(session, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RO_PUBLIC_SESSION);

  s_card->Engine().ClearLog();
  EXPECT_EQ(p11->C_Login(session, CKU_USER, given, 6), CKR_OK);
  EXPECT_EQ(AnswersTo(s_card->Engine(), "Verify").back(), 0x9000u);
  EXPECT_EQ(s_card->Engine().Retries(qem::cardsim::kSigGPin), 3);
  ASSERT_EQ(p11->C_GetSessionInfo(session, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RO_USER_FUNCTIONS);
  EXPECT_EQ(p11->C_Logout(session), CKR_OK);

  // The PINs passed here are not the card's: the kernel's dialogs ask for both.
  unsigned char oldPin[] = "111111", newPin[] = "222222";
  s_card->Engine().ClearLog();
  EXPECT_EQ(p11->C_SetPIN(session, oldPin, 6, newPin, 6), CKR_OK);
  EXPECT_EQ(AnswersTo(s_card->Engine(), "ChangeReferenceData"), std::vector<unsigned>{0x9000});

  s_card->Engine().ClearLog();
  EXPECT_EQ(p11->C_Login(session, CKU_USER, nullptr, 0), CKR_OK) << "the new PIN is the card's";
  EXPECT_EQ(AnswersTo(s_card->Engine(), "Verify").back(), 0x9000u);
  EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);
}

}  // namespace
