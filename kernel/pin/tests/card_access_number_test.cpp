// The identity card's card access number: typed in the PIN dialog for the card's "CAN;" entry,
// kept in the card entry and handed to card modules through the token record query 0xF0040004;
// never sent to the card, never logged, dropped with the card.
#include <gtest/gtest.h>

#include <string>

#include "kernel/cards/card_data_store.h"
#include "kernel/host/host_token_module.h"
#include "kernel/pin/card_pin.h"
#include "kernel/testing/card_pin_fixture.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace {

using namespace kernel_test;

using CardAccessNumber = CardPinTest;

TEST_F(CardAccessNumber, TypedInThePinDialogItReachesTheQueryAndNeverTheCard) {
  CqemPinEntry* can = AddPin("CAN;", "", "CAN");
  can->m_lMinLength = can->m_lMaxLength = -1;  // the store's own rule decides the length
  CqemHostTokenModule tokens;
  const LONG token = static_cast<LONG>(m_entry->Token());
  // The query's answer: the text, or "-" for none (result 0, value untouched).
  const auto query = [&] {
    VARIANT value = Empty();
    LONG result = 0x5A5A;
    EXPECT_EQ(tokens.GetData(0xF0040004, I4(token), kHostCall, &value, &result), 0u);
    std::string text = "-";
    if (result == kOk && value.vt == VT_BSTR)
      text = std::string(value.bstrVal, value.bstrVal + SysStringLen(value.bstrVal));
    else
      EXPECT_TRUE(result == 0 && value.vt == VT_EMPTY) << std::hex << result;
    VariantClear(&value);
    return text;
  };
  EXPECT_EQ(query(), "-") << "nothing typed yet";

  struct Step {
    const char* name;
    const char* typed;  // "" cancels
    DWORD result;
    const char* kept;
  };
  const Step kSteps[] = {
      {"six characters are kept", "123456", 0x21000001u, "123456"},
      {"a cancel keeps the CAN", "", 0xE100FFF5u, "123456"},
      {"a new one replaces it", "654321", 0x21000001u, "654321"},
      {"another length drops it", "12345", 0xE100FFF5u, "-"},
      {"and one again", "246810", 0x21000001u, "246810"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    m_engine->ClearLog();
    Prompts() = PromptLog{};
    Prompts().answers = {step.typed};
    CqemCardPin op;
    CqemPinEntry* used = can;
    DWORD result = 0;
    const std::string shown = WithBoxes(
        [&] { result = op.VerifyPin(nullptr, m_cardEntry.get(), 1006, nullptr, &used, 0); });
    EXPECT_EQ(result, step.result);
    EXPECT_EQ(query(), step.kept);
    ASSERT_EQ(Prompts().prompts.size(), 1u);
    EXPECT_NE(Prompts().prompts[0].find("CAN"), std::string::npos) << Prompts().prompts[0];
    EXPECT_EQ(Prompts().capabilities[0], 0u) << "no PIN pad offered for the CAN";
    EXPECT_TRUE(shown.empty()) << "no message: " << shown;
    EXPECT_TRUE(m_engine->Log().empty()) << "nothing went to the card";
    EXPECT_FALSE(SessionHeld());
    EXPECT_TRUE(op.m_strPinText.IsEmpty());
    EXPECT_EQ(can->m_lStatus, 0) << "no PIN of the card was verified";
  }
  const std::string log = KernelLog();
  EXPECT_NE(log.find("< VerifyPin, rv == 0x21000001"), std::string::npos) << log;
  for (const char* typed : {"123456", "654321", "246810"})
    EXPECT_EQ(log.find(typed), std::string::npos) << "the CAN is never logged";

  // A token whose reader holds no card has none to give.
  m_entry->m_pCard = nullptr;
  EXPECT_EQ(query(), "-");
  m_entry->m_pCard = m_cardEntry.get();
}

TEST(CardDataStore, KeepsOneTextPerNameUntilErasedOrCleared) {
  CqemCardDataStore store;
  CqemString out("untouched");
  EXPECT_FALSE(store.Get("CAN;", out));
  EXPECT_STREQ(out.GetText(), "untouched");
  store.Set("CAN;", CqemString("123456"));
  store.Set("other;", CqemString("x"));
  store.Set("CAN;", CqemString("654321"));
  ASSERT_TRUE(store.Get("CAN;", out));
  EXPECT_STREQ(out.GetText(), "654321") << "replaced, not added";
  EXPECT_FALSE(store.Get("can;", out)) << "names compare exactly";
  store.Erase("CAN;");
  EXPECT_FALSE(store.Get("CAN;", out));
  ASSERT_TRUE(store.Get("other;", out));
  store.Clear();
  EXPECT_FALSE(store.Get("other;", out));
}

}  // namespace
