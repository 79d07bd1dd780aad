// The NetKey preparation on a scripted card: the transport-PIN notice without MSE, the MSE only
// after a good PIN job, the options of the PIN job restored also when it fails or throws, a card
// that holds the key already, the key's length check.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "modules/validation/qemRegCert/netkey_preparation.h"
#include "platform/contract/result_codes.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/pki/test_pki.h"

namespace {

// Upper-case hex, used for the scripted commands as well as for the expected MSE, so both sides
// compare as plain text.
std::string NetKeyHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Reads digit pairs, so "63C3" gives the bytes 63 and C3; an odd last digit is ignored.
std::string NetKeyBytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The built-in key's modulus, read out of its DER text (INTEGER 02 81 81 00 <128 bytes>).
std::string BuiltInModulus() {
  const std::string spki = CqemNetKeyPublicKey();
  // The INTEGER has length 81 81, which is 129 bytes: a leading zero and the 128 bytes of the
  // modulus. Skipping 8 digits passes the tag, the length and that zero, and 256 digits are the
  // 128 bytes. The search is for exact text, so the key's text must contain this header.
  const size_t at = spki.find("02818100");
  return NetKeyBytes(spki.substr(at + 8, 256));
}

// Answers by the command's hex text; what it was sent, in order.
class ScriptedCard final : public CqemRegCertCard {
 public:
  bool Transmit(const std::string& command, std::string& response) override {
    const std::string hex = NetKeyHex(command);
    sent.push_back(hex);
    const auto it = answers.find(hex);
    response = NetKeyBytes(it == answers.end() ? std::string("6A82") : it->second);
    return true;
  }
  std::map<std::string, std::string> answers;
  std::vector<std::string> sent;
};

// Options kept in a map that the tests read directly. A missing id gives the caller's fallback, as
// an option that was never set would.
class MapOptions final : public CqemRegCertOptions {
 public:
  DWORD GetNumber(DWORD id, DWORD fallback) override {
    const auto it = values.find(id);
    return it == values.end() ? fallback : it->second;
  }
  void SetNumber(DWORD id, DWORD value) override { values[id] = value; }
  std::map<DWORD, DWORD> values;
};

// VERIFY without data does not present a PIN but asks for its state. In these tests 63C3 means
// three tries left, 6985 a transport PIN still in place and 9000 a PIN already verified.
constexpr char kVerify[] = "00200000";
// Records 5 and 6 of EF 4500 hold the modulus and the exponent.
constexpr char kRecord5[] = "00B2050400";
constexpr char kRecord6[] = "00B2060400";

class NetKeyPreparation : public ::testing::Test {
 protected:
  void SetUp() override {
    // By default the PIN is open with three tries, and both files can be selected. Record 6
    // already has the right exponent 00010001, so the foreign modulus 010203 in record 5 alone
    // must lead to the installation.
    m_card.answers = {{kVerify, "63C3"}, {"00A4000C", "9000"}, {"00A4020C024500", "9000"},
                      {kRecord5, "0102039000"}, {kRecord6, "000100019000"}};
    // The starting values 7, 5 and 0 differ from the 1, 0 and 1 that the PIN job runs under, so an
    // option that is not put back shows up.
    m_options.values = {{0x20, 7}, {0x41, 0}, {0x43, 5}, {0x44, 0}};
    m_road.card = &m_card;
    m_road.options = &m_options;
    m_road.reader = "QemSim 00 00";
    m_road.publicKeyHex = CqemNetKeyPublicKey();
    m_road.notice = [this](const std::string& text) { m_notices.push_back(text); };
    // Stands in for the PIN job. It records the options and the number of commands sent so far
    // before it can throw, so the state during the job is known for the throwing run too.
    m_road.verifyPin = [this](const std::string& reader) {
      m_verifiedOn = reader;
      m_optionsDuringJob = m_options.values;
      m_sentBeforeJob = m_card.sent.size();
      if (m_throw) throw std::runtime_error("job server gone");
      return m_verifyResult;
    };
  }
  bool MseSent() const {
    // Only the beginning is compared, so an MSE with any key content counts.
    for (const auto& command : m_card.sent)
      if (command.rfind("002281A490", 0) == 0) return true;
    return false;
  }
  // Option 0x41 is left out on purpose, since it keeps its new value after a good job.
  void ExpectOptionsBack() const {
    EXPECT_EQ(m_options.values.at(0x20), 7u);
    EXPECT_EQ(m_options.values.at(0x43), 5u);
    EXPECT_EQ(m_options.values.at(0x44), 0u);
  }

  ScriptedCard m_card;
  MapOptions m_options;
  CqemNetKeyRoad m_road;
  std::vector<std::string> m_notices;
  std::string m_verifiedOn;
  std::map<DWORD, DWORD> m_optionsDuringJob;
  size_t m_sentBeforeJob = 0;
  DWORD m_verifyResult = QEM_S_OK;
  bool m_throw = false;
};

TEST_F(NetKeyPreparation, TransportPinShowsTheNoticeAndSendsNoMse) {
  m_card.answers[kVerify] = "6985";
  EXPECT_EQ(CqemPrepareNetKey(m_road), CqemNetKeyOutcome::TransportPin);
  // The status query is the only command: with a transport PIN the files are not even selected.
  EXPECT_EQ(m_card.sent, std::vector<std::string>{kVerify});
  ASSERT_EQ(m_notices.size(), 1u);
  EXPECT_EQ(m_notices[0].rfind("Die globale PIN dieser NetKey-Karte wurde noch nicht freigeschaltet!\r\n\r\n", 0), 0u);
  EXPECT_TRUE(m_verifiedOn.empty()) << "no PIN job";
  EXPECT_EQ(m_options.values.at(0x41), 0u) << "no option touched";
}

// 63 C3: the key is missing on the card; the MSE with the key template goes out after the good
// PIN job, run under options 0x20=1, 0x41=1, 0x43=0, 0x44=1; afterwards 0x20, 0x43 and 0x44 are
// back and 0x41 stays 1.
TEST_F(NetKeyPreparation, KeyGoesToTheCardOnlyAfterAGoodPinJob) {
  EXPECT_EQ(CqemPrepareNetKey(m_road), CqemNetKeyOutcome::Installed);
  EXPECT_EQ(m_verifiedOn, "QemSim 00 00");
  // Comparing the whole map also proves that no further option was set for the job.
  EXPECT_EQ(m_optionsDuringJob, (std::map<DWORD, DWORD>{{0x20, 1}, {0x41, 1}, {0x43, 0}, {0x44, 1}}));
  ASSERT_EQ(m_card.sent.size(), 6u);
  // The five scripted commands come before the job: the status query, two SELECTs and two record
  // reads. The sixth is the MSE.
  EXPECT_EQ(m_sentBeforeJob, 5u) << "the MSE follows the PIN job";
  // The length 90 is 144 bytes: 3 for 83 01 77, 4 for 7F49 81 89, 3 for 81 81 80, 128 for the
  // modulus and 6 for 82 04 with the exponent. The inner length 89 is 137, which is 3 + 128 + 6.
  const std::string expected = "002281A4908301777F498189818180" + NetKeyHex(BuiltInModulus()) +
                               "820400010001";
  EXPECT_EQ(m_card.sent.back(), expected);
  // Five header bytes and 144 data bytes make 149, or 298 hex digits.
  EXPECT_EQ(expected.size(), 2u * (5 + 0x90));
  ASSERT_EQ(m_notices.size(), 1u);
  // The literal is split after \xA4 because a hex escape takes in all hex digits that follow, and
  // the "c" of the next word is one.
  EXPECT_NE(m_notices[0].find("Geben Sie bitte daf\xC3\xBCr im n\xC3\xA4" "chsten Schritt Ihre globale PIN ein!"),
            std::string::npos);
  ExpectOptionsBack();
  EXPECT_EQ(m_options.values.at(0x41), 1u);
}

TEST_F(NetKeyPreparation, FailedOrThrowingPinJobSendsNoMseAndRestoresTheOptions) {
  m_verifyResult = QEM_E_FAILURE;
  EXPECT_EQ(CqemPrepareNetKey(m_road), CqemNetKeyOutcome::VerifyFailed);
  EXPECT_FALSE(MseSent());
  ExpectOptionsBack();

  // Without clearing the log, the second check would look at the commands of both runs.
  m_card.sent.clear();
  m_throw = true;
  // The exception must pass through to the caller, and the options have to be restored on that way
  // out as well.
  EXPECT_THROW(CqemPrepareNetKey(m_road), std::runtime_error);
  EXPECT_FALSE(MseSent());
  ExpectOptionsBack();
}

TEST_F(NetKeyPreparation, OtherCardStatesEndTheStepQuietly) {
  struct Case {
    const char* what;
    const char* command;
    const char* answer;
    CqemNetKeyOutcome outcome;
  };
  // Each row changes one answer of the default script. A PIN with no tries left (63C0) ends the
  // step just as a verified one does, since asking for it would lead nowhere.
  const Case kCases[] = {
      {"verified already", kVerify, "9000", CqemNetKeyOutcome::NotAsked},
      {"no tries left", kVerify, "63C0", CqemNetKeyOutcome::NotAsked},
      {"no MF", "00A4000C", "6A82", CqemNetKeyOutcome::NotAsked},
      {"no EF 4500", "00A4020C024500", "6A82", CqemNetKeyOutcome::NotAsked},
  };
  const auto answers = m_card.answers;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Starts from the default script again, so that the changed answer of one row does not carry
    // over into the next.
    m_card.answers = answers;
    m_card.answers[c.command] = c.answer;
    m_card.sent.clear();
    EXPECT_EQ(CqemPrepareNetKey(m_road), c.outcome);
    EXPECT_FALSE(MseSent());
  }
  // Checked once after the loop, which covers all rows, since notices and the job's reader are not
  // reset between them.
  EXPECT_TRUE(m_notices.empty());
  EXPECT_TRUE(m_verifiedOn.empty());
}

TEST_F(NetKeyPreparation, CardHoldingTheKeyIsLeftAlone) {
  // Status 6282 is the warning that the record ended before the requested length. The data that
  // came with it must count as read, or a card holding the key would be given it again.
  for (const char* status : {"9000", "6282"}) {
    SCOPED_TRACE(status);
    // The record holds the bare 128 bytes, without the leading zero of the DER INTEGER.
    m_card.answers[kRecord5] = NetKeyHex(BuiltInModulus()) + status;
    m_card.answers[kRecord6] = std::string("00010001") + status;
    EXPECT_EQ(CqemPrepareNetKey(m_road), CqemNetKeyOutcome::AlreadyThere);
  }
  EXPECT_TRUE(m_notices.empty());
  EXPECT_TRUE(m_verifiedOn.empty());
}

TEST_F(NetKeyPreparation, KeyOfAnotherLengthEndsThePass) {
  // A 512-bit key's SubjectPublicKeyInfo.
  m_road.publicKeyHex =
      "305c300d06092a864886f70d0101010500034b003048024100c0ad1b0cd1e2f1a1a09c4a1d4d0d2b8f1f2c"
      "8e6a0d5c3a5e0a6b7c8d9e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8"
      "0203010001";
  // The modulus here is an INTEGER of length 41 (hex), a zero and 64 bytes, where the built-in key
  // has 128 bytes.
  EXPECT_EQ(CqemPrepareNetKey(m_road), CqemNetKeyOutcome::BadKey);
  ASSERT_EQ(m_notices.size(), 1u);
  EXPECT_EQ(m_notices[0], "Der verwendete Schl\xC3\xBCssel hat eine falsche L\xC3\xA4nge! ");
  // The length is checked after the status query but before any file is selected, so a wrong key
  // never leads to a read of the card's records.
  EXPECT_EQ(m_card.sent, std::vector<std::string>{kVerify});
}

// The simulated NetKey card: its own VERIFY status, its EF 4500 records, the PIN job's VERIFY
// of the global PIN on the card and the MSE SET in the card's log.
class SimulatedNetKeyCard final : public CqemRegCertCard {
 public:
  explicit SimulatedNetKeyCard(qem::cardsim::CardProfile profile) : engine(std::move(profile)) {
    // The card has to be powered before it takes commands, so the constructor does it and the
    // tests can start with the first one.
    engine.PowerOn();
  }
  bool Transmit(const std::string& command, std::string& response) override {
    response = engine.Transmit(command);
    return true;
  }
  // The log's commands as hex, in order.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    for (const auto& record : engine.Log())
      if (!record.apdu.empty()) sent.push_back(NetKeyHex(record.apdu));
    return sent;
  }
  qem::cardsim::CardEngine engine;
};

TEST(NetKeyOnSimulatedCard, KeyGoesOnlyToACardWhoseGlobalPinWasVerified) {
  struct SimCase {
    const char* what;
    bool transportPin;
    bool keyOnCard;
    const char* pin;  // the PIN the job verifies on the card; null: no PIN job expected
    CqemNetKeyOutcome outcome;
  };
  // The second and third rows start from the same card and differ only in the PIN that the job
  // presents.
  const SimCase kSimCases[] = {
      {"transport PIN", true, false, nullptr, CqemNetKeyOutcome::TransportPin},
      {"good PIN", false, false, "654321", CqemNetKeyOutcome::Installed},
      {"wrong PIN", false, false, "111111", CqemNetKeyOutcome::VerifyFailed},
      {"key on the card", false, true, nullptr, CqemNetKeyOutcome::AlreadyThere},
  };
  for (const SimCase& c : kSimCases) {
    SCOPED_TRACE(c.what);
    auto profile = qem::cardsim::NetKeyProfile(qem::testing::PkiDir(), c.transportPin);
    if (c.keyOnCard) {
      // The profile's last file is the one with the key records. Its list counts from 0 while READ
      // RECORD counts from 1, so indexes 4 and 5 are records 5 and 6.
      profile.masterFile.children.back().records[4] = BuiltInModulus();
      profile.masterFile.children.back().records[5] = NetKeyBytes("00010001");
    }
    SimulatedNetKeyCard card(std::move(profile));
    // The hook's name must fit the profile built above: both follow the same transport-PIN
    // setting.
    card.engine.SetCommandHook(qem::cardsim::FamilyCommandHook(c.transportPin ? "netkey-transport" : "netkey"));
    MapOptions options;
    options.values = {{0x20, 7}, {0x41, 0}, {0x43, 5}, {0x44, 0}};
    std::vector<std::string> notices;
    bool jobRan = false;
    CqemNetKeyRoad road;
    road.card = &card;
    road.options = &options;
    road.reader = "QemSim 00 00";
    road.publicKeyHex = CqemNetKeyPublicKey();
    road.notice = [&notices](const std::string& text) { notices.push_back(text); };
    road.verifyPin = [&](const std::string&) {
      jobRan = true;
      const std::string pin = c.pin ? c.pin : "";
      // For "654321" this gives 00200000, the length 06 and the six digits as characters. The
      // search further down relies on that 06 to tell it from the status query.
      const std::string verify = NetKeyBytes("00200000") + static_cast<char>(pin.size()) + pin;
      return card.engine.Transmit(verify) == NetKeyBytes("9000") ? QEM_S_OK : QEM_E_FAILURE;
    };

    EXPECT_EQ(CqemPrepareNetKey(road), c.outcome);
    const std::vector<std::string> sent = card.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "00200000");
    // The list's size stands for "not found", since no index can reach it.
    size_t mse = sent.size(), verified = sent.size();
    for (size_t i = 0; i < sent.size(); ++i) {
      if (sent[i].rfind("002281A490", 0) == 0) mse = i;
      if (sent[i].rfind("0020000006", 0) == 0) verified = i;
    }
    const bool installs = c.outcome == CqemNetKeyOutcome::Installed;
    EXPECT_EQ(mse != sent.size(), installs) << "the MSE SET only after a good VERIFY";
    if (installs) {
      EXPECT_LT(verified, mse);
      EXPECT_NE(sent[mse].find(NetKeyHex(BuiltInModulus())), std::string::npos);
    }
    EXPECT_EQ(jobRan, c.pin != nullptr);
    // The transport PIN and both PIN jobs show one notice each; a card that already holds the key
    // shows none.
    EXPECT_EQ(notices.size(), c.outcome == CqemNetKeyOutcome::AlreadyThere ? 0u : 1u);
    EXPECT_EQ(options.values.at(0x20), 7u) << "the options are back";
    EXPECT_EQ(options.values.at(0x43), 5u);
    EXPECT_EQ(options.values.at(0x44), 0u);
    // The wrong PIN costs one of three tries. The status query without data costs none, so the
    // other rows stay at 3.
    EXPECT_EQ(card.engine.Retries(0x00), c.pin && std::string(c.pin) == "111111" ? 2 : 3);
  }
}

}  // namespace
