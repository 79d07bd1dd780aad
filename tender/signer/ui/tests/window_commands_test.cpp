// The main window's signing slots and the form rules read from "rules.xml"; the workflow's
// signing stands in through its hooks (the workflow builds on this library).
#include <stdexcept>

#include "tender/signer/model/package/form_rules.h"
#include "tender/signer/ui/bid_workflow_hooks.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace {

// One recorded call of a signing hook: which hook ran, and the group and flag it was given.
struct SignCall {
  const char* which;
  int group;
  bool flag;
  // The names are compared as text, since == on two const char* would compare addresses.
  bool operator==(const SignCall& o) const { return std::string(which) == o.which && group == o.group && flag == o.flag; }
};
// The hooks are plain function pointers and cannot capture a test's variables, so the calls go
// into this static list; it outlives a test, and SetUp clears it.
std::vector<SignCall>& SignCalls() {
  static std::vector<SignCall> calls;
  return calls;
}
bool RecordDocument(ALock*, QWidget*, ::RootItems&, int group, bool flag) {
  SignCalls().push_back({"document", group, flag});
  return true;
}
bool RecordCover(ALock*, QWidget*, ::RootItems&, int group, bool flag) {
  SignCalls().push_back({"cover", group, flag});
  return true;
}

int& WizardRuns() {
  static int runs = 0;
  return runs;
}
// Counts before it throws, so the test can tell a wizard that failed from one that was never
// started.
void BrokenWizard(QWidget*) {
  ++WizardRuns();
  throw std::runtime_error("the wizard broke");
}

class WindowCommands : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    tenmark::bidWorkflowHooks().documentSign = &RecordDocument;
    tenmark::bidWorkflowHooks().coverSheetSign = &RecordCover;
    SignCalls().clear();
  }
  void TearDown() override {
    tenmark::bidWorkflowHooks() = {};
    ViewsTest::TearDown();
  }
};

TEST_F(WindowCommands, TheSignSlotsPassTheirGroupAndKind) {
  window->slotSignH1();
  window->slotSignH2_D();
  window->slotSignH2_M();
  window->slotSignRec();
  // Kind 7 still ends in the document hook, with group 2 and the false flag passed through; it is
  // the fifth entry expected below.
  EXPECT_TRUE(window->signFlag(operation, window.get(), window->rootItems(), 2, 7, false)) << "unknown kind";
  EXPECT_EQ(SignCalls(), (std::vector<SignCall>{{"document", 0, true}, {"document", 2, true}, {"cover", 2, true},
                                                {"document", 1, true}, {"document", 2, false}}));
  tenmark::bidWorkflowHooks() = {};
  EXPECT_FALSE(window->signFlag(operation, window.get(), window->rootItems(), 2, 2, true)) << "nothing installed";
}

TEST_F(WindowCommands, AFailingWizardEndsInItsBoxAndTheWindowGoesOn) {
  tenmark::bidWorkflowHooks().biddingWizard = &BrokenWizard;
  WizardRuns() = 0;
  // Must exist before completeWizard, whose modal box blocks until the answerer's timer clicks OK.
  views_test::BoxAnswerer boxes("OK");
  window->completeWizard();
  EXPECT_EQ(WizardRuns(), 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Bidding wizard");
  EXPECT_EQ(boxes.boxes()[0].text, "the wizard broke");
  EXPECT_TRUE(window->operationTimer().isActive()) << "the timer runs again";
  EXPECT_FALSE(window->currentOperation());
}

TEST_F(WindowCommands, RulesComeFromRulesXmlOnlyWhenItHoldsRules) {
  const std::string table = views_test::KeyTable("<structure><file><name>heftung1</name><file><name>a.pdf</name></file></file></structure>");
  struct RulesCase {
    const char* rules;  // null: no entry
    bool read;
  };
  const RulesCase cases[] = {
      {nullptr, false},
      {"<rules><other/></rules>", false},
      {"<rules><rule xsi:type='ChoiceRuleType' fieldname='f' satisfied='true'/></rules>", true},
  };
  for (const RulesCase& c : cases) {
    // Each case starts from a closed package and a new window, so rules read in one case cannot
    // show up in the next.
    window.reset();
    tenmark::TenMarkFile::instance().close(&operation);
    window = std::make_unique<MainWindow>();
    window->show();
    std::vector<std::pair<std::string, std::string>> entries{{"heftung1/a.pdf", "a"}};
    if (c.rules) entries.push_back({"rules.xml", c.rules});
    ASSERT_TRUE(Open(table, entries));
    // Drops whatever opening the package may have read, so the result below comes from
    // readFormRules alone.
    tenmark::TenMarkFile::instance().ruleList.reset();
    window->readFormRules(operation);
    EXPECT_EQ(tenmark::TenMarkFile::instance().ruleList != nullptr, c.read) << (c.rules ? c.rules : "none");
  }
}

}  // namespace
