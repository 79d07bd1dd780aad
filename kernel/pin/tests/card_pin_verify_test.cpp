// PIN status and verification on the simulated card: the kernel's own VERIFY commands, wrong
// and blocked PINs, PINs that need no verification, the PIN pad chosen in the dialog, and the
// use limits a verified PIN gets; the secure-entry notice and its choice not to show it again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/config/options_interface.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_list.h"
#include "kernel/pin/card_pin.h"
#include "kernel/testing/card_pin_fixture.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/ui_hook.h"
#include "platform/contract/card_ids.h"

namespace {

using namespace kernel_test;
namespace opt = qem::options;

using CardPinVerify = CardPinTest;

TEST_F(CardPinVerify, KernelVerifySendsTheTableCommandOfEachReferenceId) {
  struct Row {
    const char* referenceId;
    const char* header;  // VERIFY header bytes (hex), or ""
    const char* pin;
    const char* command;  // what the card receives
    DWORD result;
  };
  const Row kRows[] = {
      {"0", "", "1111", "0020000004" "31313131", 0x21000001u},
      {"1", "", "654321", "0020000106" "363534333231", 0x21000001u},
      {"5", "", "654321", "0020000106" "363534333231", 0x21000001u},
      {"129", "", "123456", "0020008106" "313233343536", 0x21000001u},
      {"129", "00200081", "123456", "0020008106" "313233343536", 0x21000001u},
      {"130_8_0", "", "1234", "0020008208" "3132333400000000", 0x21000001u},
      {"130_8_0", "00200082", "1234", "0020008208" "3132333400000000", 0x21000001u},
      {"131_8_0", "", "87654321", "0020008308" "3837363534333231", 0x21000001u},
      {"134", "", "1234", "0020008204" "31323334", 0xE1401001u},  // the card wants 8 bytes
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.referenceId);
    m_cardEntry->m_pins.~CqemPinList();
    new (&m_cardEntry->m_pins) CqemPinList();
    CqemPinEntry* pin = AddPin("P;", row.referenceId, "Test-PIN");
    pin->m_strVerifyHeader.FromHex(2, row.header);
    m_engine->ClearLog();
    Prompts().answers = {row.pin};
    CqemCardPin op;
    CqemPinEntry* used = pin;
    DWORD result = 0;
    WithBoxes([&] { result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &used, 0); },
              {"IDOK"});
    EXPECT_EQ(result, row.result);
    const auto verifies = Sent("Verify");
    ASSERT_EQ(verifies.size(), 1u);
    EXPECT_EQ(Hex(verifies[0].apdu), row.command);
    EXPECT_TRUE(op.m_strPinText.IsEmpty()) << "the PIN text is wiped after use";
    if (row.result == 0x21000001u) {
      EXPECT_EQ(pin->m_lStatus, 0x21000001);
      EXPECT_TRUE(SessionHeld()) << "a verified PIN keeps its card session";
    }
    while (m_entry->m_dwLockCount) CqemReaderMutex::Release(*m_entry, 2);
  }
}

TEST_F(CardPinVerify, WrongPinReportsOnceClosesTheSessionAndResetsTheEntry) {
  CqemPinEntry* pin = AddPin("SigG;", "129", "Signatur-PIN");
  Prompts().answers = {"000000"};
  CqemCardPin op;
  DWORD result = 0;
  const std::string shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0);
  }, {"IDOK", "IDOK"});
  EXPECT_EQ(result, 0xE1401001u) << shown;
  EXPECT_EQ(CountOf(shown, "Die Signatur-PIN ist falsch."), 1u) << shown;
  EXPECT_EQ(CountOf(shown, "gesperrt"), 0u) << shown;
  EXPECT_EQ(m_engine->Retries(0x81), 2);
  EXPECT_FALSE(SessionHeld());
  EXPECT_EQ(m_entry->m_lSessionState, kQemSessionPoweredOff);
  EXPECT_EQ(pin->m_lStatus, 0);
  EXPECT_EQ(pin->m_lRetryCounter, 0) << "the closing reset the entry";
  EXPECT_NE(KernelLog().find("< VerifyPin, rv == 0xE1401001"), std::string::npos);

  // The next wrong PIN leaves one try (text 4854 again); the simulator answers the last one
  // with 6983: blocked, reported with the addition of text 4841, and nothing more.
  Prompts().answers = {"000000", "000000"};
  std::string text = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0);
  }, {"IDOK"});
  EXPECT_EQ(result, 0xE1401001u);
  text = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0);
  }, {"IDOK"});
  EXPECT_EQ(result, 0xE100FFF5u);
  EXPECT_EQ(CountOf(text, "Die Signatur-PIN ist falsch. Die PIN ist gesperrt"), 1u) << text;
  EXPECT_EQ(m_engine->Retries(0x81), 0);
  EXPECT_FALSE(SessionHeld());
}

TEST_F(CardPinVerify, BlockedPinAnswering6983EndsAsReported) {
  CqemPinEntry* pin = AddPin("B;", "0", "Sperr-PIN");
  pin->m_strVerifyHeader.FromHex(2, "00200086");
  pin->m_strReferenceId.SetText("129");
  Prompts().answers = {"999999"};
  CqemCardPin op;
  DWORD result = 0;
  const std::string shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0);
  }, {"IDOK"});
  EXPECT_EQ(result, 0xE100FFF5u) << "reported already";
  EXPECT_EQ(CountOf(shown, "Die Sperr-PIN ist falsch. Die PIN ist gesperrt"), 1u) << shown;
  EXPECT_FALSE(SessionHeld());
}

TEST_F(CardPinVerify, PinWithoutVerificationAndThePinPadButton) {
  CqemPinEntry* free = AddPin("F;", "129", "Freie PIN");
  free->m_dwPinFunctions = 0x20;
  CqemCardPin op;
  CqemPinEntry* used = nullptr;
  DWORD result = 0;
  const std::string shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &free, 0);
  });
  EXPECT_EQ(result, 0x21000001u);
  EXPECT_TRUE(Prompts().prompts.empty()) << "no dialog";
  EXPECT_TRUE(Sent(nullptr).empty()) << "no card access";
  EXPECT_FALSE(SessionHeld()) << "no session";
  EXPECT_EQ(free->m_lStatus, 0x21000001);
  static_cast<void>(used);

  // Kind 1007 on a reader with a PIN pad: the dialog offers it and the user takes it.
  m_entry->m_lCapabilities = 0x10;
  CqemPinEntry* pin = AddPin("SigG;", "129", "Signatur-PIN");
  pin->m_dwPinPadBits = 0x1;  // notice first, then the dialog
  m_options.m_values[opt::kNoSecureNoticeQualified] = 1;
  Prompts().answers = {"*"};
  CqemCardPin change;
  WithBoxes([&] {
    result = change.VerifyPin(nullptr, m_cardEntry.get(), 1007, nullptr, &pin, 0x80000000u);
  });
  EXPECT_EQ(result, 0x21000002u);
  EXPECT_STREQ(change.m_strPinText.GetText(), "*");
  ASSERT_EQ(Prompts().capabilities.size(), 1u);
  EXPECT_EQ(Prompts().capabilities[0], 0x2u) << "the PIN pad offered";
  EXPECT_NE(Prompts().prompts[0].find("aktuelle Signatur-PIN"), std::string::npos) << "text 4846";
  EXPECT_TRUE(Sent("Verify").empty()) << "nothing sent";
}

TEST_F(CardPinVerify, UseLimitsFollowTheQueryOptions) {
  struct Row {
    std::map<DWORD, DWORD> options;
    LONG useLimit;
    BYTE xml;
    LONG documents;
    LONG remaining;  // qualified scope
    DWORD time;
  };
  const Row kRows[] = {
      {{{opt::kOpenCardForSeveralSteps, 1}, {opt::kPinModeQualified, 1}, {opt::kPinCountIndex, 2},
        {opt::kPinTimeIndex, 3}}, 10, 0, 0, 10, 1800},
      {{{opt::kOpenCardForSeveralSteps, 1}, {opt::kPinModeQualified, 1}, {opt::kPinCountIndex, 2},
        {opt::kPinTimeIndex, 3}}, 0, 0, 0, 25, 1800},
      {{{opt::kOpenCardForSeveralSteps, 1}, {opt::kPinModeQualified, 1}, {opt::kPinCountIndex, 2},
        {opt::kPinTimeIndex, 3}}, -1, 0, 0, 25, 1800},
      {{{opt::kOpenCardForSeveralSteps, 1}, {opt::kPinModeQualified, 2}, {opt::kPinTimeIndex, 0}},
       0, 0, 0, -1, 0xFFFFFFFFu},
      {{{opt::kOpenCardForSeveralSteps, 0}}, 10, 0, 0, 1, 30},
      {{{opt::kOpenCardForSeveralSteps, 1}, {opt::kPinModeQualified, 0}, {opt::kPinTimeIndex, 1}},
       0, 1, 40, 40, 0xFFFFFFFFu},
  };
  for (const Row& row : kRows) {
    m_options.m_values = row.options;
    CqemKernel().m_bXmlSigning = row.xml;
    CqemKernel().m_lDocumentsToSign = row.documents;
    CqemPinEntry* pin = AddPin("SigG;", "129", "Signatur-PIN");
    pin->m_lUseLimits[0] = row.useLimit;
    pin->m_dwPinPadBits = 0x2;
    Prompts().answers = {"123456"};
    CqemCardPin op;
    DWORD result = 0;
    WithBoxes([&] {
      result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0x80000000u);
    });
    EXPECT_EQ(result, 0x21000001u);
    EXPECT_EQ(pin->m_lRemainingUses[0], row.remaining);
    EXPECT_EQ(pin->m_dwTimeLimits[0], row.time);
    EXPECT_EQ(pin->m_bVerifiedFor[0], 1);
    EXPECT_EQ(CqemKernelTokenList().m_dwTables[0][m_entry->m_lIndex],
              row.options.count(opt::kPinTimeIndex) && row.options.at(opt::kOpenCardForSeveralSteps)
                  ? (row.options.at(opt::kPinTimeIndex) == 0 ? 30u
                     : row.options.at(opt::kPinTimeIndex) == 1 ? 450u : 1800u)
                  : 30u);
    while (m_entry->m_dwLockCount) CqemReaderMutex::Release(*m_entry, 2);
  }
  CqemKernel().m_bXmlSigning = 0;
  CqemKernel().m_lDocumentsToSign = 0;
}

TEST_F(CardPinVerify, CheckPinWithoutCardReferenceAndMissingPins) {
  CqemPinEntry* pin = AddPin("SigG;", "129", "Signatur-PIN");
  CqemCardPin op;
  DWORD result = 1;
  WithBoxes([&] { result = op.CheckPin(nullptr, m_cardEntry.get(), 1006, nullptr, pin, 0); });
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(pin->m_lRetryCounter, 3);
  EXPECT_EQ(pin->m_lStatus, 0);
  EXPECT_TRUE(Sent(nullptr).empty());

  const std::string shown = WithBoxes(
      [&] { result = op.CheckPin(nullptr, m_cardEntry.get(), 1004, nullptr, nullptr, 0); },
      {"IDOK"});
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(CountOf(shown, "nicht gefunden"), 1u) << shown;
  const std::string quiet = WithBoxes([&] {
    result = op.CheckPin(nullptr, m_cardEntry.get(), 1004, nullptr, nullptr, 0x80000000u);
  });
  EXPECT_EQ(CountOf(quiet, "nicht gefunden"), 0u) << quiet;
}

}  // namespace

namespace {

using namespace kernel_test;

// The test token module stands in for a PIN-pad reader: it logs the reader commands and
// answers them with $QEM_READER_ANSWER.
TEST_F(CardPinVerify, PinPadReaderGetsThePerformVerificationCommand) {
  const std::string tokenLog = TestFile("token_pad.log");
  std::remove(tokenLog.c_str());
  setenv("QEM_TOKEN_LOG", tokenLog.c_str(), 1);
  m_entry->m_lCapabilities = 0x10;
  CqemPinEntry* pin = AddPin("SigG;", "130_8_0", "Signatur-PIN");
  CqemCardPin op;
  DWORD result = 0;
  setenv("QEM_READER_ANSWER", "9000", 1);
  std::string shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0);
  });
  EXPECT_EQ(result, 0x21000001u) << shown;
  EXPECT_TRUE(Prompts().prompts.empty()) << "no PIN-pad bits: no notice, no dialog";
  EXPECT_EQ(shown.find("[unscripted]"), std::string::npos) << shown;
  std::ifstream in(tokenLog);
  const std::string log{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(log.find("reader-command 20180100115" "20F0106002000820800000000000000" "00\n"),
            std::string::npos)
      << log;
  CloseAll();

  // The keypad's time-out: text 4855 once, 0xE100FFF6, the session closed.
  setenv("QEM_READER_ANSWER", "6400", 1);
  shown = WithBoxes([&] {
    result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0);
  }, {"IDOK", "IDOK"});
  unsetenv("QEM_READER_ANSWER");
  unsetenv("QEM_TOKEN_LOG");
  EXPECT_EQ(result, 0xE100FFF6u);
  EXPECT_EQ(CountOf(shown, "am Kartenleser ist abgelaufen"), 1u) << shown;
  EXPECT_FALSE(SessionHeld());
}

}  // namespace

namespace {

using namespace kernel_test;
namespace opt = qem::options;

TEST_F(CardPinVerify, SecureEntryNoticeFollowsItsOptions) {
  CqemPinEntry* pin = AddPin("SigG;", "129", "Signatur-PIN");
  struct Row {
    std::map<DWORD, DWORD> options;
    DWORD flags;
    bool shown;
  };
  const Row kRows[] = {
      {{}, 0x80000000u, true},                                      // qualified: notice
      {{{opt::kNoSecureNoticeQualified, 1}}, 0x80000000u, false},   // suppressed by 0x47
      {{{opt::kSecureNoticeDoneQualified, 0xFFFFFFFFu}}, 0x80000000u, false},  // "not again"
      {{{opt::kNoSecureNoticeQualified, 1}}, 0x40000000u, true},    // other: 0x48 decides
      {{{opt::kNoSecureNoticeOther, 1}}, 0x40000000u, false},
      {{}, 0u, false},                                              // decryption: never
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.flags);
    m_options.m_values = row.options;
    Prompts().answers = {"123456"};
    CqemCardPin op;
    DWORD result = 0;
    const std::string shown = WithBoxes([&] {
      result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, row.flags);
    }, row.shown ? std::vector<std::string>{"IDOK"} : std::vector<std::string>{});
    EXPECT_EQ(result, 0x21000001u) << shown;
    EXPECT_EQ(CountOf(shown, "sichere PIN-Eingabe"), row.shown ? 1u : 0u) << shown;
    EXPECT_TRUE(m_options.m_written.empty()) << "nothing ticked, nothing written";
    CloseAll();
  }
}

}  // namespace

namespace {

using namespace kernel_test;
namespace opt = qem::options;

// A notice that ticks "not again" whenever it is offered, as a user would.
std::vector<UINT> g_noticeStyles;
int TickingNotice(const CqemString&, UINT style) {
  g_noticeStyles.push_back(style);
  return (style & kQemNoticeOffersNotAgain) ? 0x10001 : 1;
}

TEST_F(CardPinVerify, NotAgainIsOfferedOnlyWhereTheUserMaySetTheOptionAndThenWritten) {
  CqemPinEntry* pin = AddPin("SigG;", "129", "Signatur-PIN");
  qem::test::SetUiHook(&CqemUiHooks::pinNotice, TickingNotice);
  struct Row {
    DWORD usage;  // of option 0x4A
    UINT style;
    bool written;
  };
  const Row kRows[] = {{0, 0, false}, {1, kQemNoticeOffersNotAgain, true}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.usage);
    g_noticeStyles.clear();
    m_options.m_values.clear();
    m_options.m_written.clear();
    m_options.m_saves = 0;
    m_options.m_usage = {{opt::kSecureNoticeDoneQualified, row.usage}};
    Prompts().answers = {"123456"};
    CqemCardPin op;
    EXPECT_EQ(op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0x80000000u), 0x21000001u);
    EXPECT_EQ(g_noticeStyles, std::vector<UINT>{row.style});
    if (row.written) {
      EXPECT_EQ(m_options.m_written,
                (std::vector<std::pair<DWORD, DWORD>>{{opt::kSecureNoticeDoneQualified, 0xFFFFFFFFu}}));
      EXPECT_EQ(m_options.m_saves, 1);
    } else {
      EXPECT_TRUE(m_options.m_written.empty());
    }
    CloseAll();
  }
  // Ticked once: the next entry shows no notice.
  g_noticeStyles.clear();
  Prompts().answers = {"123456"};
  CqemCardPin op;
  EXPECT_EQ(op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &pin, 0x80000000u), 0x21000001u);
  EXPECT_TRUE(g_noticeStyles.empty());
  qem::test::SetUiHook(&CqemUiHooks::pinNotice, nullptr);
}

}  // namespace
