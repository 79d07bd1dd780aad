// qemP11 on the staged road with two vpcd readers, the notaries' card in the second one, and
// the soft token: slots in reader order, the card's token and objects as pkcs11-tool lists
// them, its certificate read back, and a signature with its key (PIN in the kernel's dialog,
// answered by the script) that openssl verifies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/staged_card.h"
#include "connector/tests/staged_road.h"
#include "p11/tests/certificate_key_id.h"
#include "p11/tests/p11_module.h"
#include "p11/tests/p11_staged_slots.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/card_profile.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"
#include "testing/sanitizer_runtime.h"

namespace {

using qem::testing::RunCommand;

std::vector<std::string> CardTool(std::vector<std::string> args) {
return qem::testing::WithSanitizerRuntime(std::move(args));
}

// The kernel's PIN dialog, once per signature the tests make.
std::string PinSteps() {
  std::string steps;
  for (int i = 0; i < 8; ++i)
    steps += "[dialog230]\n234=" + std::string(qem::cardsim::kSigGPinValue) + "\nbutton=IDOK\n";
  return steps;
}

class P11Cards : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;  // the private pcscd needs mount namespaces
    s_stage = std::getenv("QEM_STAGE_DIR");
    s_card = std::make_unique<qem::testing::StagedCard>("QemSim");
    s_road = std::make_unique<qem::testing::StagedRoad>(
        s_stage, (qem::testing::TestTempDir() / "cards").string(),
        std::vector<std::pair<DWORD, DWORD>>{}, std::vector{s_card->Line()}, PinSteps());
    s_cardReader = s_card->Reader();
    s_inserted = s_card->Start(qem::cardsim::NotaryProfile(qem::testing::PkiDir()));
    // The kernel identifies the card in the background; its key is there once it is. The soft
    // token comes up in the background too: the slots are counted once both are there.
    s_container = s_road->CardContainer(s_cardReader);
    s_softToken = !s_road->SoftTokenContainer().empty();
  }
  static void TearDownTestSuite() {
    if (!s_road) return;
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_card.reset();
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the private pcscd needs root";
    ASSERT_TRUE(s_inserted) << "the card never reached " << s_cardReader;
    ASSERT_FALSE(s_container.empty()) << "the kernel never registered the card's key";
    ASSERT_TRUE(s_softToken) << "the soft token never registered its key";
  }

  std::string Module() const { return s_stage + "/qemP11.so"; }

  static inline std::string s_stage, s_cardReader, s_container;
  static inline bool s_inserted = false, s_softToken = false;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::unique_ptr<qem::testing::StagedCard> s_card;
};

// The kernel's readers as the road reports them (job 0x3201): name, card name, card identifier;
// an index whose status is 0 holds no reader and is left out, as the module leaves it out.
struct KernelReader {
  std::string name, cardName, cardId;
};

std::vector<KernelReader> KernelReaders(qem::testing::StagedRoad& road) {
  std::vector<KernelReader> readers;
  road.Run(0x3201, {}, [&] {
    const int count = std::atoi(road.Item(0x80001100u).c_str());
    for (int n = 0; n < count; ++n)
      if (std::atoi(road.Item(0x80001130u + n).c_str()) != 0)
        readers.push_back({road.Item(0x80001110u + n), road.Item(0x80001280u + n),
                           road.Item(0x80001230u + n)});
  });
  return readers;
}

std::string Padded(const std::string& text, std::size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, ' ');
  return out;
}

// Slots follow the kernel's readers in its order; the empty reader is a slot without a token;
// the card's token is labelled "<slot ID> <card name>" (cut to 32 with " ..."), its serial the
// card identifier's last 16 characters.
TEST_F(P11Cards, SlotsFollowTheKernelsReadersAndTheCardIsAToken) {
  const std::vector<KernelReader> readers = KernelReaders(*s_road);
  ASSERT_EQ(readers.size(), 3u) << "Soft-Slot and the two vpcd readers";
  qem::testing::P11Module p11(Module());
  ASSERT_TRUE(p11.Loaded());
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  ASSERT_EQ(p11->C_GetSlotList(CK_FALSE, slots, &count), CKR_OK);
  ASSERT_EQ(count, readers.size());
  CK_SLOT_ID cardSlot = 0;
  for (CK_ULONG i = 0; i < count; ++i) {
    SCOPED_TRACE(readers[i].name);
    EXPECT_EQ(slots[i], i + 1);
    CK_SLOT_INFO slot{};
    ASSERT_EQ(p11->C_GetSlotInfo(slots[i], &slot), CKR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(slot.slotDescription), 64),
              Padded(readers[i].name, 64));
    CK_TOKEN_INFO token{};
    const CK_RV rv = p11->C_GetTokenInfo(slots[i], &token);
    if (readers[i].name == qem::testing::VpcdReaderName("QemSim", 0)) {
      EXPECT_EQ(rv, CKR_TOKEN_NOT_PRESENT);
      EXPECT_FALSE(slot.flags & CKF_TOKEN_PRESENT);
      continue;
    }
    ASSERT_EQ(rv, CKR_OK);
    if (readers[i].name != s_cardReader) continue;
    cardSlot = slots[i];
    std::string label = std::to_string(slots[i]) + " " + readers[i].cardName;
    if (label.size() > 32) label = label.substr(0, 28) + " ...";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(token.label), 32), Padded(label, 32));
    const std::string& id = readers[i].cardId;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(token.serialNumber), 16),
              Padded(id.size() > 16 ? id.substr(id.size() - 16) : id, 16));
    EXPECT_TRUE(token.flags & CKF_PROTECTED_AUTHENTICATION_PATH);
  }
  EXPECT_NE(cardSlot, 0u) << "the card's reader is a slot with a token";
  EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);
}

// pkcs11-tool in a child: the card's certificates each with a public and a private key of one
// CKA_ID, the signature certificate read back as the card holds it, and SHA-256 and SHA-1
// signatures with its key (PIN typed into the kernel's dialog by the script) that openssl
// verifies.
TEST_F(P11Cards, PkcsToolReadsTheCardsCertificateAndSignsWithItsKey) {
  CK_SLOT_ID slot = 0;
  const std::vector<KernelReader> readers = KernelReaders(*s_road);
  for (std::size_t i = 0; i < readers.size(); ++i)
    if (readers[i].name == s_cardReader) slot = i + 1;
  ASSERT_NE(slot, 0u);
  const std::string slotText = std::to_string(slot);
  const auto objects =
      RunCommand(CardTool({"pkcs11-tool", "--module", Module(), "--slot", slotText, "-O"}));
  ASSERT_EQ(objects.exitCode, 0) << objects.output;
  // The certificate's own key identifier: the same id in any slot.
  const std::string id = p11_test::SubjectKeyIdHex(qem::testing::PkiFile("card.der"));
  ASSERT_FALSE(id.empty());
  for (const char* kind : {"Certificate Object", "Public Key Object", "Private Key Object"}) {
    const std::size_t at = objects.output.find(kind);
    ASSERT_NE(at, std::string::npos) << kind << "\n" << objects.output;
    EXPECT_NE(objects.output.find("ID:         " + id, at), std::string::npos) << kind;
  }

  const std::string cardDer = qem::testing::ReadWholeFile(qem::testing::PkiFile("card.der"));
  const std::string read = qem::testing::TempPath("card-read.der");
  const auto readBack =
      RunCommand(CardTool({"pkcs11-tool", "--module", Module(), "--slot", slotText,
                           "--read-object", "--type", "cert", "--id", id, "-o", read}));
  ASSERT_EQ(readBack.exitCode, 0) << readBack.output;
  EXPECT_EQ(qem::testing::ReadWholeFile(read), cardDer);
  // A stored URI with the soft token's certificate id names its certificate beside the card
  // readers as it does alone: the id holds no slot number.
  const std::string softPem = qem::testing::TempPath("soft-read.pem");
  const std::string softDer = qem::testing::TempPath("soft-read.der");
  std::string uri = "pkcs11:type=cert;id=";
  const std::string softId = p11_test::SubjectKeyIdHex(qem::testing::PkiFile("erika.der"));
  for (size_t i = 0; i + 1 < softId.size(); i += 2) uri += "%" + softId.substr(i, 2);
  const auto softBack = RunCommand(
      CardTool({"p11tool", "--provider", Module(), "--export", uri, "--outfile", softPem}));
  ASSERT_EQ(softBack.exitCode, 0) << softBack.output;
  ASSERT_EQ(RunCommand({"openssl", "x509", "-in", softPem, "-outform", "DER", "-out", softDer}).exitCode, 0);
  EXPECT_EQ(qem::testing::ReadWholeFile(softDer),
            qem::testing::ReadWholeFile(qem::testing::PkiFile("erika.der")));

  const std::string pem = qem::testing::TempPath("card-pub.pem");
  ASSERT_EQ(RunCommand({"openssl", "x509", "-inform", "DER", "-in", qem::testing::PkiFile("card.der"),
                        "-pubkey", "-noout", "-out", pem})
                .exitCode,
            0);
  const std::string in = qem::testing::TempPath("card-in.bin");
  qem::testing::WriteWholeFile(in, "Angebot, mit der Karte signiert\n");
  const struct {
    const char* mechanism;
    const char* digest;
  } cases[] = {{"SHA256-RSA-PKCS", "-sha256"}, {"SHA1-RSA-PKCS", "-sha1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mechanism);
    const std::string sig = qem::testing::TempPath(std::string("card-sig-") + c.mechanism);
    const auto signedByTool =
        RunCommand(CardTool({"pkcs11-tool", "--module", Module(), "--slot", slotText, "--login",
                             "--sign", "-m", c.mechanism, "--id", id, "-i", in, "-o", sig}));
    ASSERT_EQ(signedByTool.exitCode, 0) << signedByTool.output;
    const auto verified =
        RunCommand({"openssl", "dgst", c.digest, "-verify", pem, "-signature", sig, in});
    EXPECT_NE(verified.output.find("Verified OK"), std::string::npos) << verified.output;
  }
}

// The card pulled under an open session: the blocking C_WaitForSlotEvent names its slot, and
// after the refresh the session answers CKR_SESSION_CLOSED. The card goes back in at the end,
// for the cases that run after this one in the same process.
TEST_F(P11Cards, ARemovedCardIsASlotEventAndClosesItsSessions) {
  CK_SLOT_ID cardSlot = 0;
  const std::vector<KernelReader> readers = KernelReaders(*s_road);
  for (std::size_t i = 0; i < readers.size(); ++i)
    if (readers[i].name == s_cardReader) cardSlot = i + 1;
  ASSERT_NE(cardSlot, 0u);
  qem::testing::P11Module p11(Module());
  ASSERT_TRUE(p11.Loaded());
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  CK_SESSION_HANDLE session = 0;
  ASSERT_EQ(p11->C_OpenSession(cardSlot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);

  s_card->Remove();
  ASSERT_TRUE(qem::testing::WaitForCard(s_cardReader, false));
  CK_SLOT_ID event = 0;
  ASSERT_EQ(p11->C_WaitForSlotEvent(0, &event, nullptr), CKR_OK);
  EXPECT_EQ(event, cardSlot);
  CK_SLOT_INFO info{};
  ASSERT_EQ(p11->C_GetSlotInfo(cardSlot, &info), CKR_OK);
  EXPECT_FALSE(info.flags & CKF_TOKEN_PRESENT);
  CK_SESSION_INFO sessionInfo{};
  EXPECT_EQ(p11->C_GetSessionInfo(session, &sessionInfo), CKR_SESSION_CLOSED);
  EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);

  s_card->Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(s_cardReader, true));
  s_container = s_road->CardContainer(s_cardReader);
  EXPECT_FALSE(s_container.empty()) << "the card came back";
}

// The ISIS-MTT login profile (qemp11.ini beside a copy of the module): the PIN the application
// gives is never compared in the module, not even the delivered profile PIN 804917; the kernel
// verifies the signature PIN "SIGG;", which the notaries' card does not have, so the login
// fails, the session stays public and a logout finds no login. The token is write-protected:
// only read-only sessions.
TEST_F(P11Cards, IsisMttLoginIsLeftToTheKernel) {
  CK_SLOT_ID cardSlot = 0;
  const std::vector<KernelReader> readers = KernelReaders(*s_road);
  for (std::size_t i = 0; i < readers.size(); ++i)
    if (readers[i].name == s_cardReader) cardSlot = i + 1;
  ASSERT_NE(cardSlot, 0u);
  const std::filesystem::path folder = qem::testing::TestTempDir() / "isis-mtt-module";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(Module(), folder / "qemP11.so",
                             std::filesystem::copy_options::overwrite_existing);
  qem::testing::WriteWholeFile((folder / "qemp11.ini").string(), "[Profiles]\nDefault=ISIS-MTT\n");
  qem::testing::P11Module p11((folder / "qemP11.so").string());
  ASSERT_TRUE(p11.Loaded());
  ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
  CK_SLOT_ID slots[8];
  CK_ULONG count = 8;
  ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
  CK_SESSION_HANDLE session = 0, readWrite = 0;
  EXPECT_EQ(p11->C_OpenSession(cardSlot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                               &readWrite),
            CKR_TOKEN_WRITE_PROTECTED);
  ASSERT_EQ(p11->C_OpenSession(cardSlot, CKF_SERIAL_SESSION, nullptr, nullptr, &session), CKR_OK);
  unsigned char oldPin[] = "123456", newPin[] = "654321";
  EXPECT_EQ(p11->C_SetPIN(0xDEAD, oldPin, 6, newPin, 6), CKR_SESSION_HANDLE_INVALID);

  unsigned char profilePin[] = "804917";
  EXPECT_EQ(p11->C_Login(session, CKU_USER, profilePin, 6), CKR_FUNCTION_FAILED)
      << "a PIN compared in the module would be a PIN built in";
  CK_SESSION_INFO info{};
  ASSERT_EQ(p11->C_GetSessionInfo(session, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RO_PUBLIC_SESSION);
  EXPECT_EQ(p11->C_Logout(session), CKR_USER_NOT_LOGGED_IN) << "the refused login left nothing to end";
  EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);
}

}  // namespace
