// Data objects on the office card (CardOS M4.4, claimed by its card application) in a vpcd
// reader of the staged road, with the data objects switched on (qemp11.ini beside a copy of the
// module, and the registry key): pkcs11-tool writes one, a new process reads it back, a private
// one is sensitive before the PIN, deleting the last leaves no directory, and a CREATE FILE the
// card refuses keeps the old directory and the operational phase.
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
#include "p11/tests/counting_jobs.h"
#include "p11/tests/p11_module.h"
#include "p11/tests/p11_staged_slots.h"
#include "platform/contract/token_ids.h"
#include "platform/os/registry.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"
#include "testing/sanitizer_runtime.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> DataObjectTool(std::vector<std::string> args) {
return qem::testing::WithSanitizerRuntime(std::move(args));
}

std::string DataObjectLoginSteps(int logins) {
  std::string steps;
  for (int i = 0; i < logins; ++i)
    steps += "[dialog230]\n234=" + std::string(qem::cardsim::kPukValue) + "\nbutton=IDOK\n";
  return steps;
}

class P11DataObjects : public ::testing::Test {
 protected:
  // The logins' PIN (the card application's first PIN object, the PUK) in the dialog, once for
  // each test that logs in.
  static void SetUpTestSuite() { StartRoad("data-objects", DataObjectLoginSteps(2)); }
  static void StartRoad(const std::string& runDir, const std::string& dialogSteps) {
    if (geteuid() != 0) return;  // the private pcscd needs mount namespaces
    const std::string stage = std::getenv("QEM_STAGE_DIR");
    s_card = std::make_unique<qem::testing::StagedCard>("QemData");
    s_road = std::make_unique<qem::testing::StagedRoad>(
        stage, (qem::testing::TestTempDir() / runDir).string(),
        std::vector<std::pair<DWORD, DWORD>>{},
        std::vector{s_card->Line()}, dialogSteps);
    // The module reads its data-object switch beside itself: a copy in a folder of its own.
    const fs::path folder = qem::testing::TestTempDir() / (runDir + "-module");
    fs::create_directories(folder);
    fs::copy_file(fs::path(stage) / "qemP11.so", folder / "qemP11.so",
                  fs::copy_options::overwrite_existing);
    qem::testing::WriteWholeFile((folder / "qemp11.ini").string(),
                                 "[P15DATAOBJECTS]\nSupport=4444\nApplication=Quillbox Test\n");
    s_module = (folder / "qemP11.so").string();
    HKEY notes = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Lotus\\Notes", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &notes, nullptr) == ERROR_SUCCESS) {
      const char description[] = "Notes Client";
      RegSetValueExA(notes, "Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(description),
                     sizeof description);
      RegCloseKey(notes);
    }
    s_inserted =
        s_card->Start(qem::cardsim::ProfileByName("cardos-m44-office", qem::testing::PkiDir()));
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
    ASSERT_TRUE(s_inserted) << "the office card never reached its reader";
    ASSERT_FALSE(s_container.empty()) << "the kernel never identified the office card";
    ASSERT_NE(s_slot, 0u);
  }

  static std::string Directory() { return s_card->Engine().FileData({0x5015, 0x4444, 0x5C01}); }
  static std::vector<std::string> Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"pkcs11-tool", "--module", s_module, "--slot",
                               std::to_string(s_slot)});
    return DataObjectTool(std::move(args));
  }

  static inline std::string s_module, s_container;
  static inline CK_SLOT_ID s_slot = 0;
  static inline bool s_inserted = false;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::unique_ptr<qem::testing::StagedCard> s_card;
};

// Finds the one data object of that label in an open session.
CK_OBJECT_HANDLE DataObjectByLabel(qem::testing::P11Module& p11, CK_SESSION_HANDLE session,
                                   const std::string& label) {
  CK_OBJECT_CLASS data = CKO_DATA;
  CK_ATTRIBUTE find[] = {{CKA_CLASS, &data, sizeof data},
                         {CKA_LABEL, const_cast<char*>(label.data()), label.size()}};
  CK_OBJECT_HANDLE found[2] = {};
  CK_ULONG count = 0;
  EXPECT_EQ(p11->C_FindObjectsInit(session, find, 2), CKR_OK);
  EXPECT_EQ(p11->C_FindObjects(session, found, 2, &count), CKR_OK);
  EXPECT_EQ(p11->C_FindObjectsFinal(session), CKR_OK);
  return count == 1 ? found[0] : CK_INVALID_HANDLE;
}

TEST_F(P11DataObjects, WrittenByOneProcessReadByTheNext) {
  const std::string value = qem::testing::TempPath("data-object.bin");
  qem::testing::WriteWholeFile(value, "Notizen fuer das Angebot");
  const auto written =
      qem::testing::RunCommand(Tool({"--write-object", value, "--type", "data", "--label",
                                     "angebot"}));
  ASSERT_EQ(written.exitCode, 0) << written.output;
  EXPECT_FALSE(Directory().empty()) << "the card holds the directory";

  const std::string read = qem::testing::TempPath("data-object-read.bin");
  const auto readBack = qem::testing::RunCommand(
      Tool({"--read-object", "--type", "data", "--label", "angebot", "-o", read}));
  ASSERT_EQ(readBack.exitCode, 0) << readBack.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(read), "Notizen fuer das Angebot");

  const auto deleted =
      qem::testing::RunCommand(Tool({"--delete-object", "--type", "data", "--label", "angebot"}));
  ASSERT_EQ(deleted.exitCode, 0) << deleted.output;
  EXPECT_TRUE(Directory().empty()) << "no directory is left after the last object";
  EXPECT_EQ(s_card->Engine().Phase(), 0x10);
}

TEST_F(P11DataObjects, PrivateObjectIsSensitiveAndARefusedCreateChangesNothing) {
  qem::testing::P11Module p11(s_module);
  ASSERT_TRUE(p11.Loaded());
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(p11->C_OpenSession(s_slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                               &session),
            CKR_OK);
  CK_OBJECT_CLASS data = CKO_DATA;
  CK_BBOOL yes = CK_TRUE;
  char label[] = "privat";
  char secret[] = "nur mit PIN";
  CK_ATTRIBUTE privateObject[] = {{CKA_CLASS, &data, sizeof data},
                                  {CKA_TOKEN, &yes, 1},
                                  {CKA_PRIVATE, &yes, 1},
                                  {CKA_LABEL, label, sizeof label - 1},
                                  {CKA_VALUE, secret, sizeof secret - 1}};
  CK_OBJECT_HANDLE created = 0;
  ASSERT_EQ(p11->C_CreateObject(session, privateObject, 5, &created), CKR_OK);
  const std::string directory = Directory();
  EXPECT_FALSE(directory.empty());
  ASSERT_EQ(p11->C_Finalize(nullptr), CKR_OK);

  // A new start: the object comes from the card, its value is not readable before the PIN.
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  count = 8;
  ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  ASSERT_EQ(p11->C_OpenSession(s_slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                               &session),
            CKR_OK);
  const CK_OBJECT_HANDLE loaded = DataObjectByLabel(p11, session, "privat");
  ASSERT_NE(loaded, CK_INVALID_HANDLE);
  char buffer[64];
  CK_ATTRIBUTE valueOf[] = {{CKA_VALUE, buffer, sizeof buffer}};
  EXPECT_EQ(p11->C_GetAttributeValue(session, loaded, valueOf, 1), CKR_INFORMATION_SENSITIVE);

  // More than the card holds: CREATE FILE is refused, the directory and the phase stay.
  const std::string big(9000, 'x');
  char bigLabel[] = "gross";
  CK_BBOOL no = CK_FALSE;
  CK_ATTRIBUTE tooBig[] = {{CKA_CLASS, &data, sizeof data},
                           {CKA_TOKEN, &yes, 1},
                           {CKA_PRIVATE, &no, 1},
                           {CKA_LABEL, bigLabel, sizeof bigLabel - 1},
                           {CKA_VALUE, const_cast<char*>(big.data()), big.size()}};
  EXPECT_EQ(p11->C_CreateObject(session, tooBig, 5, &created), CKR_FUNCTION_FAILED);
  EXPECT_EQ(Directory(), directory);
  EXPECT_EQ(s_card->Engine().Phase(), 0x10);
  EXPECT_EQ(DataObjectByLabel(p11, session, "gross"), CK_INVALID_HANDLE);

  // An object of the session only: made and destroyed in the module, the card untouched.
  char sessionLabel[] = "sitzung";
  CK_ATTRIBUTE sessionObject[] = {{CKA_CLASS, &data, sizeof data},
                                  {CKA_TOKEN, &no, 1},
                                  {CKA_LABEL, sessionLabel, sizeof sessionLabel - 1}};
  CK_OBJECT_HANDLE made = 0;
  ASSERT_EQ(p11->C_CreateObject(session, sessionObject, 3, &made), CKR_OK);
  EXPECT_EQ(Directory(), directory);
  EXPECT_EQ(DataObjectByLabel(p11, session, "sitzung"), made);
  EXPECT_EQ(p11->C_DestroyObject(session, made), CKR_OK);
  EXPECT_EQ(DataObjectByLabel(p11, session, "sitzung"), CK_INVALID_HANDLE);

  // A new label goes to the card's directory; the class is read-only and nothing is written.
  char newLabel[] = "vertraulich";
  CK_ATTRIBUTE relabel[] = {{CKA_LABEL, newLabel, sizeof newLabel - 1}};
  ASSERT_EQ(p11->C_SetAttributeValue(session, loaded, relabel, 1), CKR_OK);
  const std::string relabelled = Directory();
  EXPECT_NE(relabelled.find("vertraulich"), std::string::npos);
  CK_OBJECT_CLASS other = CKO_CERTIFICATE;
  CK_ATTRIBUTE reclass[] = {{CKA_CLASS, &other, sizeof other}};
  EXPECT_EQ(p11->C_SetAttributeValue(session, loaded, reclass, 1), CKR_ATTRIBUTE_READ_ONLY);
  EXPECT_EQ(Directory(), relabelled);

  EXPECT_EQ(p11->C_DestroyObject(session, loaded), CKR_OK);
  EXPECT_EQ(DataObjectByLabel(p11, session, "vertraulich"), CK_INVALID_HANDLE);
  EXPECT_TRUE(Directory().empty());
  EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);
}

// C_Login on a token with data objects has the kernel verify the user's PIN ("01;") on the
// card, once for the application: a second session shows the login, and its own C_Login is told
// so without a verification job or a command to the card. C_Logout sends the card logout and
// ends the login of both.
TEST_F(P11DataObjects, LoginIsVerifiedOnTheCard) {
  qem::testing::P11Module p11(s_module);
  ASSERT_TRUE(p11.Loaded());
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(p11->C_OpenSession(s_slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                               &session),
            CKR_OK);
  s_card->Engine().ClearLog();
  ASSERT_EQ(p11->C_Login(session, CKU_USER, nullptr, 0), CKR_OK);
  bool verified = false;
  for (const auto& record : s_card->Engine().Log())
    verified |= record.command == "Verify" && record.sw == 0x9000;
  EXPECT_TRUE(verified) << "the card verified the PIN";
  CK_SESSION_INFO info{};
  ASSERT_EQ(p11->C_GetSessionInfo(session, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RW_USER_FUNCTIONS);
  CK_TOKEN_INFO token{};
  ASSERT_EQ(p11->C_GetTokenInfo(s_slot, &token), CKR_OK);
  EXPECT_FALSE(token.flags & CKF_WRITE_PROTECTED);

  CK_SESSION_HANDLE second = 0;
  ASSERT_EQ(p11->C_OpenSession(s_slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                               &second),
            CKR_OK);
  ASSERT_EQ(p11->C_GetSessionInfo(second, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RW_USER_FUNCTIONS) << "a later session starts logged in";
  {
    const qem::testing::CountingJobs jobs;
    ASSERT_TRUE(jobs.Registered());
    s_card->Engine().ClearLog();
    EXPECT_EQ(p11->C_Login(second, CKU_USER, nullptr, 0), CKR_USER_ALREADY_LOGGED_IN);
    EXPECT_EQ(jobs.Count(QEMJOB_JOB_VERIFYPIN), 0u) << "the standing login was verified again";
    for (const auto& record : s_card->Engine().Log())
      EXPECT_NE(record.command, "Verify") << "the second login reached the card";
  }
  EXPECT_EQ(p11->C_Logout(session), CKR_OK);
  for (const CK_SESSION_HANDLE open : {session, second}) {
    ASSERT_EQ(p11->C_GetSessionInfo(open, &info), CKR_OK);
    EXPECT_EQ(info.state, CKS_RW_PUBLIC_SESSION);
  }
  EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);
}

// A private object read in a new start: sensitive before the login, its value after it (the
// card checks the PIN the kernel verified); after the logout a fresh object list finds it
// sensitive again.
TEST_F(P11DataObjects, PrivateObjectIsReadAfterTheLogin) {
  qem::testing::P11Module p11(s_module);
  ASSERT_TRUE(p11.Loaded());
  const auto openSession = [&](CK_SESSION_HANDLE& session) {
    ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
    CK_SLOT_ID slots[8];
    CK_ULONG count = 8;
    ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
    ASSERT_EQ(p11->C_OpenSession(s_slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                                 &session),
              CKR_OK);
  };
  CK_SESSION_HANDLE session = 0;
  openSession(session);
  CK_OBJECT_CLASS data = CKO_DATA;
  CK_BBOOL yes = CK_TRUE;
  char label[] = "geheim";
  const std::string secret = "Kalkulation, nur mit PIN";
  CK_ATTRIBUTE privateObject[] = {{CKA_CLASS, &data, sizeof data},
                                  {CKA_TOKEN, &yes, 1},
                                  {CKA_PRIVATE, &yes, 1},
                                  {CKA_LABEL, label, sizeof label - 1},
                                  {CKA_VALUE, const_cast<char*>(secret.data()), secret.size()}};
  CK_OBJECT_HANDLE created = 0;
  ASSERT_EQ(p11->C_CreateObject(session, privateObject, 5, &created), CKR_OK);
  ASSERT_EQ(p11->C_Finalize(nullptr), CKR_OK);

  char buffer[64];
  CK_ATTRIBUTE valueOf[] = {{CKA_VALUE, buffer, sizeof buffer}};
  openSession(session);
  CK_OBJECT_HANDLE loaded = DataObjectByLabel(p11, session, "geheim");
  ASSERT_NE(loaded, CK_INVALID_HANDLE);
  EXPECT_EQ(p11->C_GetAttributeValue(session, loaded, valueOf, 1), CKR_INFORMATION_SENSITIVE);
  ASSERT_EQ(p11->C_Login(session, CKU_USER, nullptr, 0), CKR_OK);
  valueOf[0].ulValueLen = sizeof buffer;
  ASSERT_EQ(p11->C_GetAttributeValue(session, loaded, valueOf, 1), CKR_OK);
  EXPECT_EQ(std::string(buffer, valueOf[0].ulValueLen), secret);
  EXPECT_EQ(p11->C_Logout(session), CKR_OK);
  ASSERT_EQ(p11->C_Finalize(nullptr), CKR_OK);

  openSession(session);
  loaded = DataObjectByLabel(p11, session, "geheim");
  ASSERT_NE(loaded, CK_INVALID_HANDLE);
  valueOf[0].ulValueLen = sizeof buffer;
  EXPECT_EQ(p11->C_GetAttributeValue(session, loaded, valueOf, 1), CKR_INFORMATION_SENSITIVE)
      << "the logout reached the card";
  EXPECT_EQ(p11->C_DestroyObject(session, loaded), CKR_OK);
  EXPECT_TRUE(Directory().empty());
  EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);
}

// A road of its own, since the dialog answers are taken in order: a wrong PUK first, then the
// right one.
class P11DataObjectLogins : public P11DataObjects {
 protected:
  static void SetUpTestSuite() {
    StartRoad("data-object-logins", "[dialog230]\n234=87654321\nbutton=IDOK\n" +
                                        DataObjectLoginSteps(1));
  }
};

// A PIN the card refuses is CKR_PIN_INCORRECT: a try spent and the session public; the right
// one then logs in and the card's counter is full again.
TEST_F(P11DataObjectLogins, AWrongPinIsRefusedByTheCard) {
  qem::testing::P11Module p11(s_module);
  ASSERT_TRUE(p11.Loaded());
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(p11->C_OpenSession(s_slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                               &session),
            CKR_OK);
  const int full = s_card->Engine().Retries(0x00);
  EXPECT_EQ(p11->C_Login(session, CKU_USER, nullptr, 0), CKR_PIN_INCORRECT);
  EXPECT_EQ(s_card->Engine().Retries(0x00), full - 1);
  CK_SESSION_INFO info{};
  ASSERT_EQ(p11->C_GetSessionInfo(session, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RW_PUBLIC_SESSION);

  EXPECT_EQ(p11->C_Login(session, CKU_USER, nullptr, 0), CKR_OK);
  EXPECT_EQ(s_card->Engine().Retries(0x00), full);
  ASSERT_EQ(p11->C_GetSessionInfo(session, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RW_USER_FUNCTIONS);
  EXPECT_EQ(p11->C_Logout(session), CKR_OK);
  EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);
}

}  // namespace
