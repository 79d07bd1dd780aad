// The PIN jobs' card and PIN look-up on the kernel's token list, and the PIN routines' answers
// passing through (the routines themselves are the card layer's).
#include "kernel/dialogs/pin_job.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/base/result_codes.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/pin/card_pin.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;

constexpr DWORD kReader = 0x80001110u;
constexpr DWORD kPin = 0x80001410u;
constexpr DWORD kOutput = 0x800010D0u;
constexpr DWORD kBad = 0xE100FFFCu;

// Readers "Placeholder" (position 0), "Empty Reader" and "Card Reader" holding a card with the
// PINs "PIN.QES" and "PIN.CH". The card routines report to the user in message boxes, which
// the application of earlier widget tests would show and wait on: the case's script answers
// them, and no box is shown without a step of its own (an empty script).
class PinJobLookup : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    DialogScript::Activate(DialogScript(std::vector<DialogStep>{}));
    for (const char* name : {"Placeholder", "Empty Reader", "Card Reader"}) {
      auto entry = std::make_shared<CqemTokenEntry>();
      entry->m_strReaderName.SetText(name);
      ASSERT_EQ(CqemKernelTokenList().Add(entry), QEM_S_OK);
      m_entries.push_back(entry);
    }
    m_card = std::make_shared<CqemCardEntry>();
    for (const char* name : {"PIN.QES", "PIN.CH"}) {
      auto pin = std::make_unique<CqemPinEntry>();
      pin->m_strName.SetText(name);
      pin->m_lStatus = 0x21000003;
      m_card->m_pins.Add(std::move(pin));
    }
    m_card->m_pTokenEntry = m_entries[2];
    m_entries[2]->m_pCard = m_card.get();
    // The placeholder has a card too: it must still never be found.
    m_entries[0]->m_pCard = m_card.get();
  }
  void TearDown() override {
    for (const auto& entry : m_entries) entry->m_pCard = nullptr;
    m_card->m_pTokenEntry.reset();
    CqemKernelTokenList().Clear();
    EXPECT_TRUE(DialogScript::Failures().empty()) << "a message box without a step";
    DialogTest::TearDown();
  }
  static void SetText(CqemWrapIqemJob& job, DWORD id, const char* text) {
    VARIANT value;
    VariantInit(&value);
    const std::u16string wide = platform::Utf8ToUtf16(text);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    ASSERT_EQ(job.AddItem(id, value), QEM_S_OK);
    VariantClear(&value);
  }
  CqemPinEntry* Pin(const char* name) {
    CqemPinEntry* pin = nullptr;
    static_cast<void>(m_card->m_pins.FindByName(name, &pin));
    return pin;
  }

  std::vector<std::shared_ptr<CqemTokenEntry>> m_entries;
  std::shared_ptr<CqemCardEntry> m_card;
};

TEST_F(PinJobLookup, TheReaderAndPinNamesFindTheirEntriesOrAnswerWhyNot) {
  struct Case {
    const char* reader;  // null: not set
    const char* pin;
    DWORD result;
    const char* found;  // the PIN found
  };
  const Case kCases[] = {
      {nullptr, "PIN.CH", kBad, nullptr},
      {"", "PIN.CH", kBad, nullptr},
      {"Placeholder", "PIN.CH", kBad, nullptr},  // position 0 is never searched
      {"Nowhere", "PIN.CH", kBad, nullptr},
      {"card reader", "PIN.CH", kBad, nullptr},  // names compare exactly
      {"Empty Reader", "PIN.CH", 0xE100FFF2u, nullptr},
      {"Card Reader", nullptr, kBad, nullptr},
      {"Card Reader", "PIN.X", kBad, nullptr},
      {"Card Reader", "PIN.CH", QEM_S_OK, "PIN.CH"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.reader ? c.reader : "(none)") + " / " + (c.pin ? c.pin : "(none)"));
    CqemWrapIqemJob job;
    if (c.reader) SetText(job, kReader, c.reader);
    if (c.pin) SetText(job, kPin, c.pin);
    CqemPinJob worker(CqemKernel(), 2, 0);
    CqemCardEntry* card = nullptr;
    CqemPinEntry* pin = nullptr;
    EXPECT_EQ(worker.FindCardAndPin(&job, card, pin), c.result);
    EXPECT_EQ(card, c.found ? m_card.get() : nullptr);
    EXPECT_EQ(pin, c.found ? Pin(c.found) : nullptr);
    // Each PIN job answers the look-up's failure itself.
    if (c.result != QEM_S_OK) {
      for (int kind : {0, 1, 2}) EXPECT_EQ(CqemRunPinJob(CqemKernel(), kind, job, 0), c.result);
    }
  }
  CqemPinJob worker(CqemKernel(), 2, 0);
  CqemCardEntry* card = nullptr;
  CqemPinEntry* pin = nullptr;
  EXPECT_EQ(worker.FindCardAndPin(nullptr, card, pin), QEM_E_NULL_POINTER);
}

TEST_F(PinJobLookup, TheRoutinesAnswersPassThroughAndCheckPinWritesOnlyASuccessfulStatus) {
  // The reader has no token behind it, so the routines fail: each reports at most once, whether
  // called directly or through its job (six runs).
  DialogScript::Activate(DialogScript(std::vector<DialogStep>(6)));
  CqemWrapIqemJob probe;
  CqemPinEntry* pin = Pin("PIN.CH");
  CqemPinEntry* used = pin;
  CqemCardPin routines;
  const DWORD change = routines.ChangePin(&probe, m_card.get(), pin);
  const DWORD verify = routines.VerifyPin(&probe, m_card.get(), 1006, nullptr, &used, 0);
  const DWORD check = routines.CheckPin(&probe, m_card.get(), 1006, nullptr, pin, 0);

  const auto run = [&](int kind, CqemWrapIqemJob& job) {
    SetText(job, kReader, "Card Reader");
    SetText(job, kPin, "PIN.CH");
    return CqemRunPinJob(CqemKernel(), kind, job, 0);
  };
  CqemWrapIqemJob changeJob, verifyJob, checkJob;
  EXPECT_EQ(run(0, changeJob), change);
  EXPECT_EQ(run(1, verifyJob), verify);
  const DWORD checked = run(2, checkJob);
  const CqemDataItem* output = checkJob.FindItem(kOutput);
  if (check & 0xC0000000u) {
    EXPECT_EQ(checked, check) << "a warning or error as it is";
    EXPECT_EQ(output, nullptr) << "and nothing written";
  } else {
    EXPECT_EQ(checked, QEM_S_OK);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->m_vValue.vt, VT_I4);
    EXPECT_EQ(output->m_vValue.lVal, pin->m_lStatus) << "the PIN's recorded status";
  }
  // Kind 3 (several certificates) runs the recipient dialog: kernel_recipient_dialog_tests.
  EXPECT_EQ(CqemRunPinJob(CqemKernel(), 6, checkJob, 0), QEM_E_NOT_SUPPORTED);
}

}  // namespace
