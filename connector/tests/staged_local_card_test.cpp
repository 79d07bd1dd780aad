// The local card job 0x2001 through the staged road: a private installation holds a card
// application (connector_card_application_fixture, as qem2rub.so) under whose name the kernel
// reports the simulated CardOS M4.3 card, "Studierendenausweis RUB"; the notaries' card is the
// card with another name. The soft token's reader is switched off in qem0.ini, so the readers
// are the two slots of one vpcd line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::RunCommand;
using qem::testing::StagedRoad;

constexpr DWORD kLocalOk = 0x21000001u;
constexpr DWORD kLocalSignDigest = 0x2001, kLocalReaderInfo = 0x3201;
constexpr LONG kLocalMode = 0x40000000;
constexpr DWORD kLocalContainer = 0x80001310u, kLocalInput = 0x800010C0u, kLocalOutput = 0x800010D0u,
                kLocalReader = 0x80001110u, kLocalCardName = 0x80001280u;
constexpr char kStudentCard[] = "Studierendenausweis RUB";

std::string LocalBase64(const std::string& bytes) {
  const std::string path = qem::testing::TempPath("local.in");
  qem::testing::WriteWholeFile(path, bytes);
  std::string text = RunCommand({"openssl", "base64", "-A", "-in", path}).output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The SHA-1 DigestInfo of the text, by openssl.
std::string Sha1DigestInfo(const std::string& text) {
  const std::string path = qem::testing::TempPath("local.doc");
  qem::testing::WriteWholeFile(path, text);
  const auto made = RunCommand({"openssl", "dgst", "-sha1", "-binary", "-out", path + ".sha1", path});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return qem::testing::Hex("3021300906052B0E03021A05000414") + qem::testing::ReadWholeFile(path + ".sha1");
}

bool CommandSent(const qem::cardsim::CardEngine& card, const std::string& apdu) {
  for (const qem::cardsim::ApduRecord& record : card.Log())
    if (record.apdu.rfind(apdu, 0) == 0) return true;
  return false;
}

class StagedLocalCard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;  // the private pcscd needs mount namespaces
    const std::filesystem::path dir = qem::testing::TestTempDir();
    s_installation = std::make_unique<qem::testing::PrivateInstallation>(std::getenv("QEM_STAGE_DIR"),
                                                                         (dir / "installation").string());
    const std::string folder = s_installation->Folder();
    std::filesystem::copy_file(QEM_CARD_APPLICATION_FIXTURE, folder + "/qem2rub.so",
                               std::filesystem::copy_options::overwrite_existing);
    {
      std::ofstream ini(folder + "/qem0.ini", std::ios::app);
      ini << "\n[Modules]\nqem0pfx.dll=ignore\n";
    }
    const int port = qem::testing::FreePortPair();
    // One PIN answer: only the main path may ask for the PIN.
    const std::string pin = "[dialog230]\n234=" + std::string(qem::cardsim::kSigGPinValue) + "\nbutton=IDOK\n";
    s_road = std::make_unique<StagedRoad>(folder, (dir / "road").string(), std::vector<std::pair<DWORD, DWORD>>{},
                                          std::vector{qem::testing::VpcdLine("QemSim", port)}, pin);
    const std::string pki = qem::testing::PkiDir();
    s_student = std::make_unique<qem::cardsim::CardEngine>(qem::cardsim::FamilyProfile("cardos-m43", pki));
    s_notary = std::make_unique<qem::cardsim::CardEngine>(qem::cardsim::NotaryProfile(pki));
    s_studentSlot = std::make_unique<qem::cardsim::VpcdCard>(*s_student, port);
    s_notarySlot = std::make_unique<qem::cardsim::VpcdCard>(*s_notary, port + 1);
    s_studentSlot->Insert();
    s_notarySlot->Insert();
    s_readers = {qem::testing::VpcdReaderName("QemSim", 0), qem::testing::VpcdReaderName("QemSim", 1)};
    if (qem::testing::WaitForCard(s_readers[0], true) && qem::testing::WaitForCard(s_readers[1], true)) {
      s_container = s_road->CardContainer(s_readers[0]);
      s_notaryContainer = s_road->CardContainer(s_readers[1]);
    }
  }
  static void TearDownTestSuite() {
    if (!s_road) return;
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_studentSlot.reset();
    s_notarySlot.reset();
    s_student.reset();
    s_notary.reset();
    s_installation.reset();
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the private pcscd needs root";
    ASSERT_FALSE(s_container.empty()) << "the kernel never registered the CardOS card's key";
    ASSERT_FALSE(s_notaryContainer.empty()) << "the kernel never registered the notaries' card";
  }

  // The card name the kernel reports for the reader; empty when it names none.
  static std::string CardName(const std::string& reader) {
    std::string name;
    (void)s_road->Run(kLocalReaderInfo, {{kLocalReader, reader}}, [&] { name = s_road->Item(kLocalCardName); });
    return name;
  }

  static DWORD SignLocally(const std::string& digestInfo, std::string& signature) {
    return s_road->Run(kLocalSignDigest, {{kLocalContainer, s_container}, {kLocalInput, LocalBase64(digestInfo)}},
                       kLocalMode, [&] { signature = s_road->Item(kLocalOutput, kLocalMode); });
  }

  static inline std::unique_ptr<qem::testing::PrivateInstallation> s_installation;
  static inline std::unique_ptr<StagedRoad> s_road;
  static inline std::unique_ptr<qem::cardsim::CardEngine> s_student, s_notary;
  static inline std::unique_ptr<qem::cardsim::VpcdCard> s_studentSlot, s_notarySlot;
  static inline std::vector<std::string> s_readers;
  static inline std::string s_container, s_notaryContainer;
};

// One case: the second reader's card is taken out half-way, and the PIN answer is used once.
TEST_F(StagedLocalCard, RunsOnlyWhenTheLastNamedCardIsTheStudentCard) {
  ASSERT_EQ(CardName(s_readers[0]), kStudentCard);
  ASSERT_NE(CardName(s_readers[1]), "");
  ASSERT_NE(CardName(s_readers[1]), kStudentCard);
  const std::string digestInfo = Sha1DigestInfo("Angebot Los 7");

  // The second reader's card name counts: nothing is done, 0 stored and returned.
  s_student->ClearLog();
  std::string signature;
  EXPECT_EQ(SignLocally(digestInfo, signature), 0u);
  EXPECT_EQ(signature, "");
  EXPECT_FALSE(CommandSent(*s_student, qem::testing::Hex("0020"))) << "no PIN asked";
  EXPECT_FALSE(CommandSent(*s_student, qem::testing::Hex("00A4010002 4000")));

  // With the student card the last one named, the job runs on it.
  s_notarySlot->Remove();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!CardName(s_readers[1]).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(CardName(s_readers[1]), "") << "the kernel never noticed the card was taken out";
  s_student->ClearLog();
  EXPECT_EQ(SignLocally(digestInfo, signature), kLocalOk);
  const std::vector<qem::cardsim::ApduRecord> log = s_student->Log();
  std::vector<std::string> sent;
  for (const qem::cardsim::ApduRecord& record : log)
    if (!record.apdu.empty()) sent.push_back(qem::cardsim::DescribeRecord(record));
  // The PIN once through the kernel's dialog, then the job's own commands for CardOS M4.3 with
  // the signature over the DigestInfo.
  EXPECT_TRUE(CommandSent(*s_student, qem::testing::Hex("0020008106") + std::string(qem::cardsim::kSigGPinValue)));
  const char* const kLocalSteps[] = {"00A40100024000", "00220330", "002201B603830120", "002A9E9A"};
  for (const char* step : kLocalSteps) {
    SCOPED_TRACE(step);
    EXPECT_TRUE(CommandSent(*s_student, qem::testing::Hex(step)));
  }
  // The answer is the card's: the signature and its status word 9000. openssl recovers the
  // DigestInfo from it with the card certificate's key.
  const std::string answer = qem::testing::TempPath("local.answer");
  qem::testing::WriteWholeFile(answer + ".b64", signature + "\n");
  ASSERT_EQ(RunCommand({"openssl", "base64", "-d", "-A", "-in", answer + ".b64", "-out", answer}).exitCode, 0);
  std::string bytes = qem::testing::ReadWholeFile(answer);
  ASSERT_GT(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), qem::testing::Hex("9000"));
  qem::testing::WriteWholeFile(answer + ".sig", bytes.substr(0, bytes.size() - 2));
  const auto recovered = RunCommand({"openssl", "pkeyutl", "-verifyrecover", "-certin", "-inkey",
                                     qem::testing::PkiFile(qem::testing::kCardCert), "-in", answer + ".sig", "-out",
                                     answer + ".rec"});
  ASSERT_EQ(recovered.exitCode, 0) << recovered.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(answer + ".rec"), digestInfo);
  // The card is powered off on the way out: its PIN does not stay verified after the job. The
  // job's closing reaches the kernel after the answer, so the power-off may come a little later.
  std::vector<qem::cardsim::ApduRecord> last = s_student->Log();
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       (last.empty() || last.back().command != "PowerOff") && std::chrono::steady_clock::now() < until;
       last = s_student->Log())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back().command, "PowerOff") << ::testing::PrintToString(sent);
}

}  // namespace
