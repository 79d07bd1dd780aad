// The integrity check over packages of real forms opened in the main window (offscreen).
#include "tender/signer/bid/integrity_check.h"

#include "tender/signer/bid/tests/bid_test_support.h"
#include "tender/signer/model/package/form_rules.h"
#include "testing/desktop/private_locale.h"

namespace {

using bid_test::FileElement;
using bid_test::Message;
using tenmark::GaebResultInfo;
using tenmark::IntegrityCheckStruct;

// Counts the repaint events the main window receives.
class RepaintCounter : public QObject {
 public:
  int count = 0;
  // Returning false passes the event on to the window, so counting it does not change how the
  // window handles it.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == MainWindowEvent::kType) ++count;
    return false;
  }
};

// A test opens a package, runs the check with its messages going to receiver, and then looks at
// three results: the messages, the visit states written to the entries, and the number of repaint
// events.
class IntegrityCheckTest : public views_test::ViewsTest {
 protected:
  // The base set-up has to come first, because the filter is put on the window it provides.
  void SetUp() override {
    ViewsTest::SetUp();
    window->installEventFilter(&repaints);
  }
  // These hooks and the rule list are reached through static functions and a singleton, so they
  // outlive a test. Several tests install lambdas that capture their locals by reference; left in
  // place, such a hook would be called in a later test after those locals are gone.
  void TearDown() override {
    IntegrityCheckStruct::gaebResultQuery() = nullptr;
    // Unlike the result query, which goes back to null, the price check goes back to a real
    // function. The tests that open forms without a hook of their own run with that one.
    IntegrityCheckStruct::formPriceCheck() = &IntegrityCheckStruct::formDiffersFromPackage;
    tenmark::TenMarkFile::instance().ruleList.reset();
    ViewsTest::TearDown();
  }
  // The result comes from run() itself, but the messages and repaints are looked at only after the
  // event loop has turned. The second pass also delivers what handlers queue during the first.
  bool Run(IntegrityCheckStruct& check) {
    const bool passed = check.run();
    QApplication::processEvents();
    QApplication::processEvents();
    return passed;
  }
  // For tests that need no access to the check object. Those that set a cancel flag or pass no
  // receiver build their own check and hand it to the overload above.
  bool Run() {
    IntegrityCheckStruct check(&operation, &receiver);
    return Run(check);
  }
  std::string Form(const std::vector<std::string>& fields) { return bid_test::MakeForm(folder, fields); }
  // Reads the state from the entry behind the list item. A name that is not in the contract view
  // gives -1, which no test here expects, so a missing entry fails the comparison instead of
  // passing for state 0.
  int StateOf(const char* name) {
    DokuListViewItem* item = Find(ContractView(), name);
    return item ? item->entry()->visitState : -1;
  }
  // Compares whole texts, so a message that merely contains the wanted words does not count. The
  // severity is left out; tests that care about it compare a Message.
  bool HasText(const std::string& text) const {
    for (const Message& m : receiver.messages)
      if (m.text == text) return true;
    return false;
  }

  bid_test::MessageReceiver receiver;
  RepaintCounter repaints;
};

const std::string kEscalator = "Note: You must fill in Form 316 - Escalator!";
const std::string kSuccess = "The integrity check was successful";
// The leading line break belongs to the message text, and the tests compare it exactly.
const std::string kResponsibility = "\n(Bidder responsibility).";

// The order is fixed: the absent file, the flag form, the open bill, the summary over the bills,
// and last the messages of the form rules. The single bill gives a severity 1 message of its own,
// and the summary then adds one of severity 2.
TEST_F(IntegrityCheckTest, MessagesArriveInOrderWithTheirSeverities) {
  views_test::BoxAnswerer answer;  // the absent entry's warning at opening
  // absent.pdf stands in the table but has no content among the entries below, which is what gives
  // the first message.
  ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("absent.pdf", 0) + FileElement("flag.pdf", 13) +
                                           FileElement("names.pdf", 13) + FileElement("LV.D84", 1)),
                   {{"heftung1/note.txt", "n"},
                    {"heftung2/flag.pdf", Form({"an_pruefung=0", "an_ref1="})},
                    {"heftung2/names.pdf", Form({"an_name_angebot=", "an_ang_dat=1.1.2026"})},
                    {"heftung2/LV.D84", "bill"}}));
  EXPECT_FALSE(Run());
  // The size is asserted before the messages are indexed, because a shorter list would otherwise
  // be read past its end.
  ASSERT_EQ(receiver.messages.size(), 5u);
  EXPECT_EQ(receiver.messages[0].severity, 2);
  EXPECT_NE(receiver.messages[0].text.find("absent.pdf"), std::string::npos);
  EXPECT_EQ(receiver.messages[1], (Message{2, "form not completely filled."}));
  EXPECT_EQ(receiver.messages[2], (Message{1, "LV.D84 is not fully completed."}));
  EXPECT_EQ(receiver.messages[3], (Message{2, "GAEB file and/or QA file not completed."}));
  EXPECT_EQ(receiver.messages[4], (Message{2, "Note: You must fill in your name at the bottom of Form A03."}));
  // The flag form's fields reach no rule: its empty bidding price is not reported.
  EXPECT_EQ(StateOf("flag.pdf"), 0);
  // names.pdf lacks its name and LV.D84 is not completed, so both end at 1. The flag form ends at
  // 0 although it has a message of severity 2, so a 0 does not mean that nothing was reported.
  EXPECT_EQ(StateOf("names.pdf"), 1);
  EXPECT_EQ(StateOf("LV.D84"), 1);
}

// The three forms pass for different reasons. done.pdf has its flag at 1, so its empty an_ref1
// does not matter; checked.pdf has its fields filled and ends at 2; other.pdf has only a field
// that leads to no message and ends at 0.
TEST_F(IntegrityCheckTest, NothingWrongGivesTheClosingTextsAndWritesStates) {
  ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("done.pdf", 13) + FileElement("checked.pdf", 13) +
                                           FileElement("other.pdf", 13)),
                   {{"heftung1/note.txt", "n"},
                    {"heftung2/done.pdf", Form({"an_pruefung=1", "an_ref1="})},
                    {"heftung2/checked.pdf", Form({"an_name_angebot=Muster", "an_accept_03=/Yes"})},
                    {"heftung2/other.pdf", Form({"unrelated=x"})}}));
  for (const char* name : {"done.pdf", "checked.pdf", "other.pdf"})
    Find(ContractView(), name)->entry()->visitState = 1;
  // Counted from here because opening the package may already have caused repaints. The run must
  // add three, as many as there are forms whose state moves away from the 1 set above.
  const int before = repaints.count;
  EXPECT_TRUE(Run());
  // Success is posted with severity 0, followed by the responsibility text with -1. The whole list
  // is compared, so an extra message would fail the test as well.
  EXPECT_EQ(receiver.messages, (std::vector<Message>{{0, kSuccess}, {-1, kResponsibility}}));
  EXPECT_EQ(StateOf("done.pdf"), 0);
  EXPECT_EQ(StateOf("checked.pdf"), 2);
  EXPECT_EQ(StateOf("other.pdf"), 0);
  EXPECT_EQ(repaints.count - before, 3);
}

// A check box without an appearance text reads as its state name.
TEST_F(IntegrityCheckTest, ConditionalRuleFollowsItsTrigger) {
  // The trigger and the dependent field are on different forms, so the rule has to bring together
  // values from the whole package. The texts /Off and OFF count as not ticked, /Yes and Yes as
  // ticked.
  struct Case {
    std::string trigger, dependent;
    bool noted;
    int dependentState;
  };
  const Case cases[] = {{"an_213_20=/Off", "an_316_1=", false, 0},
                        {"an_213_20=OFF", "an_316_1=", false, 0},
                        {"an_213_20=/Yes", "an_316_1=", true, 1},
                        {"an_213_20=Yes", "an_316_1=3 %", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger + " " + c.dependent);
    receiver.messages.clear();
    // The rounds share one window and one receiver, so the last package is closed unsaved and the
    // messages are cleared before the next one is opened.
    window->closeFileDontSave(operation, true);
    ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("statement.pdf", 13) + FileElement("escalator.pdf", 13)),
                     {{"heftung1/note.txt", "n"},
                      {"heftung2/statement.pdf", Form({c.trigger})},
                      {"heftung2/escalator.pdf", Form({c.dependent})}}));
    EXPECT_EQ(Run(), !c.noted);
    EXPECT_EQ(HasText(kEscalator), c.noted);
    // An empty dependent field gives 0 while the box is off and 1 once it is ticked; filled in
    // with 3 %, it gives 2. The form with the trigger ends at 2 either way.
    EXPECT_EQ(StateOf("escalator.pdf"), c.dependentState);
    EXPECT_EQ(StateOf("statement.pdf"), 2);
  }
}

// With the box ticked and an_316_1 empty, the built-in row would post the escalator note, as in
// the test above. Here the package has its own rule for an_316_1, so that row is dropped, while
// the built-in rule for an_ref1, which the package does not cover, still applies.
TEST_F(IntegrityCheckTest, PackageRulesCoveringAFieldDropTheBuiltInRow) {
  const std::string rules =
      "<rules><rule xsi:type=\"TextRuleType\" fieldname=\"an_316_1\"/>"
      "<rule xsi:type=\"ChoiceRuleType\" fieldname=\"an_213_20\" satisfied=\"true\">"
      "<action xsi:type=\"ErrorMsgActionType\" level=\"WARN\">box ticked</action>"
      "</rule></rules>";
  ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("statement.pdf", 13), rules),
                   {{"heftung1/note.txt", "n"},
                    {"heftung2/statement.pdf", Form({"an_213_20=Yes", "an_316_1=", "an_ref1="})}}));
  // Shows that the rules in the table were really loaded; without them the built-in rows would
  // stay in force.
  ASSERT_TRUE(tenmark::TenMarkFile::instance().ruleList);
  EXPECT_FALSE(Run());  // the empty bidding price still counts
  EXPECT_FALSE(HasText(kEscalator));
  EXPECT_TRUE(HasText("Note: You must fill in a bidding price on Form A03."));
  // The package's own rule posts its text after the built-in one, and its level WARN arrives as
  // severity 1.
  EXPECT_EQ(receiver.messages.back(), (Message{1, "box ticked"}));
}

// A.D84 has 2 open items in each case, so the outcome hangs on B.D84. With 3 open there, no batch
// is complete and the run fails; with 0 open, one complete batch is enough and the run passes,
// although A.D84 is still reported. Allowing incomplete bills lowers the summary from 2 to 1 but
// does not make the run pass.
TEST_F(IntegrityCheckTest, BatchFoldersNeedOneCompleteBatch) {
  struct Case {
    int openInSecond;
    bool allowIncomplete;
    bool passes;
    int summarySeverity;  // of "Not at least one batch completed.", 0 when absent
  };
  const Case cases[] = {{3, false, false, 2}, {3, true, false, 1}, {0, false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openInSecond);
    receiver.messages.clear();
    window->closeFileDontSave(operation, true);
    const std::string batch = "<folder>true</folder><dattyp>10</dattyp>";
    ASSERT_TRUE(Open(bid_test::ContractTable("<file><name>los1</name>" + batch + FileElement("A.D84", 1) +
                                                 "</file><file><name>los2</name>" + batch +
                                                 FileElement("B.D84", 1) + "</file>"),
                     {{"heftung1/note.txt", "n"}, {"heftung2/los1/A.D84", "a"}, {"heftung2/los2/B.D84", "b"}}));
    tenmark::TenMarkFile::instance().allowIncompleteGaeb = c.allowIncomplete;
    // Tells the two bills apart by name. VAT and currency are filled in so that their own messages
    // do not appear among those expected here.
    IntegrityCheckStruct::gaebResultQuery() = [&](ALock*, DokuItemProxy& proxy) {
      return GaebResultInfo{true, proxy.entry().name == "B.D84" ? c.openInSecond : 2, "19", "EUR"};
    };
    EXPECT_EQ(Run(), c.passes);
    EXPECT_TRUE(HasText("A.D84 is not fully completed."));
    EXPECT_EQ(HasText("B.D84 is not fully completed."), c.openInSecond > 0);
    const std::string summary = "Not at least one batch completed.";
    EXPECT_EQ(HasText(summary), c.summarySeverity != 0);
    if (c.summarySeverity) {
      // The summary comes after the messages for the single bills, so it has to be the last one.
      EXPECT_EQ(receiver.messages.back(), (Message{c.summarySeverity, summary}));
    }
    EXPECT_EQ(StateOf("A.D84"), 1);
  }
}

// The catalogue gives 12 questions and 9 answers in both cases; only the value beside offen
// changes. With 0 there the run succeeds although 9 is less than 12, so the verdict follows that
// row and not a count made from the other two.
TEST_F(IntegrityCheckTest, OpenQuestionCataloguesAreWarnings) {
  struct Case {
    std::string open;
    std::vector<Message> messages;
  };
  const Case cases[] = {
      {"3", {{1, "QA.xml is not fully completed."}, {2, "GAEB file and/or QA file not completed."}}},
      {"0", {{0, kSuccess}, {-1, kResponsibility}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    receiver.messages.clear();
    window->closeFileDontSave(operation, true);
    const std::string catalogue = "<Catalogue><FileOverview><r><l>Fragen</l><v>12</v></r><r><l>beantwortet</l><v>9</v>"
                                  "</r><r><l>offen</l><v>" + c.open + "</v></r></FileOverview></Catalogue>";
    ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("QA.xml", 107)),
                     {{"heftung1/note.txt", "n"}, {"heftung2/QA.xml", catalogue}}));
    // Taken before the run, as the test is about the state staying the same and not about its
    // value.
    const int state = StateOf("QA.xml");
    EXPECT_EQ(Run(), c.open == "0");
    EXPECT_EQ(receiver.messages, c.messages);
    EXPECT_EQ(StateOf("QA.xml"), state) << "a catalogue keeps its state";
  }
}

// The bill has no open items, yet an empty VAT and an empty currency each give a message of
// severity 1, and these are enough for the summary and a failed run. The first text ends in a
// space, which the exact comparison needs.
TEST_F(IntegrityCheckTest, MissingVatAndCurrencyAreWarnings) {
  ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("LV.D84", 1)),
                   {{"heftung1/note.txt", "n"}, {"heftung2/LV.D84", "bill"}}));
  IntegrityCheckStruct::gaebResultQuery() = [](ALock*, DokuItemProxy&) { return GaebResultInfo{true, 0, "", ""}; };
  EXPECT_FALSE(Run());
  EXPECT_EQ(receiver.messages, (std::vector<Message>{{1, "LV.D84 the value for the income tax has not been entered. "},
                                                     {1, "LV.D84 the currency has not been entered."},
                                                     {2, "GAEB file and/or QA file not completed."}}));
}

TEST_F(IntegrityCheckTest, PriceMismatchIsAnErrorAndLeavesThePackage) {
  ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("statement.pdf", 13)),
                   {{"heftung1/note.txt", "n"}, {"heftung2/statement.pdf", Form({"an_summe_angebot=1,00"})}}));
  QString checkedPath;
  // The hook returns true when the price differs, so true is the bad answer. Making it depend on
  // the %PDF start shows that it receives the content of the form, and the stored path shows which
  // form was asked about.
  IntegrityCheckStruct::formPriceCheck() = [&](ALock*, const QByteArray& pdf, const QString& path) {
    checkedPath = path;
    return pdf.startsWith("%PDF");
  };
  EXPECT_FALSE(Run());
  EXPECT_EQ(checkedPath.toStdString(), "heftung2/statement.pdf");
  EXPECT_EQ(receiver.messages,
            (std::vector<Message>{
                {2, "The sum of the final bid does not match the amount calculated in the GAEB file."}}));
  EXPECT_FALSE(tenmark::TenMarkFile::instance().hasPendingChanges());
}

// The check as it stands, with the package's own form update: a bid form that shows what the
// bill's result gives passes; one changed by hand to another amount, or one never filled, posts
// the price message; the package stays as it was either way.
TEST_F(IntegrityCheckTest, TheFormsPriceIsCheckedAgainstTheBillsResult) {
  // Ties the price field of the form to the BruttoSum of LV.X84. The bill entry below names
  // LV.X84.xml as the file that holds its result.
  const std::string formData =
      "<formulartext><destination>heftung2/Angebotsschreiben.pdf</destination>"
      "<field name=\"an_summe_angebot\" gaeb=\"heftung2/LV.X84\" gaeb_name=\"BruttoSum\"/></formulartext>";
  const std::string bill =
      "<file><name>LV.X84</name><dattyp>14</dattyp><name_83>LV.X83</name_83><name_infoxml>LV.X84.xml</name_infoxml></file>";
  // Reports the bill as complete with VAT and currency, so that only the price can make the run
  // fail.
  IntegrityCheckStruct::gaebResultQuery() = [](ALock*, DokuItemProxy&) { return GaebResultInfo{true, 0, "19", "EUR"}; };
  // The form's field against the gross the bill's net total and VAT rate give.
  const struct {
    const char* name;
    const char* net;
    const char* vat;
    // The text put into the form, which must equal the gross as the form would show it. For 237.05
    // with 19 % that is 282.0895, shown as 282,09; for 60.88 it is 72.4472, shown as 72,45. The
    // same 72,45 therefore differs in one case and passes in another.
    const char* shown;
    bool differs;
  } cases[] = {{"as the bill gives it (237.05 net with 19 % VAT)", "237.05", "19", "282,09", false},
               {"changed by hand", "237.05", "19", "250,00", true},
               {"the tender's old price", "237.05", "19", "72,45", true},
               {"a small consistent bid (60.88 net)", "60.88", "19", "72,45", false},
               {"a thousand with grouping", "1234.50", "0", "1.234,50", false},
               {"a point where the comma belongs", "60.88", "19", "72.45", true},
               {"a rate with a comma counts its whole percent", "100", "19,5", "119,00", false}};
  // The user's German locale and CI's give the same verdicts: the comparison's number texts
  // never follow the process's locale.
  for (const char* locale : {"de_DE.UTF-8", "C.UTF-8"}) {
    qem::testing::ProcessLocale inLocale(locale);
    // Stops the test if the locale cannot be set, since the cases would otherwise run under
    // another one and prove nothing about this one.
    ASSERT_TRUE(inLocale.Active()) << locale;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.name);
      receiver.messages.clear();
      const std::string result = std::string("<?xml version='1.0'?><Result><D84 ItemsReady='2' ItemsOpen='0' "
                                             "ItemsOpenNoTB='0' Total='") + c.net + "' TotalCur='EUR' VAT='" + c.vat +
                                 "'/></Result>";
      ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("Angebotsschreiben.pdf", 13) + bill, formData),
                       {{"heftung1/note.txt", "n"},
                        {"heftung2/Angebotsschreiben.pdf", Form({std::string("an_summe_angebot=") + c.shown})},
                        {"heftung2/LV.X84", "bill"},
                        {"heftung2/LV.X84.xml", result}}));
      EXPECT_EQ(Run(), !c.differs);
      EXPECT_EQ(HasText("The sum of the final bid does not match the amount calculated in the GAEB file."), c.differs);
      EXPECT_FALSE(tenmark::TenMarkFile::instance().hasPendingChanges());
      EXPECT_FALSE(tenmark::TenMarkFile::instance().isModified()) << "the check changes nothing";
      window->closeFileDontSave(operation, true);
    }
  }
}

// The bill has an open item and the name is empty, so a run that was not cancelled would return
// false. A cancelled one returns true, so callers cannot take true alone to mean that the package
// was found complete.
TEST_F(IntegrityCheckTest, CancelGivesTrueWithoutClosingTextsAndStillWritesStates) {
  // The check's own flag, and the second flag a wizard worker hands in.
  for (const bool workerFlag : {false, true}) {
    SCOPED_TRACE(workerFlag ? "the worker's flag" : "the check's flag");
    receiver.messages.clear();
    ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("names.pdf", 13) + FileElement("LV.D84", 1)),
                     {{"heftung1/note.txt", "n"},
                      {"heftung2/names.pdf", Form({"an_name_angebot="})},
                      {"heftung2/LV.D84", "bill"}}));
    // Starts at 2 so that the write shows. The cancelled run leaves 0 and not the 1 an empty name
    // would give, because the rule for it was not carried out.
    Find(ContractView(), "names.pdf")->entry()->visitState = 2;
    IntegrityCheckStruct check(&operation, &receiver);
    std::atomic<bool> worker{false};
    // In this round the check's own flag stays false, so only the flag behind this pointer can
    // stop the run. The pointer is followed during the run, so the flag must live until it ends.
    if (workerFlag) check.cancelledBy = &worker;
    // The bill check has no cancel point; the first form rule stops the run.
    IntegrityCheckStruct::gaebResultQuery() = [&](ALock*, DokuItemProxy&) {
      (workerFlag ? worker : check.cancelled) = true;
      return GaebResultInfo{true, 1, "19", "EUR"};
    };
    EXPECT_TRUE(Run(check));
    EXPECT_FALSE(HasText(kSuccess));
    EXPECT_FALSE(HasText("Note: You must fill in your name at the bottom of Form A03."));
    EXPECT_EQ(StateOf("names.pdf"), 0);
    // The bill was already checked when the flag took effect, so its open item still shows in the
    // state.
    EXPECT_EQ(StateOf("LV.D84"), 1);
    window->closeFileDontSave(operation, true);
  }
}

TEST_F(IntegrityCheckTest, WithoutReceiverNothingIsShownButStatesAreWritten) {
  ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("names.pdf", 13)),
                   {{"heftung1/note.txt", "n"}, {"heftung2/names.pdf", Form({"an_name_angebot="})}}));
  // A null receiver is allowed. The verdict then shows only in the return value and in the state,
  // which is 1 for the empty name just as it is with a receiver.
  IntegrityCheckStruct check(&operation, nullptr);
  EXPECT_FALSE(Run(check));
  EXPECT_EQ(StateOf("names.pdf"), 1);
}

// Only the listing is called here, not the run. It leaves out seen.pdf, which is marked as
// visited, and also the bill and the recipient file, although neither was opened; it goes down
// into the subfolder and finds deep.pdf.
TEST_F(IntegrityCheckTest, UnopenedDocumentsAreListed) {
  ASSERT_TRUE(Open(bid_test::ContractTable(FileElement("seen.pdf", 0) + FileElement("unseen.pdf", 0) +
                                           FileElement("LV.D84", 1) + FileElement("recipient.dat", 102) +
                                           "<file><name>sub</name><folder>true</folder>" +
                                           FileElement("deep.pdf", 0) + "</file>"),
                   {{"heftung1/note.txt", "n"}, {"heftung2/seen.pdf", "s"}, {"heftung2/unseen.pdf", "u"},
                    {"heftung2/LV.D84", "b"}, {"heftung2/recipient.dat", "r"}, {"heftung2/sub/deep.pdf", "d"}}));
  Find(ContractView(), "seen.pdf")->entry()->visited = true;
  IntegrityCheckStruct check(&operation, &receiver);
  check.listUnopenedDocuments(window->rootItems().item(1));
  // The receiver's list is read only after the event loop has delivered what the listing sent.
  QApplication::processEvents();
  std::vector<std::string> names;
  for (DokuListViewItem* item : receiver.unopened) names.push_back(item->entry()->name.toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"unseen.pdf", "deep.pdf"}));
}

}  // namespace
