// qemMessageBox answered by a dialog script: the button pressed, the product caption by default.
#include <gtest/gtest.h>

#include <vector>

#include "platform/suite/ctl/message_box.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_box.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;

TEST(QemMessageBox, AnswersTheScriptedButtonUnderTheProductCaption) {
  DialogStep retry;
  retry.match = "Varentek Quillbox";
  retry.button = "IDRETRY";
  DialogStep cancel;
  cancel.match = "Other";
  cancel.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({retry, cancel}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qemMessageBox("Bitte Karte einlegen", MB_RETRYCANCEL | MB_TOPMOST, nullptr), IDRETRY);
  EXPECT_EQ(qemMessageBox(nullptr, MB_RETRYCANCEL, "Other"), IDCANCEL);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("Bitte Karte einlegen"), std::string::npos) << shown;
  EXPECT_TRUE(DialogScript::Failures().empty());
  DialogScript::Deactivate();
}

// The silent form of a failure question: nothing is shown (an active script with no step left
// would record a failure), and the caller is told Ignore.
TEST(QemMessageBox, SilentStyleShowsNothingAndAnswersIgnore) {
  DialogScript::Activate(DialogScript(std::vector<DialogStep>{}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qemMessageBox("Fehler beim Einholen eines Zeitstempels", kQemMessageBoxSilent, nullptr),
            IDIGNORE);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(DialogScript::Failures().empty());
  DialogScript::Deactivate();
}

}  // namespace
