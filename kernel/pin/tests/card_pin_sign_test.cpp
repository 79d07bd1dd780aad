// Card signing and deciphering on the simulated card: the built-in card types, each signature
// checked with openssl pkeyutl -verify against the key's certificate; refusals before anything
// is sent; the reuse of a verified PIN and its count-down; a key wrapped by openssl pkeyutl
// -encrypt recovered through PSO DECIPHER.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/config/options_interface.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/pin/card_pin.h"
#include "kernel/testing/card_pin_fixture.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/contract/card_ids.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace kernel_test;
namespace fs = std::filesystem;
namespace opt = qem::options;
using qem::cardsim::CardEngine;

// Signs and deciphers through CqemCardPin on the simulated card and has openssl confirm the
// signatures or supply the wrapped keys. CardPinSign installs a command hook, so that OtherCardOs
// answers the commands of further card systems before the engine does, and its Sign helper queues
// the PIN, runs DoSignFile and keeps the box text in m_shown. The later tests follow what outlives
// one call: the state and remaining uses in the PIN entry, and the lock level a verified PIN holds
// on the reader. Tests that loop over methods must give such levels back before the next round.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The temporary stream is closed at the end of the statement, so the bytes are on disk before
// openssl opens the file.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The DER head of a SHA-1 DigestInfo, 15 bytes; its last byte 14 announces the 20 hash bytes that
// must follow, 35 in all.
const std::string kSha1Prefix = qem::cardsim::FromHex("3021300906052B0E03021A05000414");
// The same head for SHA-256, 19 bytes ending in 20 for a 32-byte hash. The total is 51 bytes, the
// Lc 33 seen in the commands below.
const std::string kSha256Prefix = qem::cardsim::FromHex("3031300D060960864801650304020105000420");

// A repeated letter can take the place of a real hash because neither the card nor openssl hashes
// anything here: both work on the DigestInfo as given.
std::string DigestInfo(const std::string& prefix, char fill, size_t hashLength) {
  return prefix + std::string(hashLength, fill);
}

// Type 1 padding: 00 01, FF bytes, 00, data. For 35 bytes in a 128-byte block that gives 128 - 3 -
// 35 = 90 FF bytes. The data must not exceed size - 3, as the count is unsigned.
std::string Pkcs1Block(const std::string& data, size_t size) {
  return std::string("\x00\x01", 2) + std::string(size - 3 - data.size(), '\xFF') +
         std::string(1, '\0') + data;
}

// The commands other card operating systems understand, answered with the simulator's keys:
// PSO ENCIPHER of a prepared block (84 80), CM4's SE restore and PSO DECIPHER of a type-1
// block, SECCOS's PSO HASH, the MSE of type "5" by its 83 tag, and PSO DECIPHER with the
// padding indicator 81.
struct OtherCardOs {
  // Carries the value from PSO HASH to the signature command, which arrives without data.
  std::string hash;
  // Set by the MSE of type "5" and kept from then on. The SECCOS signature command still cannot be
  // mistaken for type "5", since it has 5 bytes and that branch wants more than 6.
  bool type5 = false;
  unsigned char decipherKey = 0x81;
  // Returns true when it has filled the answer, status word included. False hands the command back
  // to the engine, which is how VERIFY and the deciphering with indicator 00 are handled.
  bool Answer(CardEngine& engine, const std::string& apdu, std::string& answer) {
    using qem::cardsim::FromHex;
    auto starts = [&](const char* hex) { return apdu.rfind(FromHex(hex), 0) == 0; };
    if (apdu == FromHex("00 22 41 B6 05 83 03 80 50 00")) {
      type5 = true;
      return answer = FromHex("9000"), true;
    }
    if (starts("00 22 03 01 00") || starts("00 22 03 04 00")) return answer = FromHex("9000"), true;
    // Lc 16 is 22 bytes: tag 90, length 14 and the 20 hash bytes. With the 5-byte header that
    // makes 27, and the hash starts at offset 7.
    if (starts("00 2A 90 A0 16 90 14") && apdu.size() == 27) {
      hash = apdu.substr(7);
      return answer = FromHex("9000"), true;
    }
    // Only valid after a PSO HASH. The card side adds the SHA-1 head and the padding itself, up to
    // the 256 bytes of the 2048-bit key 0x84.
    if (apdu == FromHex("00 2A 9E 9A 00") && !hash.empty()) {
      answer = engine.RawKeyOperation(0x84, Pkcs1Block(kSha1Prefix + hash, 256));
      return true;
    }
    if (type5 && starts("00 2A 9E 9A") && apdu.size() > 6) {
      // Takes exactly Lc bytes and so leaves the trailing Le out. The cast matters where char is
      // signed: an Lc of 80 or more would turn negative and then into a huge count.
      const std::string data = apdu.substr(5, static_cast<unsigned char>(apdu[4]));
      answer = engine.RawKeyOperation(0x84, Pkcs1Block(data, 256));
      return true;
    }
    // Here the kernel has already padded the block, so it goes to the key unchanged: 5 header
    // bytes, 128 of block and Le make 134.
    if (starts("00 2A 84 80 80") && apdu.size() == 134) {
      answer = engine.RawKeyOperation(0x81, apdu.substr(5, 128));
      return true;
    }
    // Lc 81 is 129 bytes, the padding indicator 00 and a 128-byte block. Asking for 00 01 behind
    // the indicator separates a signature from a deciphering that uses the same header.
    if (starts("00 2A 80 86 81 00 00 01") && apdu.size() == 135) {
      answer = engine.RawKeyOperation(0x81, apdu.substr(6, 128));
      return true;
    }
    if (starts("00 2A 80 86") && apdu.size() > 6 && static_cast<unsigned char>(apdu[5]) == 0x81) {
      // The indicator counts in Lc but is not part of the cryptogram, hence the start at offset 6
      // and the length Lc - 1.
      const std::string block = engine.RawKeyOperation(
          decipherKey, apdu.substr(6, static_cast<unsigned char>(apdu[4]) - 1));
      // An error answer is just a status word and shorter than 3 bytes. That, and a block that is
      // not of type 2, is passed on as it stands.
      if (block.size() < 3 || block[0] != 0 || block[1] != 2) return answer = block, true;
      // The search starts at 2 because the block's first byte is itself zero; the next zero ends
      // the random padding.
      const size_t zero = block.find('\0', 2);
      answer = block.substr(zero + 1);  // the plain bytes and the status word behind them
      return true;
    }
    return false;
  }
};

// Gives the tests one PIN, "SigG;" with reference 129 (0x81), and a card that understands the
// built-in methods. Keys are added per test, because certificate and method vary.
class CardPinSign : public CardPinTest {
 protected:
  void SetUp() override {
    CardPinTest::SetUp();
    // The hook holds this fixture's pointer, so the state in m_other lasts from one command to the
    // next within a test.
    m_engine->SetCommandHook([this](CardEngine& engine, const std::string& apdu,
                                    std::string& answer) { return m_other.Answer(engine, apdu, answer); });
    m_pin = AddPin("SigG;", "129", "Signatur-PIN");
    m_pin->m_dwPinPadBits = 0x2;
  }

  // A key entry of the card with the certificate file and signature method.
  CqemCardKeyEntry* AddKey(const std::string& certificate, const char* method) {
    // The card entry owns the key; the returned pointer is borrowed and ends with
    // m_keys.DeleteAll(). The method goes into both kind texts, so signing and deciphering tests
    // can share this helper.
    auto key = std::make_unique<CqemCardKeyEntry>();
    key->m_certificate.m_der = qem::testing::Bytes(ReadFile(certificate));
    EXPECT_EQ(key->m_certificate.Decode(), 1u) << certificate;
    key->m_strFirstUsePins.SetText("SigG;");
    key->m_strSecondUsePins.SetText("SigG;");
    key->m_strKind2Text.SetText(method);
    key->m_strKind3Text.SetText(method);
    CqemCardKeyEntry* raw = key.get();
    m_cardEntry->m_keys.Add(std::move(key));
    return raw;
  }

  // DoSignFile with the PIN typed: its result and the signature.
  DWORD Sign(CqemCardKeyEntry* key, const std::string& data, std::string& signature,
             std::vector<std::string> pins = {"123456"}, CqemWrapIqemJob* job = nullptr) {
    // Replaces the queued answers but leaves the recorded prompts alone, so a test can count
    // dialogs over several signatures. An empty list means that no PIN entry is expected.
    Prompts().answers = pins;
    // A new object per signature: whatever is reused between two calls must come from the PIN
    // entry and the reader, not from this object.
    CqemCardPin op;
    CqemString out;
    DWORD result = 0;
    m_shown = WithBoxes([&] { result = op.DoSignFile(job, m_cardEntry.get(), key, qem::testing::Bytes(data), out); },
                        {"IDOK", "IDOK"});
    // Copied after a failure too, so a refused call overwrites the caller's previous signature
    // with an empty one.
    signature = qem::testing::ToStd(out);
    return result;
  }

  // openssl pkeyutl -verify of the raw signature over the data with the certificate.
  std::string Verify(const std::string& certificate, const std::string& data,
                     const std::string& signature) {
    // Returns openssl's output, not a verdict; callers look for the success text. The two files
    // are overwritten by the next call.
    const std::string in = TestFile("signed.bin"), sig = TestFile("signature.bin");
    WriteFile(in, data);
    WriteFile(sig, signature);
    return Openssl("pkeyutl -verify -certin -inkey " + certificate + " -keyform DER -in " + in +
                   " -sigfile " + sig);
  }

  OtherCardOs m_other;
  CqemPinEntry* m_pin = nullptr;
  std::string m_shown;
};

TEST_F(CardPinSign, BuiltInCardTypesSignAndOpensslAcceptsEach) {
  const std::string erika = qem::testing::PkiFile("erika.der");
  const std::string shortCert = MakeCertificate("short1024", 1024, "nonRepudiation");
  struct Row {
    const char* method;
    std::string certificate;
    std::string data;
    const char* signCommand;  // the start of the final command, hex
    size_t commandLength;
  };
  // The certificate has to fit the key the simulated card uses: the 1024-bit one for methods
  // answered with key 0x81, erika's for those answered with the 2048-bit key 0x84. The last column
  // follows from the layout, for "5" 5 + 51 + 1 = 57.
  const Row kRows[] = {
      {"1", shortCert, DigestInfo(kSha1Prefix, 'a', 20), "002A8480800001FFFF", 134},
      {"2", shortCert, DigestInfo(kSha256Prefix, 'b', 32), "002A8480800001FFFF", 134},
      {"5", erika, DigestInfo(kSha256Prefix, 'c', 32), "002A9E9A33", 57},
      {"SECCOS", erika, DigestInfo(kSha1Prefix, 'd', 20), "002A9E9A00", 5},
      {"CM4_1", shortCert, DigestInfo(kSha1Prefix, 'e', 20), "002A808681000001FFFF", 135},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.method);
    m_cardEntry->m_keys.DeleteAll();
    CqemCardKeyEntry* key = AddKey(row.certificate, row.method);
    m_engine->ClearLog();
    std::string signature;
    EXPECT_EQ(Sign(key, row.data, signature), 0x21000001u) << m_shown;
    const auto log = m_engine->Log();
    ASSERT_FALSE(log.empty());
    std::string last;
    // The log also holds records without a command; the last one with bytes is the signature
    // command.
    for (const auto& record : log)
      if (!record.apdu.empty()) last = record.apdu;
    EXPECT_EQ(Hex(last).rfind(row.signCommand, 0), 0u) << Hex(last);
    EXPECT_EQ(last.size(), row.commandLength);
    if (std::string(row.method) == "1") {
      // Header 5, then 00 01, 90 FF bytes (180 hex digits), 00, the 35 bytes of DigestInfo and Le
      // 80 add up to 134.
      EXPECT_EQ(Hex(last), "002A848080" "0001" + std::string(180, 'F') + "00" + Hex(row.data) + "80")
          << "the 134-byte command";
    }
    // The final SECCOS command carries no data, so only the earlier PSO HASH shows that the right
    // hash was sent. Offset 15 skips the SHA-1 head.
    if (std::string(row.method) == "SECCOS") {
      bool hashed = false;
      for (const auto& record : log)
        hashed |= Hex(record.apdu) == "002A90A0169014" + Hex(row.data.substr(15));
      EXPECT_TRUE(hashed) << "PSO HASH with the last 20 bytes (27 bytes)";
    }
    EXPECT_NE(Verify(row.certificate, row.data, signature).find("Signature Verified Successfully"),
              std::string::npos)
        << Verify(row.certificate, row.data, signature);
    while (m_entry->m_dwLockCount) CqemReaderMutex::Release(*m_entry, 2);
  }
}

// The short commands a method sends: its header, Lc, the data and Le 00; a key's own header
// text (m_strText2) in place of PSO: COMPUTE DIGITAL SIGNATURE.
TEST_F(CardPinSign, ShortSignatureCommandsCarryHeaderLcDataAndLe) {
  const std::string erika = qem::testing::PkiFile("erika.der");
  struct Row {
    const char* method;
    const char* header;  // the key's header text, "" for none
    const char* sent;    // the command's header, hex
  };
  const Row kRows[] = {
      {"0", "", "002A9E9A"},
      {"0", "0088000C", "0088000C"},
      {"6", "", "00880000"},
  };
  const std::string data = DigestInfo(kSha256Prefix, 'f', 32);
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.header);
    m_cardEntry->m_keys.DeleteAll();
    CqemCardKeyEntry* key = AddKey(erika, row.method);
    key->m_strText2.SetText(row.header);
    m_engine->ClearLog();
    std::string signature;
    // The result is ignored on purpose: the simulated card need not know these headers, and only
    // the bytes sent are under test.
    static_cast<void>(Sign(key, data, signature));
    std::string last;
    for (const auto& record : m_engine->Log())
      if (!record.apdu.empty()) last = record.apdu;
    // For the first row this is 00 2A 9E 9A, Lc 33 for 51 bytes, the DigestInfo and Le 00.
    EXPECT_EQ(Hex(last), std::string(row.sent) + "33" + Hex(data) + "00");
    while (m_entry->m_dwLockCount) CqemReaderMutex::Release(*m_entry, 2);
  }
}

TEST_F(CardPinSign, DataThatDoesNotFitIsRefusedBeforeSending) {
  const std::string erika = qem::testing::PkiFile("erika.der");
  const std::string shortCert = MakeCertificate("short1024", 1024, "nonRepudiation");
  struct Row {
    const char* method;
    std::string certificate;
    size_t length;
  };
  // The lengths lie just past the limits where there is a maximum: 118 + 11 bytes of padding is
  // 129 for a 128-byte block, and 162 + 94 is 256 where one length byte ends at 255.
  const Row kRows[] = {
      {"SECCOS", erika, 32},        // SECCOS takes exactly 35 bytes
      {"1", shortCert, 118},        // 128-byte block with 8 padding bytes: 117 at most
      {"CM4_1", shortCert, 162},    // L + 94 above 255
      {"5", erika, 256},            // Lc above 255
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.method);
    m_cardEntry->m_keys.DeleteAll();
    CqemCardKeyEntry* key = AddKey(row.certificate, row.method);
    m_engine->ClearLog();
    std::string signature;
    // This refusal returns 0, which is neither the success code nor one of the E100 error codes,
    // and no box explains it. The caller has only the code and the empty signature to go by.
    EXPECT_EQ(Sign(key, std::string(row.length, 'x'), signature), 0u);
    EXPECT_TRUE(signature.empty());
    EXPECT_EQ(CountOf(m_shown, "Fehler"), 0u) << "no message: " << m_shown;
    // The length is refused after the PIN and the security environment, so those commands may
    // appear. "Hooked" marks a command OtherCardOs answered; of these only 0022, the environment,
    // is allowed, and a 002A would mean that data went out.
    for (const auto& record : Sent(nullptr))
      EXPECT_TRUE(record.command == "Verify" || record.command == "ManageSecurityEnvironment" ||
                  (record.command == "Hooked" && Hex(record.apdu).rfind("0022", 0) == 0))
          << "only the PIN and the environment: " << record.command << " " << Hex(record.apdu);
    while (m_entry->m_dwLockCount) CqemReaderMutex::Release(*m_entry, 2);
  }
}

// The key usage is read from the certificate before the reader is touched. A PIN is queued by
// Sign's default, so the empty prompt list shows that it was not even asked for.
TEST_F(CardPinSign, EncipherOnlyKeyIsRefusedWithoutSession) {
  const std::string cert = MakeCertificate("wrapkey", 2048, "keyEncipherment");
  CqemCardKeyEntry* key = AddKey(cert, "5");
  m_engine->ClearLog();
  std::string signature;
  EXPECT_EQ(Sign(key, std::string(35, 'x'), signature), 0xE100FFF1u);
  EXPECT_EQ(CountOf(m_shown, "Das Zertifikat ist nicht für Signaturen verwendbar!"), 1u) << m_shown;
  EXPECT_TRUE(Sent(nullptr).empty());
  EXPECT_FALSE(SessionHeld());
  EXPECT_TRUE(Prompts().prompts.empty());
}

TEST_F(CardPinSign, UseLimitsHoldOverTwoSignatures) {
  // Option 0x20, qualified mode 1 (count 10) with a use limit of 2: the second signature needs
  // no PIN and spends the entry; with no other verified PIN the session closes. In mode 2 a
  // verified global PIN that the key does not need stays, and the master file is selected.
  m_options.m_values = {{opt::kOpenCardForSeveralSteps, 1}, {opt::kPinModeQualified, 1},
                        {opt::kPinCountIndex, 1}, {opt::kPinTimeIndex, 0}};
  // Index 0 of the per-purpose arrays belongs to qualified signatures, index 2 to decryption in
  // the tests further down.
  m_pin->m_lUseLimits[0] = 2;
  CqemCardKeyEntry* key = AddKey(qem::testing::PkiFile("erika.der"), "5");
  CqemWrapIqemJob job;
  CqemString caller, session;
  caller.SetText("Caller.A");
  session.SetText("S1");
  // The job names the caller and the session. A verified PIN is reusable only for the pair it was
  // entered under, so both strings must match in the second signature.
  job.SetString(0xF0030003u, caller, 0);
  job.SetString(0x90000005u, session, 0);
  const std::string data = DigestInfo(kSha256Prefix, 'q', 32);
  std::string signature;
  // The round without another PIN has to come first: the second one changes the mode and adds a
  // verified entry that stays on the card entry.
  for (bool global : {false, true}) {
    SCOPED_TRACE(global ? "global PIN verified" : "no other PIN");
    CqemPinEntry* other = nullptr;
    if (global) {
      m_options.m_values[opt::kPinModeQualified] = 2;
      other = AddPin("GLOBAL0;", "1", "globale PIN");
      other->m_strCardReference.SetText("01");
      // Marked as verified by hand; no VERIFY is sent for it, as only the kernel's decision to
      // keep the session depends on it.
      other->m_lStatus = 0x21000001;
    }
    Prompts().prompts.clear();
    ASSERT_EQ(Sign(key, data, signature, {"123456"}, &job), 0x21000001u) << m_shown;
    EXPECT_EQ(Prompts().prompts.size(), 1u);
    // The limit of 2 is loaded at verification and the first signature already takes one use.
    EXPECT_EQ(m_pin->m_lRemainingUses[0], 1);
    EXPECT_TRUE(SessionHeld());
    m_engine->ClearLog();
    ASSERT_EQ(Sign(key, data, signature, {}, &job), 0x21000001u) << m_shown;
    EXPECT_EQ(Prompts().prompts.size(), 1u) << "no PIN entry for the second signature";
    EXPECT_NE(m_pin->m_lStatus, 0x21000001) << "the entry is spent";
    const auto log = Sent(nullptr);
    ASSERT_FALSE(log.empty());
    if (global) {
      // SELECT of file 3F00. The session is kept for the other PIN, so the card is moved back to
      // its root instead of being powered off as in the first round.
      EXPECT_EQ(Hex(log.back().apdu), "00A40000023F0000") << "the master file is selected";
      EXPECT_TRUE(SessionHeld());
    } else {
      EXPECT_FALSE(SessionHeld()) << "the session closed";
      EXPECT_EQ(m_entry->m_lSessionState, kQemSessionPoweredOff);
    }
    while (m_entry->m_dwLockCount) CqemReaderMutex::Release(*m_entry, 2);
  }

  // Another session of the same caller: the PIN is asked again.
  m_cardEntry->m_pins.ResetAll();
  // S1 enters the PIN first, so that a verified entry exists when S2 signs. Caller, key and data
  // are the same for both; only the session string differs.
  ASSERT_EQ(Sign(key, data, signature, {"123456"}, &job), 0x21000001u);
  CqemWrapIqemJob otherJob;
  CqemString session2;
  session2.SetText("S2");
  otherJob.SetString(0xF0030003u, caller, 0);
  otherJob.SetString(0x90000005u, session2, 0);
  Prompts().prompts.clear();
  ASSERT_EQ(Sign(key, data, signature, {"123456"}, &otherJob), 0x21000001u);
  EXPECT_EQ(Prompts().prompts.size(), 1u) << "another session asks again";
}

TEST_F(CardPinSign, DecipherRecoversAKeyWrappedByOpenssl) {
  // In this test erika names the 1024-bit certificate, not erika.der, which is why the wrapped key
  // must be 128 bytes.
  const std::string erika = MakeCertificate("short1024", 1024, "nonRepudiation");
  const std::string contentKey = "0123456789abcdef0123456789ABCDEF";
  WriteFile(TestFile("content.key"), contentKey);
  const std::string out = Openssl("pkeyutl -encrypt -certin -inkey " + erika + " -keyform DER -in " +
                                  TestFile("content.key") + " -out " + TestFile("wrapped.bin"));
  // The helper reports a failing openssl run as "[failed]" in its output, so the text has to be
  // searched before the file is used.
  ASSERT_EQ(out.find("[failed]"), std::string::npos) << out;
  const std::string wrapped = ReadFile(TestFile("wrapped.bin"));
  ASSERT_EQ(wrapped.size(), 128u);
  CqemWrapIqemJob job;
  for (const char* method : {"0", "PI1"}) {
    SCOPED_TRACE(method);
    m_cardEntry->m_keys.DeleteAll();
    CqemCardKeyEntry* key = AddKey(erika, method);
    // Method "0" takes its environment command from the key entry: an MSE SET whose 84 01 81
    // selects key 0x81. For "PI1" the hook picks that key itself.
    if (std::string(method) == "0") key->m_apdus3.Set("002241B80684018180011A");
    m_engine->ClearLog();
    Prompts().answers = {"123456"};
    CqemCardPin op;
    CqemString plain;
    DWORD result = 0;
    m_shown = WithBoxes([&] {
      result = op.DecipherData(&job, m_cardEntry.get(), key, qem::testing::Bytes(wrapped), plain);
    }, {"IDOK"});
    EXPECT_EQ(result, 0x21000001u) << m_shown;
    EXPECT_EQ(qem::testing::ToStd(plain), contentKey);
    std::string last;
    for (const auto& record : Sent(nullptr)) last = record.apdu;
    // Indicator 81 goes to OtherCardOs, which strips the type 2 padding; indicator 00 goes on to
    // the engine. The Lc of 81 in front of it is the same for both, 1 + 128 bytes.
    const std::string indicator = std::string(method) == "PI1" ? "81" : "00";
    EXPECT_EQ(Hex(last).substr(0, 12), "002A8086" + std::string("81") + indicator) << Hex(last).substr(0, 20);
    while (m_entry->m_dwLockCount) CqemReaderMutex::Release(*m_entry, 2);
  }
  CqemCardPin op;
  CqemString plain;
  EXPECT_EQ(op.DecipherData(nullptr, m_cardEntry.get(), nullptr, plain, plain), 0xE100FFF9u);
}

}  // namespace

namespace {

using namespace kernel_test;
namespace opt = qem::options;

// Verified PIN entries set up by hand, the card's PIN verified by its own VERIFY.
class CardPinReuse : public CardPinSign {
 protected:
  // Brings the card in line with entries that a test marks as verified; without it the card would
  // refuse the key. The level taken here is not released, so the session stays open for the call
  // under test.
  void VerifyOnCard() {
    ASSERT_GT(static_cast<LONG>(CqemReaderMutex::Acquire(*m_entry, 2)), 0);
    BYTE response[8];
    // Holds the buffer's capacity on the way in and is passed by address for the answer's length.
    DWORD length = sizeof response;
    const std::string verify = qem::cardsim::FromHex("0020008106313233343536");
    ASSERT_EQ(m_entry->Transmit(reinterpret_cast<const BYTE*>(verify.data()),
                                static_cast<DWORD>(verify.size()), response, &length, nullptr,
                                nullptr),
              0x21000001u);
  }
};

TEST_F(CardPinReuse, DecipherCountsEveryVerifiedEntryAndKeepsTheSession) {
  m_options.m_values = {{opt::kOpenCardForSeveralSteps, 1}, {opt::kPinModeDecryption, 2}};
  const std::string cert = MakeCertificate("short1024", 1024, "nonRepudiation");
  CqemCardKeyEntry* key = AddKey(cert, "0");
  key->m_apdus3.Set("002241B80684018180011A");
  CqemPinEntry* other = AddPin("X;", "1", "andere PIN");
  for (CqemPinEntry* pin : {m_pin, other}) {
    pin->m_lStatus = 0x21000001;
    pin->m_dwTimeLimits[2] = 30;
  }
  // The two entries cover both counts: a limited one, where 2 has to become 1, and below an
  // unlimited one, where -1 has to stay -1.
  m_pin->m_lRemainingUses[2] = 2;
  m_pin->m_bVerifiedFor[2] = 1;
  m_pin->AddAuthorisation(2, "", "");  // this caller (none named) and session
  other->m_lRemainingUses[2] = -1;
  VerifyOnCard();
  WriteFile(TestFile("k.bin"), "sixteen byte key");
  ASSERT_EQ(Openssl("pkeyutl -encrypt -certin -inkey " + cert + " -keyform DER -in " +
                    TestFile("k.bin") + " -out " + TestFile("k.enc"))
                .find("[failed]"),
            std::string::npos);
  CqemWrapIqemJob job;
  CqemCardPin op;
  CqemString plain;
  DWORD result = 0;
  WithBoxes([&] {
    result = op.DecipherData(&job, m_cardEntry.get(), key,
                             qem::testing::Bytes(ReadFile(TestFile("k.enc"))), plain);
  });
  EXPECT_EQ(result, 0x21000001u);
  EXPECT_EQ(qem::testing::ToStd(plain), "sixteen byte key");
  EXPECT_TRUE(Prompts().prompts.empty()) << "no PIN entry";
  EXPECT_EQ(m_pin->m_lRemainingUses[2], 1);
  EXPECT_EQ(other->m_lRemainingUses[2], -1);
  // Was not set by this test: the deciphering itself marks the other verified entry as usable for
  // decryption.
  EXPECT_EQ(other->m_bVerifiedFor[2], 1);
  EXPECT_TRUE(SessionHeld());
  // The remaining level is the one VerifyOnCard took.
  EXPECT_EQ(m_entry->m_dwLockCount, 1u) << "the routine gave its own level back";

  // A PIN verified for signing only (no decryption flag, one use): it is asked again.
  m_pin->m_bVerifiedFor[2] = 0;
  m_pin->m_lRemainingUses[2] = 1;
  // Takes the second entry out of play, so it cannot spare the PIN entry that is expected now.
  other->m_lStatus = 0;
  Prompts().answers = {"123456"};
  WithBoxes([&] {
    result = op.DecipherData(&job, m_cardEntry.get(), key,
                             qem::testing::Bytes(ReadFile(TestFile("k.enc"))), plain);
  });
  EXPECT_EQ(result, 0x21000001u);
  EXPECT_EQ(Prompts().prompts.size(), 1u);
}

TEST_F(CardPinReuse, UnlimitedQualifiedUsesAreNotCounted) {
  // Mode 2 with a qualified use limit of 0: remaining uses -1, the PIN stays usable.
  m_options.m_values = {{opt::kOpenCardForSeveralSteps, 1}, {opt::kPinModeQualified, 2},
                        {opt::kPinTimeIndex, 0}};
  // A limit of 0 means no limit, and verification turns it into -1 remaining uses, a value that is
  // not counted down.
  m_pin->m_lUseLimits[0] = 0;
  CqemCardKeyEntry* key = AddKey(qem::testing::PkiFile("erika.der"), "5");
  const std::string data = DigestInfo(kSha256Prefix, 'u', 32);
  std::string signature;
  for (int i = 0; i < 3; ++i) {
    // Only the first round queues a PIN; the other two must succeed on the entry verified then.
    ASSERT_EQ(Sign(key, data, signature, i == 0 ? std::vector<std::string>{"123456"}
                                                : std::vector<std::string>{}),
              0x21000001u)
        << m_shown;
    EXPECT_EQ(m_pin->m_lRemainingUses[0], -1);
    EXPECT_EQ(m_pin->m_lStatus, 0x21000001);
  }
  EXPECT_EQ(Prompts().prompts.size(), 1u) << "one PIN entry for three signatures";
  // A level added per signature would leave 3 here, and the session would outlast the PIN's single
  // release.
  EXPECT_EQ(m_entry->m_dwLockCount, 1u) << "one level for the verified PIN, however many signatures";
}

}  // namespace

namespace {

using namespace kernel_test;
namespace opt = qem::options;

TEST_F(CardPinReuse, AVerifiedPinReleasesOnlyTheKeysThatNameItWhole) {
  m_options.m_values = {{opt::kOpenCardForSeveralSteps, 1}, {opt::kPinModeQualified, 2},
                        {opt::kPinTimeIndex, 0}};
  // Renames the fixture's PIN, so the key below must replace the "SigG;" that AddKey gave it.
  m_pin->m_strName.SetText("QES-PIN;");
  // The global PIN "PIN;" is verified and usable; its name is a part of "QES-PIN;".
  CqemPinEntry* global = AddPin("PIN;", "1", "PIN");
  // The entry gets all that makes a PIN reusable: status, unlimited uses, the flag and a time
  // limit. Only its name can then keep it from releasing the key. A plain substring search would
  // find "PIN;" at offset 4 of "QES-PIN;" and skip the dialog.
  global->m_lStatus = 0x21000001;
  global->m_lRemainingUses[0] = -1;
  global->m_bVerifiedFor[0] = 1;
  global->m_dwTimeLimits[0] = 30;
  CqemCardKeyEntry* key = AddKey(qem::testing::PkiFile("erika.der"), "5");
  key->m_strFirstUsePins.SetText("QES-PIN;");
  key->m_strSecondUsePins.SetText("QES-PIN;");
  std::string signature;
  ASSERT_EQ(Sign(key, DigestInfo(kSha256Prefix, 'q', 32), signature), 0x21000001u) << m_shown;
  EXPECT_EQ(Prompts().prompts.size(), 1u) << "the QES-PIN is asked for";
}

}  // namespace
