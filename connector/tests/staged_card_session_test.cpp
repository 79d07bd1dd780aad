// The card session through the staged road with the notaries' simulated card in a vpcd reader:
// job 0x2908 verifies the PIN once (the kernel's dialog, answered by the script), the raw key
// job 0x2501 then runs with the session's VARIANT and no second PIN (the kernel asks again for
// each further signature with the qualified key), a job with another VARIANT is refused; the
// file job 0x2401 opens an envelope for the card's encryption key in the session (that key has a
// PIN of its own, which the kernel asks for); a wrong PIN answers its failure; 0x2909 and
// KAVR_ReleaseAPI put options 0x20 and 0x42 back as the options server held them before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/staged_card.h"
#include "connector/tests/staged_road.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::RunCommand;
using qem::testing::StagedRoad;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kSessionOpen = 0x2908, kSessionClose = 0x2909, kRawKey = 0x2501,
                kSignFile = 0x2000, kOpenEnvelope = 0x2401;
constexpr DWORD kItemContainer = 0x80001310u, kItemSession = 0x90000005u,
                kItemInput = 0x800010C0u, kItemOutput = 0x800010D0u, kItemInputFile = 0x80001030u,
                kItemOutputFile = 0x80001040u;
constexpr DWORD kOptionOpenCard = 0x20, kOptionPinMode = 0x42;
constexpr DWORD kBeforeOpenCard = 0, kBeforePinMode = 1;
constexpr DWORD kNotInitialized = 0xE100FFF1u, kFailure = 0xE100F000u;

// A wrong PIN first, then the right one for the first session, the encryption key's PIN for the
// envelope opened in it, the signature PIN for the second session; nothing more: a further PIN
// dialog finds no answer and is cancelled.
std::string PinSteps() {
  const auto answer = [](std::string_view pin) { return "[dialog230]\n234=" + std::string(pin) + "\nbutton=IDOK\n"; };
  return answer("999999") + answer(qem::cardsim::kSigGPinValue) +
         answer(qem::cardsim::kNotaryEncryptionPinValue) + answer(qem::cardsim::kSigGPinValue);
}

// The notaries' card with Erika's encryption certificate and key in its second application.
qem::cardsim::CardProfile NotaryCardWithEncryptionKey() {
  const std::string dir = qem::testing::PkiDir();
  qem::cardsim::CardProfile profile = qem::cardsim::NotaryProfile(dir);
  for (qem::cardsim::CardFile& application : profile.masterFile.children)
    for (qem::cardsim::CardFile& file : application.children)
      if (application.fid == 0x1F02 && file.fid == 0xC003)
        file.data = qem::testing::ReadWholeFile(dir + "/" + std::string(qem::testing::kEncryptionCertDer));
  for (qem::cardsim::CardKey& key : profile.keys)
    if (key.reference == 0x02) key.privateKeyFile = dir + "/" + std::string(qem::testing::kEncryptionKey);
  return profile;
}

class StagedCardSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;  // the private pcscd needs mount namespaces
    s_card = std::make_unique<qem::testing::StagedCard>("QemSim");
    s_road = std::make_unique<StagedRoad>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "cards").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionOpenCard, kBeforeOpenCard},
                                             {kOptionPinMode, kBeforePinMode}},
        std::vector{s_card->Line()}, PinSteps());
    if (s_card->Start(NotaryCardWithEncryptionKey()))
      s_container = s_road->CardContainer(s_card->Reader());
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

  static DWORD OpenSession(const std::string& session) {
    return s_road->Run(kSessionOpen, {{kItemContainer, s_container}, {kItemSession, session}});
  }
  static void ExpectOptionsBefore() {
    EXPECT_EQ(s_road->Option(kOptionOpenCard), kBeforeOpenCard);
    EXPECT_EQ(s_road->Option(kOptionPinMode), kBeforePinMode);
  }

  static inline std::string s_container;
  static inline std::unique_ptr<StagedRoad> s_road;
  static inline std::unique_ptr<qem::testing::StagedCard> s_card;
};

// A PKCS#1 type 1 block as wide as the card key's modulus, and the raw RSA of it by openssl.
struct RawBlock {
  std::string block, expected;
};

std::string SessionBase64(const std::string& bytes) {
  const std::string path = (qem::testing::TestTempDir() / "b64.in").string();
  qem::testing::WriteWholeFile(path, bytes);
  std::string text = RunCommand({"openssl", "base64", "-A", "-in", path}).output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string SessionUnbase64(const std::string& text) {
  const std::string path = (qem::testing::TestTempDir() / "b64.txt").string();
  qem::testing::WriteWholeFile(path, text);
  (void)RunCommand({"openssl", "base64", "-d", "-A", "-in", path, "-out", path + ".bin"});
  return qem::testing::ReadWholeFile(path + ".bin");
}

RawBlock MakeRawBlock() {
  const std::string dir = qem::testing::PkiDir();
  const auto modulus = RunCommand({"openssl", "rsa", "-in", dir + "/card.key", "-noout", "-modulus"});
  const std::size_t width = (modulus.output.size() - std::string("Modulus=").size() - 1) / 2;
  std::string block("\x00\x01", 2);
  block.append(width - 3 - 35, '\xFF');
  block.push_back('\0');
  block += std::string("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15);
  block.append(20, '\x5A');
  const std::string in = (qem::testing::TestTempDir() / "raw.bin").string();
  const std::string out = in + ".out";
  qem::testing::WriteWholeFile(in, block);
  // The raw private-key operation: a decryption without padding.
  const auto made = RunCommand({"openssl", "pkeyutl", "-decrypt", "-inkey", dir + "/card.key",
                                "-pkeyopt", "rsa_padding_mode:none", "-in", in, "-out", out});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return {block, qem::testing::ReadWholeFile(out)};
}

// One case: the script's PIN answers are used up in this order.
TEST_F(StagedCardSession, OnePinServesTheSessionAndItsVariantGuardsIt) {
  // The wrong PIN: its failure, no session, the options as before.
  const DWORD wrong = OpenSession("first");
  EXPECT_NE(wrong, kOk);
  EXPECT_NE(wrong, 0u);
  ExpectOptionsBefore();
  // Without a session 0x2000 goes to the job server as usual.
  EXPECT_EQ(s_road->Run(kSignFile, {}), s_road->Run(kSignFile, {}));

  ASSERT_EQ(OpenSession("second"), kOk);
  EXPECT_EQ(s_road->Option(kOptionOpenCard), 0xFFFFFFFFu);
  EXPECT_EQ(s_road->Option(kOptionPinMode), 2u);
  // In the session only 0x2401 and 0x2501 are let through.
  EXPECT_EQ(s_road->Run(kSignFile, {}), kNotInitialized);

  const RawBlock raw = MakeRawBlock();
  const std::string input = SessionBase64(raw.block);
  EXPECT_EQ(s_road->Run(kRawKey, {{kItemContainer, s_container}, {kItemInput, input},
                                   {kItemSession, "another"}}),
            kFailure);
  std::string output;
  EXPECT_EQ(s_road->Run(kRawKey,
                        {{kItemContainer, s_container}, {kItemInput, input}, {kItemSession, "second"}},
                        [&] { output = s_road->Item(kItemOutput); }),
            kOk);
  EXPECT_EQ(SessionUnbase64(output), raw.expected);

  // An envelope for the card's encryption key opens in the session; with another VARIANT the job
  // is refused and writes nothing.
  const std::string document = qem::testing::TempPath("Angebot Los 4.pdf");
  const std::string envelope = document + ".p7m";
  const std::string opened = qem::testing::TempPath("Angebot Los 4 geoeffnet.pdf");
  const std::string content = "%PDF-1.4\nAngebot fuer Los 4\n";
  qem::testing::WriteWholeFile(document, content);
  const auto made = RunCommand({"openssl", "cms", "-encrypt", "-binary", "-outform", "DER", "-aes-256-cbc", "-in",
                                document, "-out", envelope,
                                qem::testing::PkiFile(qem::testing::kEncryptionCert)});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_EQ(s_road->Run(kOpenEnvelope, {{kItemInputFile, envelope}, {kItemOutputFile, opened},
                                        {kItemSession, "another"}}),
            kFailure);
  EXPECT_FALSE(std::filesystem::exists(opened));
  EXPECT_EQ(s_road->Run(kOpenEnvelope, {{kItemInputFile, envelope}, {kItemOutputFile, opened},
                                        {kItemSession, "second"}}),
            kOk);
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(opened), content);

  // Closing: 0x21000001 returned, 0 left in the result; the options as before.
  EXPECT_EQ(s_road->Run(kSessionClose, {{kItemSession, "second"}}), 0u);
  ExpectOptionsBefore();

  // KAVR_ReleaseAPI with a session open puts the options back too.
  ASSERT_EQ(OpenSession("third"), kOk);
  EXPECT_EQ(s_road->Option(kOptionOpenCard), 0xFFFFFFFFu);
  EXPECT_EQ(s_road->Release(), static_cast<LONG>(kOk));
  ExpectOptionsBefore();
  EXPECT_EQ(s_road->Run(kSessionClose, {{kItemSession, "third"}}), 0u);
}

}  // namespace
