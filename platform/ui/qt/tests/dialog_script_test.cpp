// Dialog script text: steps, fields, buttons, and the errors of text that is not a script.
#include "platform/ui/qt/dialog_script.h"

#include <gtest/gtest.h>

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;

TEST(DialogScriptText, ParsesStepsInOrder) {
  std::string error;
  const auto script = DialogScript::Parse(
      "# answers for the signing run\r\n"
      "[PinDialog]\r\n"
      "IDC_PIN = 123456\r\n"
      "IDC_NOTE=\"  spaced  \"\r\n"
      "button=IDOK\r\n"
      "\n"
      "; the next dialog, whatever it is\n"
      "[*]\n"
      "[Confirm deletion]\n"
      "delay=2500\n"
      "button = 7\n"
      "[]\n"
      "button=IDC_SEND\n"
      "[Kind]\n"
      "button=\"1066\"\n"
      "[Recipients]\n"
      "455=Bernd Opener\n"
      "click=\"454\"\n"
      "456=Anna Opener\n"
      "click=\"458\"\n"
      "show=4258\n"
      "show=4258\n",
      error);
  ASSERT_TRUE(script) << error;
  const auto& steps = script->Steps();
  ASSERT_EQ(steps.size(), 6u);
  using Entry = std::pair<std::string, std::string>;
  EXPECT_EQ(steps[5].entries, (std::vector<Entry>{{"455", "Bernd Opener"}, {"click", "454"},
                                                  {"456", "Anna Opener"}, {"click", "458"},
                                                  {"show", "4258"}, {"show", "4258"}}))
      << "rows, clicks and shown fields in their order, a click or a field as often as given";
  EXPECT_EQ(steps[5].button, "IDOK");
  EXPECT_EQ(steps[4].button, "1066") << "a quoted number names a button";
  EXPECT_EQ(steps[0].match, "PinDialog");
  ASSERT_EQ(steps[0].entries.size(), 2u);
  EXPECT_EQ(steps[0].entries[0], (std::pair<std::string, std::string>{"IDC_PIN", "123456"}));
  EXPECT_EQ(steps[0].entries[1], (std::pair<std::string, std::string>{"IDC_NOTE", "  spaced  "}));
  EXPECT_EQ(steps[0].button, "IDOK");
  EXPECT_EQ(steps[1].match, "");
  EXPECT_EQ(steps[1].button, "IDOK") << "a step without button= presses IDOK";
  EXPECT_EQ(steps[2].match, "Confirm deletion");
  EXPECT_EQ(steps[2].button, "7");
  EXPECT_EQ(steps[2].delayMs, 2500u) << "a delay is no field";
  EXPECT_TRUE(steps[2].entries.empty());
  EXPECT_EQ(steps[0].delayMs, 0u);
  EXPECT_EQ(steps[3].match, "");
  EXPECT_EQ(steps[3].button, "IDC_SEND");
}

TEST(DialogScriptText, RejectsTextThatIsNotAScript) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case kCases[] = {
      {"field before any dialog", "IDC_PIN=1\n", "line 1: "},
      {"section not closed", "[PinDialog\n", "line 1: "},
      {"neither section nor field", "[PinDialog]\n\nIDC_PIN\n", "line 3: "},
      {"field without a name", "[PinDialog]\n=1\n", "line 2: "},
      {"two buttons", "[A]\nbutton=IDOK\nbutton=IDNO\n", "line 3: "},
      {"empty button", "[A]\nbutton=\n", "line 2: "},
      {"number that is no button id", "[A]\nbutton=12\n", "line 2: "},
      {"field twice", "[A]\nIDC_PIN=1\nIDC_PIN=2\n", "line 3: "},
      {"delay that is no number", "[A]\ndelay=soon\n", "line 2: "},
      {"empty delay", "[A]\ndelay=\n", "line 2: "},
      {"empty click", "[A]\nclick=\n", "line 2: "},
      {"click on a number that is no button id", "[A]\nclick=12\n", "line 2: "},
      {"show without a field", "[A]\nshow=\n", "line 2: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(DialogScript::Parse(c.text, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(DialogScriptSteps, NamedStepsFirstThenUnnamedInOrder) {
  DialogScript::Activate(DialogScript({
      {"", {}, "IDCANCEL"},
      {"Confirm", {}, "IDYES"},
      {"", {}, "IDNO"},
  }));
  EXPECT_EQ(DialogScript::TakeStep("ConfirmDialog", "Confirm")->button, "IDYES");
  EXPECT_EQ(DialogScript::TakeStep("ConfirmDialog", "Confirm")->button, "IDCANCEL")
      << "its named step is used up";
  EXPECT_EQ(DialogScript::TakeStep("Other", "")->button, "IDNO");
  EXPECT_FALSE(DialogScript::TakeStep("Other", ""));
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);

  DialogScript::Deactivate();
  EXPECT_FALSE(DialogScript::IsActive());
  EXPECT_FALSE(DialogScript::TakeStep("Other", ""));
}

}  // namespace
