// The PIN dialog as the kernel's PIN prompt: the request's texts reach the dialog, Cancel
// answers IDCANCEL with no PIN.
#include "kernel/dialogs/pin_prompt.h"

#include <gtest/gtest.h>

#include "kernel/card_layer.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

using PinPromptTest = DialogTest;

TEST_F(PinPromptTest, CancelGivesNoPin) {
  CqemPinEntry entry;
  CqemPinPromptRequest request;
  request.prompt.SetText("Bitte geben Sie die Signatur-PIN ein:");
  request.reader.SetText("QemSim 00 00");
  request.card.SetText("QemSim-Karte");
  request.pin = &entry;
  platform::ui::DialogStep cancel;
  cancel.button = "IDCANCEL";
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({cancel}));
  CqemString pin;
  pin.SetText("old");
  EXPECT_EQ(CqemDialogPinPrompt(request, pin), 2);
  EXPECT_TRUE(pin.IsEmpty());
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u) << "the dialog was shown";
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());

  platform::ui::DialogScript::Deactivate();
}

}  // namespace
