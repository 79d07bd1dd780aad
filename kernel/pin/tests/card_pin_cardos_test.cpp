// The PIN and signing routines through the card's card-OS module: the test module takes the
// jobs, records what the kernel hands it and answers as the environment tells it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cstring>

#include "kernel/cards/module_list.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/pin/card_pin.h"
#include "kernel/testing/card_pin_fixture.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace kernel_test;

class CardPinCardOs : public CardPinTest {
 protected:
  void SetUp() override {
    CardPinTest::SetUp();
    m_log = TestFile("card_os_jobs.log");
    std::remove(m_log.c_str());
    setenv("QEM_CARD_MODULE_LOG", m_log.c_str(), 1);
    setenv("QEM_SIM_CARDOS_JOBS", "1", 1);
    ASSERT_GT(static_cast<LONG>(m_cardOs.m_module.Load((std::string(QEM_CARD_MODULES) + "/qem1sim.so").c_str())), 0);
    m_cardEntry->m_pCardOsModule = &m_cardOs;
    m_pin = AddPin("SigG;", "129", "Signatur-PIN");
    m_pin->m_strCardReference.SetText("81");
    m_pin->m_dwPinPadBits = 0x2;
  }
  void TearDown() override {
    m_cardEntry->m_pCardOsModule = nullptr;
    for (const char* name : {"QEM_CARD_MODULE_LOG", "QEM_SIM_CARDOS_JOBS", "QEM_SIM_JOB_ANSWER",
                             "QEM_SIM_OUTPUT", "QEM_SIM_JOB_ANSWER_01000208"})
      unsetenv(name);
    CardPinTest::TearDown();
  }
  std::string Log() const {
    std::ifstream in(m_log);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The data ids the module was given in a job, in order.
  std::vector<std::string> SetIds(unsigned job) const {
    std::vector<std::string> ids;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "qem1sim set %08X ", job);
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(prefix, 0) == 0) ids.push_back(line.substr(std::strlen(prefix), 8));
    return ids;
  }

  CqemCardModuleEntry m_cardOs;
  CqemPinEntry* m_pin = nullptr;
  std::string m_log;
};

TEST_F(CardPinCardOs, VerifyAndCheckGoThroughTheModule) {
  Prompts().answers = {"123456"};
  CqemCardPin op;
  DWORD result = 0;
  setenv("QEM_SIM_JOB_ANSWER", "21000003", 1);  // the status query: three tries
  WithBoxes([&] { result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &m_pin, 0); });
  EXPECT_EQ(result, 0x21000001u);
  EXPECT_EQ(m_pin->m_lStatus, 0x21000001);
  EXPECT_EQ(SetIds(0x101), (std::vector<std::string>{"F0020002", "800014B0"}));
  EXPECT_EQ(SetIds(0x102), (std::vector<std::string>{"F0020002", "800014B0", "80001400", "80001480",
                                                     "80001490", "800014C0", "800014A0", "800014F0",
                                                     "80001440"}));
  const std::string log = Log();
  EXPECT_NE(log.find("qem1sim closejob 00000102"), std::string::npos) << log;
  EXPECT_TRUE(Sent("Verify").empty()) << "the module carried the PIN, not the kernel";
  while (m_entry->m_dwLockCount) CqemReaderMutex::Release(*m_entry, 2);

  // The module's answers to the status query: a count, and a warning with two tries left.
  setenv("QEM_SIM_JOB_ANSWER", "21000003", 1);
  m_pin->m_lStatus = 0x21000001;
  EXPECT_EQ(op.CheckPin(nullptr, m_cardEntry.get(), 1006, nullptr, m_pin, 0x80000000u), 0x21000003u);
  EXPECT_EQ(m_pin->m_lRetryCounter, 3);
  EXPECT_EQ(m_pin->m_lStatus, 0x21000001) << "status unchanged";
  setenv("QEM_SIM_JOB_ANSWER", "A1000002", 1);
  std::string shown = WithBoxes(
      [&] { result = op.CheckPin(nullptr, m_cardEntry.get(), 1006, nullptr, m_pin, 0); }, {"IDOK"});
  EXPECT_EQ(result, 0xA1000002u);
  EXPECT_EQ(m_pin->m_lRetryCounter, 2);
  EXPECT_EQ(m_pin->m_lStatus, 0);
  EXPECT_EQ(CountOf(shown, "nur noch zwei Versuche"), 1u) << shown;
  shown = WithBoxes([&] {
    result = op.CheckPin(nullptr, m_cardEntry.get(), 1006, nullptr, m_pin, 0x80000000u);
  });
  EXPECT_EQ(shown.find("[unscripted]"), std::string::npos) << "bit 31: no message " << shown;

  // A wrong PIN as the module reports it: the counter it gives, text 4854, the session closed.
  setenv("QEM_SIM_JOB_ANSWER", "A1000001", 1);
  Prompts().answers = {"000000"};
  shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &m_pin, 0);
  }, {"IDOK", "IDOK"});
  EXPECT_EQ(result, 0xE1401001u);
  EXPECT_EQ(CountOf(shown, "Die Signatur-PIN ist falsch."), 1u) << shown;
  EXPECT_FALSE(SessionHeld());
}

TEST_F(CardPinCardOs, SignatureComesFromTheModulesOutput) {
  const std::string erika = qem::testing::PkiFile("erika.der");
  const std::string digestInfo =
      qem::cardsim::FromHex("3031300D060960864801650304020105000420") + std::string(32, 'z');
  std::ofstream(TestFile("di.bin"), std::ios::binary) << digestInfo;
  ASSERT_EQ(Openssl("pkeyutl -sign -inkey " + qem::testing::PkiFile("erika.key") + " -in " +
                    TestFile("di.bin") + " -out " + TestFile("module.sig"))
                .find("[failed]"),
            std::string::npos);
  std::ifstream in(TestFile("module.sig"), std::ios::binary);
  const std::string made{std::istreambuf_iterator<char>(in), {}};
  CqemString b64;
  b64.Base64Encode(qem::testing::Bytes(made));
  setenv("QEM_SIM_OUTPUT", qem::testing::ToStd(b64).c_str(), 1);
  setenv("QEM_SIM_JOB_ANSWER", "21000001", 1);

  auto key = std::make_unique<CqemCardKeyEntry>();
  std::ifstream certificate(erika, std::ios::binary);
  key->m_certificate.m_der =
      qem::testing::Bytes(std::string{std::istreambuf_iterator<char>(certificate), {}});
  ASSERT_EQ(key->m_certificate.Decode(), 1u);
  key->m_strFirstUsePins.SetText("SigG;");
  key->m_strSecondUsePins.SetText("SigG;");
  key->m_strKind2Text.SetText("PKCS1");
  CqemCardKeyEntry* raw = key.get();
  m_cardEntry->m_keys.Add(std::move(key));

  Prompts().answers = {"123456"};
  CqemCardPin op;
  CqemString signature;
  DWORD result = 0;
  WithBoxes([&] {
    result = op.DoSignFile(nullptr, m_cardEntry.get(), raw, qem::testing::Bytes(digestInfo), signature);
  });
  EXPECT_EQ(result, 0x21000001u);
  EXPECT_EQ(qem::testing::ToStd(signature), made);
  const auto ids = SetIds(0x108);
  EXPECT_EQ(ids, (std::vector<std::string>{"F0020002", "80001300", "80001310", "80001320",
                                           "80001360", "800013D0", "80001390", "800013A0",
                                           "80005020", "80005040", "800010C0"}));
  std::ofstream(TestFile("module_out.sig"), std::ios::binary) << qem::testing::ToStd(signature);
  EXPECT_NE(Openssl("pkeyutl -verify -certin -inkey " + erika + " -keyform DER -in " +
                    TestFile("di.bin") + " -sigfile " + TestFile("module_out.sig"))
                .find("Signature Verified Successfully"),
            std::string::npos);
  EXPECT_TRUE(Sent("PerformSecurityOperation").empty() && Sent("Hooked").empty());

  // The module's wrong-PIN answer: text 4854 with "PIN", and the result passed on.
  setenv("QEM_SIM_JOB_ANSWER_01000208", "E1401001", 1);
  setenv("QEM_SIM_JOB_ANSWER", "21000003", 1);
  Prompts().answers = {"123456"};
  const std::string shown = WithBoxes([&] {
    result = op.DoSignFile(nullptr, m_cardEntry.get(), raw, qem::testing::Bytes(digestInfo), signature);
  }, {"IDOK"});
  EXPECT_EQ(result, 0xE1401001u);
  EXPECT_EQ(CountOf(shown, "Die PIN ist falsch."), 1u) << shown;
}

}  // namespace
