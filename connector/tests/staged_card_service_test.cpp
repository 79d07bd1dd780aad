// Faults from outside the road while a card signs: the notaries' simulated card in a vpcd reader
// of the private pcscd, read by the plain PC/SC module, and file signatures (job 0x2000) through
// the staged road. The card service going away during the signature command (a crash, an
// upgrade), and the card pulled at that command (after the PIN was checked), each fail the job
// with a box that says why, write nothing, and leave the running kernel able to sign the next
// job once the service and the card are back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/staged_card.h"
#include "connector/tests/staged_road.h"
#include "testing/bytes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::RunCommand;
using qem::testing::StagedRoad;

constexpr DWORD kServiceOk = 0x21000001u, kServiceCancelled = 0xE100FFF5u;
constexpr DWORD kServiceSignFile = 0x2000, kServiceReaderInfo = 0x3201;
constexpr DWORD kServiceInputFile = 0x80001030u, kServiceFormat = 0x80001090u,
                kServiceContainer = 0x80001310u, kServiceReader = 0x80001110u,
                kServiceCardName = 0x80001280u;
constexpr LONG kServiceDetached = 1;
constexpr const char* kServiceLost = "Die Verbindung zum Kartendienst (pcscd) ist abgebrochen";
constexpr const char* kServiceCommunication =
    "Bei der Kommunikation mit der Karte ist ein Fehler aufgetreten.";

// What the card does when the signature command comes.
enum class AtSignature { kAnswer, kServiceStops, kCardPulled };

// Enough PIN answers for every signature of the suite: each one with the qualified key asks.
std::string ServicePinSteps() {
  std::string steps;
  for (int i = 0; i < 8; ++i)
    steps += "[dialog230]\n234=" + std::string(qem::cardsim::kSigGPinValue) + "\nbutton=IDOK\n";
  return steps;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class StagedCardService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;  // the private pcscd needs mount namespaces
    s_card = std::make_unique<qem::testing::StagedCard>("QemSim");
    s_runDir = (qem::testing::TestTempDir() / "service").string();
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"), s_runDir,
                                          std::vector<std::pair<DWORD, DWORD>>{},
                                          std::vector{s_card->Line()}, ServicePinSteps());
    // Thrown out of the engine, an exception ends the card's connection: to vpcd the card is
    // pulled while the command is in flight.
    const bool inserted = s_card->Start(
        qem::cardsim::NotaryProfile(qem::testing::PkiDir()),
        [](qem::cardsim::CardEngine&, const std::string& apdu, std::string&) {
          if (apdu.rfind(qem::testing::Hex("002A9E9A"), 0) != 0) return false;
          const AtSignature mode = s_mode.exchange(AtSignature::kAnswer);
          if (mode == AtSignature::kAnswer) return false;
          if (mode == AtSignature::kServiceStops) s_road->StopCardService();
          throw std::runtime_error("the card is gone");
        });
    if (inserted) s_container = s_road->CardContainer(s_card->Reader());
  }
  static void TearDownTestSuite() {
    if (!s_road) return;
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_card.reset();
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the private pcscd needs root";
    ASSERT_FALSE(s_container.empty()) << "the kernel never registered the card's key";
  }

  static std::string HostLog() {
    return qem::testing::ReadFileOrEmpty(s_runDir + "/runtime/quillbox/qemSEMx.log");
  }
  // The card name the kernel reports for the reader; empty when it lists none there.
  static std::string CardName() {
    std::string name;
    (void)s_road->Run(kServiceReaderInfo, {{kServiceReader, s_card->Reader()}},
                      [&] { name = s_road->Item(kServiceCardName); });
    return name;
  }
  // Asks until the kernel lists a card in the reader (present) or none; false after 30 s.
  static bool KernelSeesCard(bool present) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CardName().empty() == present) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }
  // The card put in again (after its connection ended), and the kernel's identification of it.
  static void PutCardBack() {
    s_card->Remove();
    s_card->Insert();
    ASSERT_TRUE(qem::testing::WaitForCard(s_card->Reader(), true));
    ASSERT_TRUE(KernelSeesCard(true)) << "the kernel did not take the card up again";
  }
  // A detached signature of a fresh document with the card's key; `shown` gets the host's log
  // written meanwhile (the boxes and dialogs the script answered).
  static DWORD Sign(const std::string& name, std::string& document, std::string& shown) {
    document = qem::testing::TempPath(name + ".txt");
    qem::testing::WriteWholeFile(document, "Angebot " + name + ", Los 3, Zimmerarbeiten.\n");
    const std::size_t before = HostLog().size();
    const DWORD result =
        s_road->Run(kServiceSignFile, {{kServiceInputFile, document},
                                       {kServiceContainer, s_container},
                                       {kServiceFormat, kServiceDetached}});
    shown = HostLog().substr(before);
    return result;
  }
  static void ExpectSignedAndValid(const std::string& name) {
    std::string document, shown;
    ASSERT_EQ(Sign(name, document, shown), kServiceOk) << shown;
    const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-noverify", "-inform",
                                      "DER", "-in", document + ".p7s", "-content", document,
                                      "-out", "/dev/null"});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
  }

  static inline std::string s_runDir, s_container;
  static inline std::atomic<AtSignature> s_mode{AtSignature::kAnswer};
  static inline std::unique_ptr<StagedRoad> s_road;
  static inline std::unique_ptr<qem::testing::StagedCard> s_card;
};

struct ServiceFault {
  const char* name;
  AtSignature at;
  const char* said;     // the box the job shows
  const char* notSaid;  // a box it must not show instead
};

TEST_F(StagedCardService, AFaultAtTheSignatureCommandSaysWhyAndTheNextSignatureWorks) {
  ExpectSignedAndValid("vorher");
  const ServiceFault faults[] = {
      {"the card service stops", AtSignature::kServiceStops, kServiceLost, kServiceCommunication},
      {"the card is pulled", AtSignature::kCardPulled, kServiceCommunication, kServiceLost},
  };
  for (const ServiceFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    s_mode = fault.at;
    std::string document, shown;
    const DWORD result = Sign(fault.name, document, shown);
    EXPECT_EQ(s_mode.load(), AtSignature::kAnswer) << "the signature command never came";
    EXPECT_NE(result, kServiceOk);
    EXPECT_NE(result, 0u);
    EXPECT_NE(result, kServiceCancelled) << "a fault is not a cancel";
    EXPECT_EQ(Occurrences(shown, fault.said), 1u) << shown;
    EXPECT_EQ(Occurrences(shown, fault.notSaid), 0u) << shown;
    EXPECT_FALSE(std::filesystem::exists(document + ".p7s")) << "nothing half-written";
    // The kernel drops the card that went (with its service or alone), and takes it up again
    // once the service (on its old socket) and the card are back; it is not restarted.
    EXPECT_TRUE(KernelSeesCard(false)) << "the kernel still lists the card that went";
    if (fault.at == AtSignature::kServiceStops) s_road->StartCardService();
    PutCardBack();
    ExpectSignedAndValid(std::string(fault.name) + " danach");
  }
}

}  // namespace
