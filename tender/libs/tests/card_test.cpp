// pelmocard2 through its C interface against a private pcscd, a vpcd reader and the card
// simulator: a TCOS card whose serial data names the SignTrust issuer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tender/libs/card/pelmo_card.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

using Bytes = std::vector<unsigned char>;

// TCOS 2.0 Release 3, first row of the library's ATR table.
const std::string kTcosAtr(
    "\x3B\xBA\x96\x00\x81\x31\x86\x5D\x00\x64\x05\x60\x02\x03\x31\x80\x90\x00\x66", 19);

// The library hands its result to this callback with the context pointer from PelmoOutput_C. It
// appends, so a result delivered in several pieces still comes out whole.
void collect(void* context, const char* data, int length) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), data, data + length);
}
// A table with one entry, the write function. It is static because PelmoOutput_C carries only its
// address.
const void* const kSinkTable[] = {reinterpret_cast<const void*>(&collect)};

PelmoOutput_C sink(Bytes& out) { return PelmoOutput_C{&out, kSinkTable}; }
// Only pointer and length are passed on, so the bytes must live until the call returns. A
// temporary such as digestInfo(...) in the argument list does, as it lasts to the end of the full
// expression.
PelmoBuffer_C input(const Bytes& in) {
  return PelmoBuffer_C{in.data(), static_cast<uint32_t>(in.size())};
}

// Lets openssl hash the text and puts the DER header of a DigestInfo before the raw hash. SHA-1
// gives 15 + 20 = 35 bytes, the length 35 used in the mass-signing calls; SHA-256 gives 19 + 32 =
// 51.
Bytes digestInfo(const char* algorithm, const std::string& text) {
  const std::string file = qem::testing::TempPath("data.txt");
  qem::testing::WriteWholeFile(file, text);
  const std::string hash = qem::testing::TempPath("hash.bin");
  EXPECT_EQ(qem::testing::RunCommand({"openssl", "dgst", std::string("-") + algorithm, "-binary",
                                      "-out", hash, file})
                .exitCode,
            0);
  Bytes prefix;
  // Any name other than "sha1" gets the SHA-256 header, so only these two may be passed. The last
  // header byte is the hash length, 0x14 = 20 or 0x20 = 32.
  if (std::strcmp(algorithm, "sha1") == 0)
    prefix = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  else
    prefix = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
              0x01, 0x05, 0x00, 0x04, 0x20};
  const Bytes digest = qem::testing::ReadWholeFileBytes(hash);
  prefix.insert(prefix.end(), digest.begin(), digest.end());
  return prefix;
}

// openssl recovers the DigestInfo from the signature with the certificate's key.
bool verifiesWith(const std::string& certificateOrKey, bool isCertificate, const Bytes& data,
                  const Bytes& signature) {
  const std::string in = qem::testing::TempPath("in.bin"), sig = qem::testing::TempPath("sig.bin");
  qem::testing::WriteWholeFile(in, data);
  qem::testing::WriteWholeFile(sig, signature);
  // No digest option is given, so openssl compares the recovered block with the whole input. The
  // data must therefore be the complete DigestInfo, not the bare hash.
  std::vector<std::string> args = {"openssl", "pkeyutl", "-verify", "-in", in, "-sigfile", sig,
                                   "-inkey", certificateOrKey};
  args.push_back(isCertificate ? "-certin" : "-pubin");
  return qem::testing::RunCommand(args).exitCode == 0;
}

// Gives each test its own simulated card, port and pcscd. The setup runs from the inside out:
// keys, card profile, engine, daemon, card. The tests then work through the C functions alone,
// apart from a look into the engine in the mass-signing tests.
class PelmoCard : public ::testing::Test {
 protected:
  // An ASSERT that fails here ends the setup, and GoogleTest then skips the test body but still
  // runs TearDown.
  void SetUp() override {
    // A 1024-bit key for the operations whose commands carry the block in one length byte.
    m_shortKey = qem::testing::TempPath("short.key");
    ASSERT_EQ(qem::testing::RunCommand({"openssl", "genrsa", "-out", m_shortKey, "1024"}).exitCode, 0);
    m_shortPublic = qem::testing::TempPath("short.pub");
    ASSERT_EQ(qem::testing::RunCommand({"openssl", "pkey", "-in", m_shortKey, "-pubout", "-out",
                                        m_shortPublic})
                  .exitCode,
              0);
    qem::cardsim::CardProfile profile = qem::cardsim::BaseProfile(qem::testing::PkiDir());
    profile.atr = kTcosAtr;
    profile.keys.push_back({0x80, m_shortKey, qem::cardsim::kSigGPin});  // the deciphering key
    // The same key file under a second reference. PelmoMassCard makes this one the implicit
    // signature key, which gives signatures of 128 bytes.
    profile.keys.push_back({0x86, m_shortKey, qem::cardsim::kSigGPin});
    // The virtual call works because SetUp runs on the finished object; from a constructor it
    // would not reach the override in PelmoMassCard.
    profile.implicitSignatureKey = ImplicitKey();
    // The second application: DF 8000 / DF 8200 with the second certificate in EF 8220.
    using qem::cardsim::CardFile;
    profile.masterFile.children.push_back(CardFile::Dedicated(
        0x8000, "",
        {CardFile::Dedicated(
            0x8200, "",
            {CardFile::Transparent(0x8220, qem::testing::ReadPkiText("max.der"))})}));
    // The profile is moved into the engine, so every key and file has to be added before this
    // line.
    m_engine = std::make_unique<qem::cardsim::CardEngine>(std::move(profile));
    m_port = qem::testing::FreePortPair();
    // The daemon comes before the card, because the card connects to the port that the daemon's
    // vpcd reader listens on.
    m_daemon = std::make_unique<qem::testing::PcscDaemon>(
        std::vector{qem::testing::VpcdLine("QemSim", m_port)});
    m_card = std::make_unique<qem::cardsim::VpcdCard>(*m_engine, m_port);
    m_card->Insert();
    m_reader = qem::testing::VpcdReaderName("QemSim", 0);
    // Insertion reaches pcscd with a delay. Without the wait, a test could open the terminal while
    // the slot still looks empty.
    ASSERT_TRUE(qem::testing::WaitForCard(m_reader, true)) << m_daemon->Output();
  }
  // The library lets go of its terminals while pcscd still runs; then the card leaves, and the
  // daemon stops last.
  void TearDown() override {
    Pelmo_exit();
    m_card.reset();
    m_daemon.reset();
  }
  // Chooses which key the card signs with when the command names none.
  virtual std::uint8_t ImplicitKey() const { return qem::cardsim::kSigGKey; }

  // Enables the interface and walks through the terminals until the reader name matches, since the
  // order of the two slots is not relied on. On failure it returns 0 and records a non-fatal
  // error, so callers follow it with ASSERT_NE.
  PelmoHandle OpenCardTerminal() {
    EXPECT_EQ(Pelmo_enableInterface(1), 0);
    EXPECT_EQ(Pelmo_getTerminalNumber(), 2) << "both slots of the vpcd line";
    for (int32_t i = 0; i < Pelmo_getTerminalNumber(); ++i) {
      const PelmoHandle handle = Pelmo_openTerminal(i);
      PelmoTerminalInfo info;
      // The name is compared only after getTerminalInfo returned 0; before that, info is
      // uninitialised.
      if (handle && Pelmo_getTerminalInfo(handle, &info) == 0 && m_reader == info.name)
        return handle;
    }
    ADD_FAILURE() << "no terminal for " << m_reader;
    return 0;
  }

  std::string m_shortKey, m_shortPublic;
  int m_port = 0;
  // Declared before m_card, which works on a reference to it. Members are destroyed in reverse
  // order, so the engine outlives the card.
  std::unique_ptr<qem::cardsim::CardEngine> m_engine;
  std::unique_ptr<qem::testing::PcscDaemon> m_daemon;
  std::unique_ptr<qem::cardsim::VpcdCard> m_card;
  std::string m_reader;
};

// Runs without the fixture, so there is no reader behind these calls and the answers come from the
// library's own checks.
TEST(PelmoCardInterface, ExitAndHandleRules) {
  // pcsc-lite reads its socket's name once per process: name the one the daemons of the other
  // tests will serve before this test binds the library.
  const char* base = std::getenv("QEM_TEST_TMP");
  const std::string root = base && *base ? base : std::filesystem::temp_directory_path().string();
  // The last argument 0 keeps a socket name that is already set in the environment.
  setenv("PCSCLITE_CSOCK_NAME", (root + "/pcscd/pcscd.comm").c_str(), 0);
  EXPECT_EQ(Pelmo_getTerminalNumber(), 0) << "no interface enabled yet";
  EXPECT_EQ(Pelmo_openTerminal(0), 0);
  EXPECT_EQ(Pelmo_openTerminal(-1), 0);
  EXPECT_EQ(Pelmo_enableInterface(0), 0) << "no CT-API driver in the installation";
  EXPECT_EQ(Pelmo_getTerminalNumber(), 0);
  // Enabling reports 0 even for a kind that brings no terminal, so a caller has to look at the
  // number of terminals to learn whether anything was found.
  EXPECT_EQ(Pelmo_enableInterface(7), 0);
  EXPECT_EQ(Pelmo_closeTerminal(0x1234), static_cast<int32_t>(0x1000000C));
  EXPECT_EQ(Pelmo_readFBZ(0, 0), static_cast<int32_t>(0x1000000C));
  PelmoTerminalInfo info;
  // The null pointer is noticed before the handle: the same unknown handle gives ...04 here and
  // ...0C on the next line, where a real structure is passed.
  EXPECT_EQ(Pelmo_getTerminalInfo(0x1234, nullptr), static_cast<int32_t>(0x10000004));
  EXPECT_EQ(Pelmo_getTerminalInfo(0x1234, &info), static_cast<int32_t>(0x1000000C));
  uint8_t out[128];
  int32_t outLength = 128;
  EXPECT_EQ(Pelmo_calculateMassSignature(1, out, 35, nullptr, nullptr),
            static_cast<int32_t>(0x10000006)) << "the output pointer is checked first";
  EXPECT_EQ(Pelmo_calculateMassSignature(1, out, 35, out, &outLength),
            static_cast<int32_t>(0x1000000C));
  EXPECT_EQ(Pelmo_exit(), 0);
  // A second exit without any use in between is allowed and also returns 0.
  EXPECT_EQ(Pelmo_exit(), 0);
}

TEST_F(PelmoCard, TerminalInformationAndCardInformation) {
  const PelmoHandle handle = OpenCardTerminal();
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Pelmo_openTerminal(0), Pelmo_openTerminal(0)) << "the same terminal, the same handle";
  PelmoTerminalInfo info;
  ASSERT_EQ(Pelmo_getTerminalInfo(handle, &info), 0);
  // The kind reported here is 2 although the interface was enabled with 1: the two functions
  // number interfaces differently.
  EXPECT_EQ(info.interfaceKind, 2);
  EXPECT_EQ(info.pinPad, 0);
  EXPECT_EQ(std::string(info.manufacturerName), "");
  uint32_t words[32];
  // The card information is a 128-byte array, copied into 32 words so that it can be read as
  // numbers without alignment trouble. The model name is text from word 16 on, that is from byte
  // 64.
  std::memcpy(words, info.cardInfo, sizeof words);
  EXPECT_EQ(words[0], 0x00u) << "SignTrust: issuer key 00 in EF.GDO";
  EXPECT_EQ(words[1], 2u);
  EXPECT_EQ(words[7], 3u) << "retry counter of the signature PIN";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&words[16])), "SignTrust");

  // The other slot holds no card: its card information stays zero.
  for (int32_t i = 0; i < 2; ++i) {
    const PelmoHandle other = Pelmo_openTerminal(i);
    // Opening a terminal again returns the same handle, so this comparison leaves just the empty
    // slot.
    if (other == handle) continue;
    // info still holds the first terminal's data, so the zeros below also show that the call
    // overwrites the card information when no card is there.
    ASSERT_EQ(Pelmo_getTerminalInfo(other, &info), 0);
    EXPECT_EQ(std::vector<uint8_t>(info.cardInfo, info.cardInfo + 128), std::vector<uint8_t>(128, 0));
    EXPECT_EQ(Pelmo_readFBZ(other, 0), -1) << "no card ready";
  }
}

TEST_F(PelmoCard, PinCertificateAndSignatures) {
  const PelmoHandle handle = OpenCardTerminal();
  ASSERT_NE(handle, 0);
  // Five digits are refused without a card status. The next line proves that no try was lost: the
  // first wrong PIN sent to the card leaves 2 of 3.
  EXPECT_EQ(Pelmo_verifyPin(handle, "12345", 0), static_cast<int32_t>(0x30000000));
  // A refusal by the card is 0x40000000 plus its status word. In 63Cx the last digit is the number
  // of tries left, the same 2 that readFBZ returns next.
  EXPECT_EQ(Pelmo_verifyPin(handle, "000000", 0), static_cast<int32_t>(0x40000000 + 0x63C2));
  EXPECT_EQ(Pelmo_readFBZ(handle, 0), 2);
  EXPECT_EQ(Pelmo_verifyPin(handle, "123456", 0), 0);
  // The correct PIN sets the counter back to its full 3.
  EXPECT_EQ(Pelmo_readFBZ(handle, 0), 3);
  EXPECT_EQ(Pelmo_verifyPin(handle, nullptr, 0), static_cast<int32_t>(0x20000004))
      << "PIN-pad entry on a reader without a PIN pad";

  Bytes certificate;
  ASSERT_EQ(Pelmo_readCertificate(handle, sink(certificate), 0), 0);
  EXPECT_EQ(certificate, qem::testing::ReadPkiFile("erika.der"));
  // An index the card has no certificate for gets a code of its own and not an empty result with
  // 0.
  EXPECT_EQ(Pelmo_readCertificate(handle, sink(certificate), 9), static_cast<int32_t>(0x3000000A));

  for (const char* algorithm : {"sha1", "sha256"}) {
    const Bytes data = digestInfo(algorithm, "tender bid");
    Bytes signature;
    ASSERT_EQ(Pelmo_signData(handle, "123456", input(data), sink(signature)), 0) << algorithm;
    // 256 bytes are the block of a 2048-bit key, here the one that belongs to the certificate read
    // above.
    EXPECT_EQ(signature.size(), 256u);
    EXPECT_TRUE(verifiesWith(qem::testing::PkiFile("erika.pem"), true, data, signature)) << algorithm;
  }
  Bytes dropped;
  // Without a function table nothing can be written, whatever the context pointer is; the call
  // still signs and succeeds.
  EXPECT_EQ(Pelmo_signData(handle, "123456", input(digestInfo("sha1", "x")), PelmoOutput_C{&dropped, nullptr}), 0)
      << "a null sink drops the result";
  EXPECT_TRUE(dropped.empty());
  Bytes none;
  EXPECT_EQ(Pelmo_signData(handle, "654321", input(digestInfo("sha1", "x")), sink(none)),
            static_cast<int32_t>(0x40000000 + 0x63C2));
  EXPECT_TRUE(none.empty()) << "nothing written on failure";
}

TEST_F(PelmoCard, SecondApplicationCertificateAndDecipherment) {
  const PelmoHandle handle = OpenCardTerminal();
  ASSERT_NE(handle, 0);
  Bytes certificate;
  // Index 4 leads to the second application, whose certificate differs from the one at index 0, so
  // a mix-up of the two files would show.
  ASSERT_EQ(Pelmo_readCertificate(handle, sink(certificate), 4), 0);
  EXPECT_EQ(certificate, qem::testing::ReadPkiFile("max.der"));

  const std::string plain = qem::testing::TempPath("key.bin"), crypt = qem::testing::TempPath("key.enc");
  qem::testing::WriteWholeFile(plain, std::string("0123456789abcdef0123456789abcdef"));
  // openssl uses PKCS #1 v1.5 padding by default and makes a 128-byte block out of the 32 bytes.
  // The card holds the matching private key under 0x80, and the padding must be gone from the
  // recovered bytes.
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey",
                                      m_shortPublic, "-in", plain, "-out", crypt})
                .exitCode,
            0);
  Bytes recovered;
  ASSERT_EQ(Pelmo_decryptData(handle, "123456", input(qem::testing::ReadWholeFileBytes(crypt)),
                              sink(recovered)),
            0);
  EXPECT_EQ(recovered, qem::testing::ReadWholeFileBytes(plain));
}

TEST_F(PelmoCard, ExitForgetsHandles) {
  const PelmoHandle handle = OpenCardTerminal();
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Pelmo_closeTerminal(handle), 0);
  EXPECT_EQ(Pelmo_exit(), 0);
  // The handle does not survive Pelmo_exit. The enabled interface is forgotten as well, so a
  // caller has to enable it again before opening a terminal.
  EXPECT_EQ(Pelmo_closeTerminal(handle), static_cast<int32_t>(0x1000000C));
  EXPECT_EQ(Pelmo_getTerminalNumber(), 0) << "a new, empty process manager";
}

class PelmoMassCard : public PelmoCard {
 protected:
  // Points to the 1024-bit key set up in the base fixture, which is why the tests check against
  // m_shortPublic and not against a certificate.
  std::uint8_t ImplicitKey() const override { return 0x86; }
};

TEST_F(PelmoMassCard, MassSigningVerifiesAndStops) {
  const PelmoHandle handle = OpenCardTerminal();
  ASSERT_NE(handle, 0);
  ASSERT_EQ(Pelmo_initMassSign(handle, "123456"), 0);
  // 100 digests; every tenth signature is checked by openssl (each check is a process).
  for (int i = 0; i < 100; ++i) {
    Bytes data = digestInfo("sha1", "bid");
    // Overwriting the last hash byte makes 100 different inputs. They need not be the hash of any
    // text, because the check compares the DigestInfo bytes directly.
    data.back() = static_cast<unsigned char>(i);
    uint8_t out[256];
    // Goes in as the room in the buffer and comes back as the signature length, so it has to be
    // set again before each call.
    int32_t outLength = sizeof out;
    ASSERT_EQ(Pelmo_calculateMassSignature(handle, data.data(), static_cast<int32_t>(data.size()),
                                           out, &outLength),
              0);
    ASSERT_EQ(outLength, 128);
    if (i % 10 == 0) {
      EXPECT_TRUE(verifiesWith(m_shortPublic, false, data, Bytes(out, out + 128))) << i;
    }
  }
  uint8_t small[64];
  int32_t smallLength = sizeof small;
  const Bytes data = digestInfo("sha1", "too small");
  // 64 bytes cannot take the 128-byte signature. The call fails, sets the length to 0 and is not
  // counted, as the total of 100 below shows.
  EXPECT_EQ(Pelmo_calculateMassSignature(handle, data.data(), 35, small, &smallLength),
            static_cast<int32_t>(0x30000012));
  EXPECT_EQ(smallLength, 0);
  int32_t count = -1;
  EXPECT_EQ(Pelmo_stopMassSign(handle, &count), 0);
  EXPECT_EQ(count, 100);
  // The run's PIN does not outlive it: the card is reset after the last signature.
  bool resetAfterLastSignature = false;
  // Each signature clears the flag and each reset or power-off sets it, so the final value speaks
  // only of what followed the last signature. Signature, Reset gives true; Reset, signature gives
  // false.
  for (const auto& record : m_engine->Log()) {
    if (record.command == "PerformSecurityOperation") resetAfterLastSignature = false;
    if (record.command == "Reset" || record.command == "PowerOff") resetAfterLastSignature = true;
  }
  EXPECT_TRUE(resetAfterLastSignature);
}

TEST_F(PelmoMassCard, CardErrorMidRunFailsThePendingCall) {
  const PelmoHandle handle = OpenCardTerminal();
  ASSERT_NE(handle, 0);
  ASSERT_EQ(Pelmo_initMassSign(handle, "123456"), 0);
  m_engine->Reset();  // the verification is gone: the next signature answers 6982
  const Bytes data = digestInfo("sha1", "after reset");
  uint8_t out[256];
  int32_t outLength = sizeof out;
  // The caller sees the same code as for a buffer that is too small, not the card's status word.
  EXPECT_EQ(Pelmo_calculateMassSignature(handle, data.data(), 35, out, &outLength),
            static_cast<int32_t>(0x30000012));
  int32_t count = -1;
  // Stopping after a failed run still succeeds, and the failed call does not count. The start
  // value -1 shows that 0 was really written.
  EXPECT_EQ(Pelmo_stopMassSign(handle, &count), 0);
  EXPECT_EQ(count, 0);
}

}  // namespace
