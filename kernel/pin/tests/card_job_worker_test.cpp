// The kernel's card and reader jobs through sem_DoJob's entrance with Quillbox.Job1 objects:
// reports of two readers with one card, one APDU (answers, refusals, the end of a series), the
// records job with its PIN and its updates, and the PIN status and verification jobs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/config/module_job_ids.h"
#include "kernel/base/kernel.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/cards/card_change_stamp.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_list.h"
#include "kernel/dialogs/pin_job.h"
#include "kernel/frame/kernel_entrance.h"
#include "kernel/testing/card_pin_fixture.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/ui_hook.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_ids.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace kernel_test;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class CardJobs : public CardPinTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CardPinTest::SetUp();
    // A second reader without a card.
    auto second = std::make_shared<CqemTokenEntry>();
    second->m_strDisplayName.SetText("QemSim Leer 01");
    second->m_lTokenKind = kQemTokenKindReader;
    second->m_dwReaderFlags = 1;
    ASSERT_EQ(CqemKernelTokenList().Add(second), QEM_S_OK);
    m_entry->m_dwReaderFlags = 3;
    m_cardEntry->m_strAtrText.SetText("3BABCD");
    m_cardEntry->m_strFolderName.SetText("Karte Erika");
  }
  void TearDown() override {
    CardPinTest::TearDown();
    CoUninitialize();
  }

  // A job of that id with the texts set, run through sem_DoJob's entrance: its result.
  LONG Run(platform::ComPtr<IqemJob>& job, LONG jobId, std::vector<std::pair<DWORD, std::string>> texts) {
    job = NewJob1(jobId);
    for (const auto& [id, text] : texts) {
      VARIANT value = Text(Wide(text).c_str());
      LONG result = 0;
      job->SetData(I4(static_cast<LONG>(id)), value, 0, &result);
      VariantClear(&value);
    }
    CqemSEM sem;
    return static_cast<LONG>(CqemEntranceDoJob(sem, 0, AsJobVariant(job.Get()), kHostCall).status);
  }
  // An item of the job: text, number as decimal text, or "-" when absent.
  std::string Item(platform::ComPtr<IqemJob>& job, DWORD id) {
    VARIANT value = Empty();
    LONG result = 0;
    job->GetData(I4(static_cast<LONG>(id)), 0, &value, &result);
    std::string out = "-";
    if (value.vt == VT_BSTR) {
      const std::u16string text = TextOf(value);
      out.assign(text.begin(), text.end());
    } else if (value.vt == VT_I4) {
      out = std::to_string(value.lVal);
    }
    VariantClear(&value);
    return out;
  }
};

TEST_F(CardJobs, ReportsOfTwoReadersWithOneCard) {
  CqemPinEntry* pin = AddPin("SigG;", "129", "Signatur-PIN");
  pin->m_dwPinFunctions = 0x1F;
  pin->m_strPukName.SetText("PUK;");
  auto key = std::make_unique<CqemCardKeyEntry>();
  const std::vector<unsigned char> erika = qem::testing::ReadPkiFile("erika.der");
  key->m_certificate.m_der = qem::testing::Bytes(std::string(erika.begin(), erika.end()));
  ASSERT_EQ(key->m_certificate.Decode(), 1u);
  key->m_strSelectPath.SetText("00A4040C06D27600006601;");
  key->m_strFirstUsePins.SetText("SigG;");
  key->m_lKeyKind = 2;
  m_cardEntry->m_keys.Add(std::move(key));

  platform::ComPtr<IqemJob> job;
  EXPECT_EQ(Run(job, 0x3201, {}), kOk);
  EXPECT_EQ(Item(job, 0x80001100), "2");
  EXPECT_EQ(Item(job, 0x80001110), m_reader);
  EXPECT_EQ(Item(job, 0x80001111), "QemSim Leer 01");
  EXPECT_EQ(Item(job, 0x80001130), "3");
  EXPECT_EQ(Item(job, 0x80001131), "1");
  EXPECT_EQ(Item(job, 0x80001230), "89490000000000000123");
  EXPECT_EQ(Item(job, 0x80001220), "3BABCD");
  EXPECT_EQ(Item(job, 0x80001250), "Karte Erika");
  EXPECT_EQ(Item(job, 0x80001231), "-") << "no card values at the empty reader's offset";

  EXPECT_EQ(Run(job, 0x3202, {}), kOk);
  EXPECT_EQ(Item(job, 0x80001200), "1");
  EXPECT_EQ(Item(job, 0x80001110), m_reader);
  EXPECT_EQ(Item(job, 0x80001230), "89490000000000000123");

  EXPECT_EQ(Run(job, 0x3202, {{0x80001110, "QemSim Leer 01"}}), 0) << "no card in that reader";
  EXPECT_EQ(Run(job, 0x3201, {{0x80001110, "QemSim Leer 01"}}), kOk);
  EXPECT_EQ(Item(job, 0x80001130), "1");
  EXPECT_EQ(Item(job, 0x80001230), "-");

  EXPECT_EQ(Run(job, 0x3201, {{0x80001110, m_reader}}), kOk);
  EXPECT_EQ(Item(job, 0x80005010), "1");
  EXPECT_EQ(Item(job, 0x80001310), "3BABCD;89490000000000000123;00A4040C06D27600006601;");
  EXPECT_EQ(Item(job, 0x800013E0), "64") << "nonRepudiation";
  EXPECT_EQ(Item(job, 0x80001330), "2");
  EXPECT_EQ(Item(job, 0x80001410), "SigG;");
  EXPECT_EQ(Item(job, 0x80001440), "Signatur-PIN");
  EXPECT_EQ(Item(job, 0x800014D0), "PUK;");
  EXPECT_EQ(Item(job, 0x800014E0), "31");
  CqemString der;
  ASSERT_EQ(der.SetBytes(m_cardEntry->m_keys.GetAt(0)->m_certificate.m_der.GetData(),
                         m_cardEntry->m_keys.GetAt(0)->m_certificate.m_der.GetLength()), 1u);
  CqemString b64;
  b64.Base64Encode(der);
  EXPECT_EQ(Item(job, 0x80001320), qem::testing::ToStd(b64));
  EXPECT_EQ(Run(job, 0x3201, {{0x80001110, "kein Leser"}}), 0);
}

// A caller of the card listing that holds the current stamp gets the stamp alone; any other
// stamp, or an empty one, gets the whole listing with the current stamp; one that sets none
// gets the listing as before, without a stamp.
TEST_F(CardJobs, CardListingWithTheCurrentStampAnswersTheStampAlone) {
  platform::ComPtr<IqemJob> job;
  EXPECT_EQ(Run(job, 0x3202, {}), kOk);
  EXPECT_EQ(Item(job, 0x80001230), "89490000000000000123");
  EXPECT_EQ(Item(job, kQemCardListStampItem), "-");

  EXPECT_EQ(Run(job, 0x3202, {{kQemCardListStampItem, ""}}), kOk);
  const std::string stamp = Item(job, kQemCardListStampItem);
  ASSERT_NE(stamp, "-");
  ASSERT_NE(stamp.find(':'), std::string::npos) << stamp;
  EXPECT_EQ(Item(job, 0x80001200), "1");

  EXPECT_EQ(Run(job, 0x3202, {{kQemCardListStampItem, stamp}}), kOk);
  EXPECT_EQ(Item(job, kQemCardListStampItem), stamp);
  EXPECT_EQ(Item(job, 0x80001200), "-") << "nothing but the stamp";
  EXPECT_EQ(Item(job, 0x80001230), "-");
  EXPECT_EQ(Run(job, 0x3202, {{kQemCardListStampItem, "x"}, {0x80001110, m_reader}}), kOk);
  EXPECT_EQ(Item(job, kQemCardListStampItem), "x") << "a reader's report is not stamped";
  EXPECT_EQ(Item(job, 0x80001230), "89490000000000000123");

  const std::string start = stamp.substr(0, stamp.find(':'));
  const std::string kStale[] = {"0000000000000000" + stamp.substr(stamp.find(':')),
                                start + ":" + std::to_string(std::stoul(stamp.substr(start.size() + 1)) + 1),
                                stamp + "0", stamp.substr(0, stamp.size() - 1)};
  for (const std::string& stale : kStale) {
    SCOPED_TRACE(stale);
    EXPECT_EQ(Run(job, 0x3202, {{kQemCardListStampItem, stale}}), kOk);
    EXPECT_EQ(Item(job, kQemCardListStampItem), stamp);
    EXPECT_EQ(Item(job, 0x80001200), "1");
    EXPECT_EQ(Item(job, 0x80001230), "89490000000000000123");
  }

  CqemKernelCardChangeStamp().Raise();
  EXPECT_EQ(Run(job, 0x3202, {{kQemCardListStampItem, stamp}}), kOk);
  EXPECT_NE(Item(job, kQemCardListStampItem), stamp);
  EXPECT_EQ(Item(job, 0x80001230), "89490000000000000123") << "a moved stamp lists anew";
}

TEST_F(CardJobs, OneApduAnswersRefusesPinCommandsAndEndsItsSeries) {
  platform::ComPtr<IqemJob> job;
  EXPECT_EQ(Run(job, 0x4206, {{0x80001110, m_reader}, {0x800010C0, "00A4020C020BAD"}}), kOk);
  EXPECT_EQ(Item(job, 0x800010D0), "aoI=") << "6A82 as base64";
  EXPECT_EQ(m_entry->m_dwLockCount, 1u);
  EXPECT_EQ(Run(job, 0x4206, {{0x80001110, m_reader}, {0x800010C0, "00A4000C023F00"}}), kOk);
  EXPECT_EQ(m_entry->m_dwLockCount, 1u) << "a series holds one level";

  m_engine->ClearLog();
  for (const char* refused : {"0020008106313233343536", "0024008100"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run(job, 0x4206, {{0x80001110, m_reader}, {0x800010C0, refused}}),
              static_cast<LONG>(0xE100FFF1u));
    EXPECT_EQ(Item(job, 0x800010D0), "-");
  }
  EXPECT_EQ(Run(job, 0x4207, {{0x80001110, m_reader}, {0x800010C0, "00A4000C023F00,0020008100"}}),
            static_cast<LONG>(0xE100FFF1u));
  EXPECT_EQ(Run(job, 0x4105, {{0x80001110, m_reader}, {0x800010C0, "0020008100"}}),
            static_cast<LONG>(0xE100FFF1u));
  EXPECT_TRUE(Sent(nullptr).empty()) << "nothing reached the card";

  EXPECT_EQ(Run(job, 0x4206, {{0x80001110, m_reader}, {0x800010C0, ""}}),
            static_cast<LONG>(0xE100FFFCu));
  EXPECT_EQ(m_entry->m_dwLockCount, 0u) << "the reader's lock is free for other processes";
  EXPECT_EQ(m_entry->m_pReaderLock, nullptr);
  EXPECT_EQ(m_entry->m_lSessionState, kQemSessionPoweredOff);
  EXPECT_EQ(Run(job, 0x4211, {{0x80001110, m_reader}}), static_cast<LONG>(0xE100FFF0u));
}

TEST_F(CardJobs, RecordsJobAsksForPinZeroThreeAndUpdatesOnlyChangedRecords) {
  CqemPinEntry* pin = AddPin("03;", "129", "Anwendungs-PIN");
  pin->m_strVerifyHeader.FromHex(2, "00200003");
  pin->m_dwPinPadBits = 0x2;
  Prompts().answers = {"4711"};
  auto b64 = [](const std::string& bytes) {
    CqemString out;
    out.Base64Encode(qem::testing::Bytes(bytes));
    return qem::testing::ToStd(out);
  };
  platform::ComPtr<IqemJob> job;
  EXPECT_EQ(Run(job, 0x4800, {{0x80001110, m_reader},
                              {0x80001230, "89490000000000000123"},
                              {0x800010C0, b64("EINS")},
                              {0x800010C2, b64("drei")}}),
            kOk);
  EXPECT_EQ(Prompts().prompts.size(), 1u) << "PIN 03; asked on 6982";
  EXPECT_EQ(Item(job, 0x800010D0), b64("EINS"));
  EXPECT_EQ(Item(job, 0x800010D1), b64("zwei"));
  EXPECT_EQ(Item(job, 0x800010D2), b64("drei"));
  EXPECT_EQ(Item(job, 0x800010D3), "-");
  const auto updates = Sent("UpdateRecord");
  ASSERT_EQ(updates.size(), 1u) << "no UPDATE RECORD for the unchanged record 3";
  EXPECT_EQ(Hex(updates[0].apdu), "00DC010404" + Hex("EINS"));
  EXPECT_EQ(pin->m_bVerifiedFor[2], 1);
  EXPECT_EQ(m_entry->m_dwLockCount, 1u) << "only the verified PIN's level stays";

  EXPECT_EQ(Run(job, 0x4800, {{0x80001110, m_reader}, {0x80001230, "andere Karte"}}),
            static_cast<LONG>(0xE100FFFEu));
  EXPECT_EQ(Run(job, 0x4800, {{0x80001110, m_reader}}), static_cast<LONG>(0xE100FFFCu));
}

// The PIN jobs run by the dialogs' PIN job worker, as the kernel library installs it.
class CardPinJobs : public CardJobs {
 protected:
  void SetUp() override {
    CardJobs::SetUp();
    qem::test::SetUiHook(&CqemUiHooks::runPinJob, CqemRunPinJob);
    m_pin = AddPin("SigG;", "129", "Signatur-PIN");
  }
  void TearDown() override {
    qem::test::SetUiHook(&CqemUiHooks::runPinJob, nullptr);
    m_cardEntry->m_pCardOsModule = nullptr;
    for (const char* name : {"QEM_SIM_CARDOS_JOBS", "QEM_SIM_JOB_ANSWER_01000201"}) unsetenv(name);
    CardJobs::TearDown();
  }
  LONG RunPinJob(platform::ComPtr<IqemJob>& job, LONG jobId) {
    return Run(job, jobId, {{0x80001110, m_reader}, {0x80001410, "SigG;"}});
  }
  CqemPinEntry* m_pin = nullptr;
  CqemCardModuleEntry m_cardOs;
};

TEST_F(CardPinJobs, CheckPinWritesTheStatusOnlyForASuccessCode) {
  setenv("QEM_SIM_CARDOS_JOBS", "1", 1);
  ASSERT_GT(static_cast<LONG>(m_cardOs.m_module.Load((std::string(QEM_CARD_MODULES) + "/qem1sim.so").c_str())), 0);
  m_cardEntry->m_pCardOsModule = &m_cardOs;
  m_pin->m_strCardReference.SetText("81");
  m_pin->m_lStatus = 0;
  platform::ComPtr<IqemJob> job;
  // A wrong PIN's retry warning with three tries left, as a module maps 63C3 after a VERIFY
  // with a PIN: not a success, so it comes back as it is.
  setenv("QEM_SIM_JOB_ANSWER_01000201", "A1000003", 1);
  EXPECT_EQ(RunPinJob(job, 0x01000201), static_cast<LONG>(0xA1000003u));
  EXPECT_EQ(Item(job, 0x800010D0), "-") << "nothing written";
  EXPECT_EQ(m_pin->m_lRetryCounter, 3);
  // The PIN status "not used" (three tries): success, the PIN's status written.
  setenv("QEM_SIM_JOB_ANSWER_01000201", "21000003", 1);
  EXPECT_EQ(RunPinJob(job, 0x01000201), kOk);
  EXPECT_EQ(Item(job, 0x800010D0), std::to_string(m_pin->m_lStatus));
  setenv("QEM_SIM_JOB_ANSWER_01000201", "E1401002", 1);
  EXPECT_EQ(RunPinJob(job, 0x01000201), static_cast<LONG>(0xE1401002u));
  EXPECT_EQ(Item(job, 0x800010D0), "-");
}

TEST_F(CardPinJobs, VerifyPinSetsTheVerifiedMarkOnlyForAVerifiedPin) {
  platform::ComPtr<IqemJob> job;
  Prompts().answers = {"000000"};
  LONG result = 0;
  const std::string shown = WithBoxes([&] { result = RunPinJob(job, 0x01000202); }, {"IDOK"});
  EXPECT_EQ(result, static_cast<LONG>(0xE1401001u)) << shown;
  EXPECT_EQ(m_entry->m_bPinVerified, 0);
  EXPECT_EQ(m_engine->Retries(0x81), 2);

  Prompts().answers = {"123456"};
  EXPECT_EQ(RunPinJob(job, 0x01000202), kOk);
  EXPECT_EQ(m_pin->m_lStatus, kOk);
  EXPECT_EQ(m_entry->m_bPinVerified, 1);
  EXPECT_EQ(m_engine->Retries(0x81), 3);
  EXPECT_EQ(Sent("Verify").size(), 2u) << "the kernel's own VERIFY, once per entry";
}

}  // namespace
