// The STARCOS cards of the simulator in a vpcd reader, as the kernel meets them: identification
// through the staged token module and card-OS modules, and card-OS jobs run by qem2probe on the
// kernel's card offer, their signatures and cryptograms checked with the openssl command line.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_entry.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/tests/card_road_fixture.h"
#include "platform/automation/bstr.h"
#include "platform/os/registry.h"
#include "testing/cardsim/card_engine.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace cardos_test;
using qem::cardsim::StarcosProfile;

// The result is the 32 raw bytes, not hex, so it can go both into the signing input and into the
// digest file openssl reads.
std::string Sha256(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

// The flags are read in SetUp, so a derived fixture has to set them in its constructor; the test
// body would be too late.
class CardRoad : public ProbeRoad {
 protected:
  // The file list has to be complete before ProbeRoad::SetUp, which copies it.
  void SetUp() override {
    m_stageFiles = {"qem0pcsc.so", "qem1spk35.so", "qem1spk34.so", "qem1spk32.so",
                    "qem1spk3.so", "qem1spk23.so", "qem1spk32.ini", "qem1spk3.ini",
                    "qem1seccos.so", "qem1seccos.ini"};
    if (m_bPinPad) m_stageFiles.insert(m_stageFiles.end(), {"qem0ccid.so", "deu0ccid.so", "qem1dnpa.so"});
    // The eID installation has qem2dnpa in place of the probe, which would take every card first.
    if (m_bEid) {
      // The folder has its own name because other tests of the same program may already have
      // copied qem2probe.so into "modules", where clearing m_bProbe would not take it away.
      m_stageFiles.push_back("qem2dnpa.so");
      m_bProbe = false;
      m_folderName = "modules-eid";
    }
    ProbeRoad::SetUp();
  }

  // Puts a card of the profile into the reader (taking out the one before).
  using ProbeRoad::Insert;
  // Declaring this overload hides ProbeRoad's Insert; the using declaration brings it back, for
  // the call in this body as well as for tests that pass a profile or a hook.
  void Insert(const std::string& profile) {
    Insert(StarcosProfile(profile, qem::testing::PkiDir()));
  }

  bool m_bEid = false;  // qem2dnpa beside the probe
};

TEST_F(CardRoad, IdentifiesEachStarcos35AtrAndTheStarcos32Card) {
  struct Case {
    const char* profile;
    const char* module;
    const char* descriptor;
    const char* name;
  };
  // A null descriptor skips the checks of descriptor and card name, leaving those of the two
  // modules.
  const Case kCases[] = {
      {"starcos35", "qem1spk35.so", "STARCOS 3.5", "8949000000123456789"},
      {"starcos35-signtrust", "qem1spk35.so", "STARCOS 3.5", "8949000000123456789"},
      {"starcos35-bnotk", "qem1spk35.so", "STARCOS 3.5", "8949000000123456789"},
      {"starcos32", "qem1spk32.so", nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.profile);
    Insert(c.profile);
    // The three 3.5 profiles expect the same card name, so an entry left over from the round
    // before could not be told from a new one by its name. The layer is therefore emptied between
    // Insert and Identify.
    CqemKernelCardLayer().Clear();
    EXPECT_EQ(Identify(), QEM_S_OK) << Log();
    // An assertion failing here ends the whole test, not just this profile's round; SCOPED_TRACE
    // names the profile in the message.
    ASSERT_TRUE(m_entry && m_entry->m_pCard) << m_daemon->Output();
    const CqemCardEntry& card = *m_entry->m_pCard;
    ASSERT_TRUE(card.m_pCardOsModule);
    EXPECT_STREQ(card.m_pCardOsModule->m_strFileName.GetText(), c.module);
    if (c.descriptor) {
      ASSERT_EQ(card.m_pCardOsModule->m_descriptor.vt, VT_BSTR);
      // The BSTR is copied by its stored length, each character narrowed to a char, which is
      // enough for an ASCII descriptor.
      const BSTR d = card.m_pCardOsModule->m_descriptor.bstrVal;
      EXPECT_EQ(std::string(d, d + SysStringLen(d)), c.descriptor);
      EXPECT_STREQ(card.m_strCardName.GetText(), c.name) << "the serial cut to 19 digits";
    }
    ASSERT_TRUE(card.m_pCardAppModule);
    EXPECT_STREQ(card.m_pCardAppModule->m_strFileName.GetText(), "qem2probe.so");
    // Both are released before the next round takes the card out and clears the layer, in the same
    // order as in TearDown.
    m_thread.reset();
    m_entry.reset();
  }
}

// The order of the jobs is the point of the test. Three wrong PINs in a row use up the tries, so
// the last job gets E1401002 although its PIN is the right one, and the engine's retry counter
// ends at 0.
TEST_F(CardRoad, PinResultsThroughTheProbe) {
  Insert("starcos35");
  const std::string ref = Item(QEMJOB_NP_PIN_REFERENCE, "81") + Item(QEMJOB_NP_PIN_FORMAT, "#5");
  const std::string verify = Hex8(QEMJOB_JOB_VERIFYPIN) + ref;
  const auto lines = Probe(
      "qem1spk35", {Hex8(QEMJOB_JOB_CHECKPIN) + ref, verify + Item(QEMJOB_NP_PIN, "123456"),
                    verify + Item(QEMJOB_NP_PIN, "999999"), verify + Item(QEMJOB_NP_PIN, "999998"),
                    verify + Item(QEMJOB_NP_PIN, "999997"), verify + Item(QEMJOB_NP_PIN, "123456")});
  // Two leading lines and six jobs make eight.
  ASSERT_EQ(lines.size(), 8u) << Log();
  const auto card = Words(lines[0]);
  ASSERT_EQ(card.size(), 4u) << lines[0];
  EXPECT_EQ(card[1], "8949000000123456789");
  EXPECT_EQ(card[2], qem::cardsim::ToHex(m_engine->Atr()));
  EXPECT_EQ(card[3], "1") << "the reader's token";
  EXPECT_EQ(lines[1], "module loaded");
  const char* kStatus[] = {"21000003", "21000001", "A1000002", "A1000001", "E1401002", "E1401002"};
  for (std::size_t i = 0; i < std::size(kStatus); ++i) {
    SCOPED_TRACE(lines[2 + i]);
    const auto words = Words(lines[2 + i]);
    ASSERT_EQ(words.size(), 5u);
    // Word 2 is DoJob's own result and word 3 the job's status. A wrong PIN therefore still shows
    // 21000001 in word 2, and only word 3 tells the attempts apart.
    EXPECT_EQ(words[2], "21000001") << "DoJob";
    EXPECT_EQ(words[3], kStatus[i]);
  }
  EXPECT_EQ(m_engine->Retries(qem::cardsim::kSigGPin), 0);
}

TEST_F(CardRoad, SignaturesAndDecipherThroughTheProbeCheckedWithOpenssl) {
  Insert("starcos35");
  const std::string hash = Sha256("Angebot");
  // The DigestInfo header for SHA-256 contains a zero byte at index 16, so the string is built
  // with an explicit length of 19; without it the text would end after 16 bytes. With the hash the
  // input is 19 + 32 = 51 bytes.
  const std::string info = std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02"
                                       "\x01\x05\x00\x04\x20",
                                       19) +
                           hash;
  // Base64 turns the binary certificate into a single word, as the space-separated job line needs.
  const std::string certificate =
      Base64(qem::testing::ReadFileOrEmpty(Pki(qem::testing::kCardCertDer)));

  const std::string plain = "Schluessel fuer das Angebot";
  const std::string in = qem::testing::TempPath("plain"), crypt = qem::testing::TempPath("crypt");
  qem::testing::WriteWholeFile(in, plain);
  // openssl encrypts with the public key of the card's certificate, so only the matching private
  // key in the simulated card can give the text back. The 256 bytes asserted below are the block
  // size of a 2048-bit RSA key.
  auto encrypted = qem::testing::RunCommand({"openssl", "pkeyutl", "-encrypt", "-certin", "-inkey",
                                             Pki(qem::testing::kCardCert), "-in", in, "-out",
                                             crypt});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.output;
  const std::string cryptogram = qem::testing::ReadFileOrEmpty(crypt);
  ASSERT_EQ(cryptogram.size(), 256u);

  // The login leads the script, so the signing and decipher jobs of the same run meet a card whose
  // PIN has been verified.
  const std::string login = Hex8(QEMJOB_JOB_VERIFYPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "81") +
                            Item(QEMJOB_NP_PIN_FORMAT, "#5") + Item(QEMJOB_NP_PIN, "123456");
  const std::string sign = Hex8(QEMJOB_JOB_SIGN) + Item(QEMJOB_NP_INPUTDATA, Base64(info)) +
                           Item(QEMJOB_NP_TOKEN_CERTIFICATE, certificate);
  // The two signing jobs differ only in the mode item: the first leaves the mode to the module,
  // the second asks for PSS.
  const auto lines =
      Probe("qem1spk35", {login, sign, sign + Item(QEMJOB_NP_SIGN_MODE, "PKCS#1-PSS"),
                          Hex8(QEMJOB_JOB_DECIPHER) + Item(QEMJOB_NP_INPUTDATA, Base64(cryptogram)) +
                              Item(QEMJOB_NP_TOKEN_CERTIFICATE, certificate)});
  ASSERT_EQ(lines.size(), 6u) << Log();
  std::vector<std::string> outputs;
  // Starting at 2 skips the card and module lines, so outputs follows the jobs: 0 the login, 1 the
  // default signature, 2 the PSS signature, 3 the deciphered text.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const auto words = Words(lines[i]);
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[2], "21000001");
    EXPECT_EQ(words[3], "21000001");
    outputs.push_back(Unbase64(words[4]));
  }
  const std::string digest = qem::testing::TempPath("digest"),
                    signature = qem::testing::TempPath("signature");
  // pkeyutl verifies against a finished digest, not the message, so the file holds the bare 32
  // bytes without the DigestInfo header that went to the card.
  qem::testing::WriteWholeFile(digest, hash);
  const std::vector<std::string> pss = {"-pkeyopt", "rsa_padding_mode:pss"};
  for (std::size_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i == 1 ? "default mode" : "PSS");
    ASSERT_EQ(outputs[i].size(), 256u);
    qem::testing::WriteWholeFile(signature, outputs[i]);
    std::vector<std::string> args = {"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
                                     Pki(qem::testing::kCardCert), "-sigfile", signature,
                                     "-in", digest, "-pkeyopt", "digest:sha256"};
    // Without a padding option openssl checks RSA signatures as PKCS#1 v1.5, so the first round
    // also proves which padding the default mode used. Only the second round adds the PSS option.
    if (i == 2) args.insert(args.end(), pss.begin(), pss.end());
    const auto verified = qem::testing::RunCommand(args);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
  }
  EXPECT_EQ(outputs[3], plain) << "the cryptogram deciphered";

  // What reached the card through pcscd and vpcd: the default mode's two commands, and the
  // decipher command in extended length (266 bytes).
  std::size_t extended = 0;
  // The 256-byte cryptogram alone exceeds the 255 data bytes of a short command, hence the
  // extended length. Each comparison adds 0 or 1, and a command the card refused is not counted.
  for (const auto& record : m_engine->Log()) extended += record.apdu.size() == 266 && record.sw == 0x9000;
  // The command begins with a zero byte, so without the explicit length of 9 the string would be
  // empty. Its fifth byte, 04, is the length of the four data bytes after it.
  const std::string mse = qem::cardsim::ToHex(std::string("\x00\x22\x41\xB6\x04\x89\x02\x13\x23", 9));
  bool defaultMse = false;
  for (const auto& record : m_engine->Log())
    defaultMse = defaultMse || qem::cardsim::ToHex(record.apdu) == mse;
  EXPECT_TRUE(defaultMse);
  EXPECT_EQ(extended, 1u);
}

TEST_F(CardRoad, Starcos3ChainedHalvesThroughTheReader) {
  Insert("starcos3");
  const std::string hash = Sha256("Angebot");
  const std::string info =
      std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19) +
      hash;
  const std::string certificate =
      Base64(qem::testing::ReadFileOrEmpty(Pki(qem::testing::kCardCertDer)));
  const std::string in = qem::testing::TempPath("plain3"), crypt = qem::testing::TempPath("crypt3");
  qem::testing::WriteWholeFile(in, "STARCOS 3");
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "pkeyutl", "-encrypt", "-certin", "-inkey",
                                      Pki(qem::testing::kCardCert), "-in", in, "-out", crypt})
                .exitCode,
            0);
  // This login gives a PIN length and a padding value along with format #1; the logins of the
  // STARCOS 3.5 tests have neither.
  const std::string login = Hex8(QEMJOB_JOB_VERIFYPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "81") +
                            Item(QEMJOB_NP_PIN_FORMAT, "#1") + Item(QEMJOB_NP_PIN_LENGTH, "#8") +
                            Item(QEMJOB_NP_PIN_PADDING, "#255") + Item(QEMJOB_NP_PIN, "123456");
  // The signing job carries the certificate, the decipher job does not; both name mode "1".
  const auto lines = Probe(
      "qem1spk3",
      {login,
       Hex8(QEMJOB_JOB_SIGN) + Item(QEMJOB_NP_INPUTDATA, Base64(info)) +
           Item(QEMJOB_NP_TOKEN_CERTIFICATE, certificate) + Item(QEMJOB_NP_SIGN_MODE, "1"),
       Hex8(QEMJOB_JOB_DECIPHER) +
           Item(QEMJOB_NP_INPUTDATA, Base64(qem::testing::ReadFileOrEmpty(crypt))) +
           Item(QEMJOB_NP_DECIPHER_MODE, "1")});
  ASSERT_EQ(lines.size(), 5u) << Log();
  // Probe ran Identify, which left m_entry set; the module name shows that the kernel chose the
  // STARCOS 3 module itself and that the probe's script named the same one.
  ASSERT_NE(m_entry, nullptr);
  EXPECT_STREQ(m_entry->m_pCard->m_pCardOsModule->m_strFileName.GetText(), "qem1spk3.so");
  std::vector<std::string> outputs;
  // Here outputs holds the login at 0, the signature at 1 and the deciphered text at 2.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const auto words = Words(lines[i]);
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[3], "21000001");
    outputs.push_back(Unbase64(words[4]));
  }
  const std::string digest = qem::testing::TempPath("digest3"),
                    signature = qem::testing::TempPath("signature3");
  qem::testing::WriteWholeFile(digest, hash);
  qem::testing::WriteWholeFile(signature, outputs[1]);
  // No padding option is passed, so the signature made in mode "1" has to be a PKCS#1 v1.5 one.
  const auto verified = qem::testing::RunCommand(
      {"openssl", "pkeyutl", "-verify", "-certin", "-inkey", Pki(qem::testing::kCardCert),
       "-sigfile", signature, "-in", digest, "-pkeyopt", "digest:sha256"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_EQ(outputs[2], "STARCOS 3");
  // The signing and the decipher job each account for one chained command and the login for none,
  // which makes two.
  std::size_t chained = 0;
  for (const auto& record : m_engine->Log()) chained += record.command == "Chained";
  EXPECT_EQ(chained, 2u) << "each job's first half";
}

// A STARCOS 3.5 card in the PIN-pad reader: PIN "*" is entered on the pad.
class CardRoadPad : public CardRoad {
 protected:
  // Set in the constructor because SetUp, which runs before the test body, picks the reader and
  // the extra modules by this flag.
  CardRoadPad() { m_bPinPad = true; }
};

TEST_F(CardRoadPad, PinStarIsEnteredOnThePadAndNoPinLeavesTheKernel) {
  Insert("starcos35");
  const std::string verify = Hex8(QEMJOB_JOB_VERIFYPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "81") +
                             Item(QEMJOB_NP_PIN_FORMAT, "#5") + Item(QEMJOB_NP_PIN, "*");
  // The result is thrown away so that the log read after the probe holds only this run's calls.
  m_pad->TakeLog();
  auto lines = Probe("qem1spk35", {verify});
  ASSERT_EQ(lines.size(), 3u) << Log();
  ASSERT_TRUE(m_entry);
  EXPECT_STREQ(m_entry->m_pCard->m_pCardOsModule->m_strFileName.GetText(), "qem1spk35.so");
  auto words = Words(lines[2]);
  ASSERT_EQ(words.size(), 5u) << lines[2];
  EXPECT_EQ(words[2], "21000001") << "DoJob";
  EXPECT_EQ(words[3], "21000001") << "the pad's PIN verified";
  std::string calls;
  for (const std::string& line : m_pad->TakeLog()) calls += line + "\n";
  EXPECT_NE(calls.find("42330006"), std::string::npos) << "the verify structure went to the pad: " << calls;
  // The PIN is looked for both as plain digits and as the hex of its ASCII codes, 31 for "1" up to
  // 36 for "6", since a logged buffer would show the second form.
  for (const char* digits : {"123456", "313233343536"})
    EXPECT_EQ(calls.find(digits), std::string::npos) << "no PIN from the kernel: " << calls;
  // The job gave only "*", so a Verify command that the card accepted must carry the digits typed
  // on the pad, which SetUp scripted as "123456".
  std::size_t verified = 0;
  for (const auto& record : m_engine->Log())
    verified += record.command == "Verify" && record.sw == 0x9000;
  EXPECT_EQ(verified, 1u) << "the pad's block reached the card";

  // The pad's cancel: 64 01 gives job status 0xE100FFF5, and nothing reaches the card. The
  // card is forgotten as its removal would (the reader no longer points at it).
  m_thread.reset();
  m_entry->m_pCard = nullptr;
  m_entry.reset();
  CqemKernelCardLayer().Clear();
  // The successful Verify of the first half is still in the engine's log and would fail the loop
  // at the end.
  m_engine->ClearLog();
  m_pad->Set("pad", "cancel");
  lines = Probe("qem1spk35", {verify});
  ASSERT_EQ(lines.size(), 3u) << Log();
  words = Words(lines[2]);
  ASSERT_EQ(words.size(), 5u) << lines[2];
  EXPECT_EQ(words[3], "E100FFF5");
  for (const auto& record : m_engine->Log()) EXPECT_NE(record.command, "Verify");
}

// The identity card in the PACE reader behind qem0ccid: the kernel hands it to qem1dnpa, which
// learns reader, token module and card handle through the kernel's token record queries.
class CardRoadEid : public CardRoad {
 protected:
  // The base SetUp uses the pad's name for the daemon's reader line and again for the name the
  // kernel looks up, so it has to be replaced before SetUp runs.
  CardRoadEid() {
    m_bPinPad = true;
    m_bEid = true;
    m_padName = "REINER SCT cyberJack RFID komfort";
  }
  static void RememberCan(const std::string& can) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillbox\\Options", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A REG_SZ value is stored with its terminating NUL, so the size is one more than the text: 7
    // bytes for a six-digit CAN.
    RegSetValueExA(key, "0x000100CA", 0, REG_SZ, reinterpret_cast<const BYTE*>(can.c_str()),
                   static_cast<DWORD>(can.size() + 1));
    RegCloseKey(key);
  }
};

TEST_F(CardRoadEid, TheKernelHandsTheIdentityCardToQem1dnpaWhichOpensPaceOnTheReaderJob) {
  // The stored CAN, the one scripted for the pad and the card's own have to agree. Both are set
  // before Identify, because the channel is opened during identification.
  RememberCan(std::string(qem::cardsim::kEidCan));
  m_pad->Set("can", std::string(qem::cardsim::kEidCan));
  Insert(qem::cardsim::EidProfile(qem::testing::PkiDir()));
  m_pad->TakeLog();
  EXPECT_EQ(Identify(), QEM_S_OK) << Log();
  ASSERT_TRUE(m_entry && m_entry->m_pCard && m_entry->m_pCard->m_pCardOsModule) << Log();
  EXPECT_STREQ(m_entry->m_pCard->m_pCardOsModule->m_strFileName.GetText(), "qem1dnpa.so");
  // EstablishPACEChannel (SCARD_CTL_CODE(3532)) on qem0ccid's card handle, with the CAN.
  std::size_t pace = 0;
  // A line counts if it starts with the control code and also contains the CAN as hex of its ASCII
  // digits. The code is 0x42000000 + 3532, and 3532 is DCC in hex.
  for (const std::string& line : m_pad->TakeLog())
    pace += line.rfind("42000DCC ", 0) == 0 && line.find("313233343536") != std::string::npos;
  EXPECT_EQ(pace, 1u) << "the channel opened once, through the kernel's card handle";

  // qem2dnpa registers what qem1dnpa read: the signature key, its PIN and the CAN it holds.
  CqemCardEntry& card = *m_entry->m_pCard;
  ASSERT_TRUE(card.m_pCardAppModule);
  EXPECT_STREQ(card.m_pCardAppModule->m_strFileName.GetText(), "qem2dnpa.so");
  ASSERT_EQ(card.m_keys.GetCount(), 1u);
  EXPECT_EQ(card.m_keys.GetAt(0)->m_lDefaultDigest, 1216);
  EXPECT_EQ(card.m_keys.GetAt(0)->m_certificate.m_der.GetLength() > 0, true);
  CqemPinEntry* pin = nullptr;
  // The assertion comes before pin is used, since pin starts out null and is filled in by the
  // lookup.
  ASSERT_EQ(card.m_pins.FindByName("PIN.QES;", &pin), QEM_S_OK);
  EXPECT_STREQ(pin->m_strDisplayName.GetText(), "Signatur-PIN");
  EXPECT_EQ(pin->m_lMinLength, 6);
  EXPECT_EQ(pin->m_lMaxLength, 8);
  ASSERT_EQ(card.m_pins.FindByName("CAN;", &pin), QEM_S_OK);
  EXPECT_EQ(pin->m_lMinLength, 6);
  EXPECT_EQ(pin->m_lMaxLength, 6);
  // The reference is copied with its length, so the comparison covers all of it, not just the part
  // before a NUL.
  EXPECT_EQ(std::string(pin->m_strCardReference.GetText(), pin->m_strCardReference.GetLength()),
            std::string(qem::cardsim::kEidCan));
}

TEST_F(CardRoad, SeccosSignsThroughTheProbeCheckedWithOpenssl) {
  Insert(qem::cardsim::SeccosProfile(qem::testing::PkiDir()));
  const std::string hash = Sha256("Kontoauszug");
  const std::string info = std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02"
                                       "\x01\x05\x00\x04\x20",
                                       19) +
                           hash;
  const std::string login = Hex8(QEMJOB_JOB_VERIFYPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "81") +
                            Item(QEMJOB_NP_PIN_FORMAT, "#1") + Item(QEMJOB_NP_PIN, "123456");
  // Unlike the STARCOS 3.5 jobs, this one passes no certificate and selects its mode by name.
  const std::string sign = Hex8(QEMJOB_JOB_SIGN) + Item(QEMJOB_NP_INPUTDATA, Base64(info)) +
                           Item(QEMJOB_NP_SIGN_MODE, "SECCOS");
  const auto lines = Probe("qem1seccos", {login, sign});
  ASSERT_EQ(lines.size(), 4u) << Log();
  EXPECT_EQ(Words(lines[2])[3], "21000001") << "the PIN verified";
  const auto words = Words(lines[3]);
  ASSERT_EQ(words.size(), 5u) << lines[3];
  EXPECT_EQ(words[3], "21000001") << "signed";
  const std::string digest = qem::testing::TempPath("seccos.digest"),
                    signature = qem::testing::TempPath("seccos.signature");
  qem::testing::WriteWholeFile(digest, hash);
  qem::testing::WriteWholeFile(signature, Unbase64(words[4]));
  const auto verified = qem::testing::RunCommand(
      {"openssl", "pkeyutl", "-verify", "-certin", "-inkey", Pki(qem::testing::kCardCert),
       "-sigfile", signature, "-in", digest, "-pkeyopt", "digest:sha256"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;

  // The MSE SET pair for SHA-256 with PKCS#1 v1.5, PSO HASH, then PSO COMPUTE DIGITAL SIGNATURE.
  std::vector<std::string> last;
  // Records with an empty command are left out, so that none of them takes one of the four places
  // compared below.
  for (const auto& record : m_engine->Log())
    if (!record.apdu.empty()) last.push_back(qem::cardsim::ToHex(record.apdu));
  // Stepping back four from the end needs at least four entries, so this has to stop the test
  // before the erase.
  ASSERT_GE(last.size(), 4u);
  last.erase(last.begin(), last.end() - 4);
  // The four commands are compared in the order they were sent, each in full. In the first, length
  // 04 covers 89021430; in the second, 05 covers 8903132330.
  EXPECT_EQ(last[0], "002241AA0489021430");
  EXPECT_EQ(last[1], "002241B6058903132330");
  // Length 22 is 34 in decimal: tag 90, its length 20 and the 32 bytes of the hash. The card thus
  // gets the bare hash, although the job's input had the DigestInfo header in front.
  EXPECT_EQ(last[2], "002A90A0229020" + qem::cardsim::ToHex(hash));
  // This command carries no data: it signs the hash the one before left in the card, so the order
  // of the two matters.
  EXPECT_EQ(last[3], "002A9E9A00");
}

}  // namespace
