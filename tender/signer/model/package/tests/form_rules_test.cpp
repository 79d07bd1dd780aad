// The form rules: the table of the four rule kinds, invalid rule sets, actions and messages.
#include <gtest/gtest.h>

#include <QDomDocument>

#include <string>

#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/model/package/form_rules.h"
#include "tender/signer/model/package/tenmark_file.h"

namespace {

using tenmark::FieldValues;
using tenmark::FormRules;
using tenmark::RuleList;

// The rule list of a <rules> text, or null.
std::unique_ptr<RuleList> ReadRules(const QString& rules) {
  QDomDocument document;
  // Namespace processing is off, so xsi:type stays an ordinary attribute name and the fragments
  // need no declaration of the prefix.
  EXPECT_TRUE(document.setContent(rules, false)) << rules.toStdString();
  // The caller owns the returned list; null means that the set was refused.
  return FormRules::instance().read(document.documentElement());
}

QString Choice(const char* field, const char* satisfied) {
  return QString("<rule xsi:type=\"ChoiceRuleType\" fieldname=\"%1\" satisfied=\"%2\"/>").arg(field, satisfied);
}

// A group compares the number of its members that hold with its satisfied value: a number asks for
// exactly that many, "all" for the full count, and a leading exclamation mark reverses the test.
TEST(FormRules, GroupCountsItsHoldingMembers) {
  struct GroupCase {
    const char* satisfied;
    int ticked;  // of three members
    bool holds;
  };
  // With three members, "2" holds for 2 ticked and fails for 3, so it is no minimum; "!0" holds
  // from 1 upwards, and "!all" holds for 2.
  const GroupCase cases[] = {{"!0", 0, false}, {"!0", 1, true}, {"0", 0, true}, {"0", 2, false},
                             {"all", 3, true}, {"all", 2, false}, {"2", 2, true}, {"2", 3, false},
                             {"!all", 2, true}};
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(std::string(c.satisfied) + " with " + std::to_string(c.ticked));
    auto rules = ReadRules(QString("<rules><rule xsi:type=\"GroupRuleType\" satisfied=\"%1\">%2%3%4</rule></rules>")
                               .arg(c.satisfied, Choice("a", "true"), Choice("b", "true"), Choice("c", "true")));
    ASSERT_TRUE(rules);
    FieldValues fields{{"a", "Off"}, {"b", "Off"}, {"c", "Off"}};
    // Ticks from the front: a count of 2 turns a and b on and leaves c off.
    for (int i = 0; i < c.ticked; ++i) fields[QString(QChar('a' + i))] = "On";
    EXPECT_EQ(rules->front()->isSatisfied(fields), c.holds);
    // The names come in the order of the document, whatever the values are.
    EXPECT_EQ(rules->fieldNames(), (QStringList{"a", "b", "c"}));
  }
}

// The rules are addressed by their position in the text, 0 to 6, so a rule added in the middle
// shifts the checks below. The state rules remember the value they last saw, which makes the order
// of those calls part of the test.
TEST(FormRules, FieldRulesFollowTheirKinds) {
  auto rules = ReadRules(
      "<rules>" + Choice("box", "true") + Choice("box", "") +
      "<rule xsi:type=\"TextRuleType\" fieldname=\"t\"/>"
      "<rule xsi:type=\"TextRuleType\" fieldname=\"t\" satisfied=\"[0-9]{3}\"/>"
      "<rule xsi:type=\"StateRuleType\" fieldname=\"s\" docname=\"d.pdf\"/>"
      "<rule xsi:type=\"StateRuleType\" fieldname=\"s\" docname=\"d.pdf\" satisfied=\"UNCHANGED\"/>"
      "<rule xsi:type=\"ChoiceRuleType\" fieldname=\"box\" satisfied=\"true\">" + Choice("gate", "true") + "</rule>"
      "</rules>");
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->size(), 7u);
  auto& r = *rules;
  for (const char* off : {"off", "OFF", ""}) {
    // An unticked box is "off" in either letter case or an empty value; another value such as
    // "Yes" counts as ticked.
    EXPECT_FALSE(r[0]->isSatisfied({{"box", off}})) << off;
    EXPECT_TRUE(r[1]->isSatisfied({{"box", off}})) << "satisfied empty means false";
  }
  EXPECT_TRUE(r[0]->isSatisfied({{"box", "Yes"}}));
  EXPECT_TRUE(r[0]->isSatisfied({})) << "a missing field gives the default";
  // Without a pattern a text rule holds when the field is empty or blank; with one, as in the
  // check on r[3], the pattern may match anywhere in the value.
  EXPECT_TRUE(r[2]->isSatisfied({{"t", ""}}));
  EXPECT_TRUE(r[2]->isSatisfied({{"t", "  "}}));
  EXPECT_FALSE(r[2]->isSatisfied({{"t", "x"}}));
  EXPECT_TRUE(r[3]->isSatisfied({{"t", "no 123 here"}}));
  // State: false at first, then by change, ignoring letter case.
  EXPECT_FALSE(r[4]->isSatisfied({{"s", "a"}}));
  EXPECT_FALSE(r[4]->isSatisfied({{"s", "A"}}));
  EXPECT_TRUE(r[4]->isSatisfied({{"s", "b"}}));
  EXPECT_FALSE(r[4]->isSatisfied({})) << "a state rule's default is false";
  // This rule has its own memory, so "a" is its first value although r[4] has already seen "b". A
  // first value gives false even for UNCHANGED; the second, "A", equals it apart from case and
  // gives true.
  EXPECT_FALSE(r[5]->isSatisfied({{"s", "a"}}));
  EXPECT_TRUE(r[5]->isSatisfied({{"s", "A"}}));
  // A condition that fails gives the default.
  EXPECT_TRUE(r[6]->isSatisfied({{"box", "Off"}, {"gate", "Off"}}));
  // With the gate on, the condition holds and the rule itself is judged, so the unticked box fails
  // it.
  EXPECT_FALSE(r[6]->isSatisfied({{"box", "Off"}, {"gate", "On"}}));
}

// One bad rule refuses the whole set, so a form is not checked by half of its rules.
TEST(FormRules, AnInvalidRuleNullsTheSet) {
  // The keywords are case-sensitive, so "ALL" fails; a group needs a member and a count that is
  // neither negative nor empty. A field rule needs a field name and takes at most one condition, a
  // state rule also needs docname, and the type must be given and known.
  const QString invalid[] = {
      "<rule xsi:type=\"GroupRuleType\" satisfied=\"ALL\">" + Choice("a", "true") + "</rule>",
      "<rule xsi:type=\"GroupRuleType\" satisfied=\"-1\">" + Choice("a", "true") + "</rule>",
      "<rule xsi:type=\"GroupRuleType\" satisfied=\"\">" + Choice("a", "true") + "</rule>",
      "<rule xsi:type=\"GroupRuleType\" satisfied=\"1\"/>",
      "<rule xsi:type=\"ChoiceRuleType\" fieldname=\"\"/>",
      "<rule xsi:type=\"ChoiceRuleType\" fieldname=\"a\" satisfied=\"yes\"/>",
      "<rule xsi:type=\"ChoiceRuleType\" fieldname=\"a\">" + Choice("b", "true") + Choice("c", "true") + "</rule>",
      "<rule xsi:type=\"StateRuleType\" fieldname=\"a\"/>",
      "<rule xsi:type=\"StateRuleType\" fieldname=\"a\" docname=\"d\" satisfied=\"same\"/>",
      "<rule xsi:type=\"OtherRuleType\" fieldname=\"a\"/>",
      "<rule fieldname=\"a\"/>",
  };
  // A valid rule stands before the bad one, which shows that the good part is not returned on its
  // own.
  for (const QString& rule : invalid)
    EXPECT_FALSE(ReadRules("<rules>" + Choice("ok", "true") + rule + "</rules>")) << rule.toStdString();
  // An element that is not a rule is passed over; the result is an empty list, which differs from
  // the null of a refused set.
  auto empty = ReadRules("<rules><other/></rules>");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(FormRules, ActionsAndMessages) {
  // The control map is shared by the process, so entries left by earlier code are removed first.
  tenmark::controlElements().clear();
  auto rules = ReadRules(
      "<rules><rule xsi:type=\"ChoiceRuleType\" fieldname=\"a\" satisfied=\"true\">"
      "<action xsi:type=\"ErrorMsgActionType\" level=\"warn\">Please <b>tick</b></action>"
      "<later xsi:type=\"TxControlActionType\"><control name=\"c1\" value=\"42\"/></later>"
      "<later xsi:type=\"NoSuchActionType\"/>"
      "<later xsi:type=\"ErrorMsgActionType\">fatal?</later>"
      "</rule></rules>");
  ASSERT_TRUE(rules);
  auto& rule = *rules->front();
  ASSERT_TRUE(rule.hasActions());
  auto& actions = *rule.actions();
  // Four elements follow each other and three become actions, because the unknown type is skipped
  // without refusing the rule.
  ASSERT_EQ(actions.size(), 3u) << "later siblings count whatever their name";
  ASSERT_TRUE(tenmark::controlElements().contains("c1"));
  // Building the rule makes the control known but leaves its value out; the value appears when the
  // action is executed further down.
  EXPECT_FALSE(tenmark::controlElements()["c1"].hasAttribute("value")) << "registered without its value";
  EXPECT_EQ(tenmark::controlValueSource(), 0);
  ASSERT_TRUE(actions[0]->isMessage());
  // The cast relies on the check of isMessage just before it.
  const auto& message = static_cast<const tenmark::ErrorMsgAction&>(*actions[0]);
  EXPECT_EQ(message.text(), "Please tick");
  // The level "warn" maps to 1 and "fatal" to 3, while the unlisted word "Warning" gives -9; an
  // action without a level gets "ERROR".
  EXPECT_EQ(tenmark::RuleMessage(message.text(), message.level()).level, 1);
  EXPECT_EQ(static_cast<const tenmark::ErrorMsgAction&>(*actions[2]).level(), "ERROR");
  actions[1]->execute();
  EXPECT_EQ(tenmark::controlElements()["c1"].attribute("value"), "42");
  EXPECT_EQ(tenmark::controlValueSource(), 2);
  EXPECT_EQ(tenmark::RuleMessage("x", "Warning").level, -9);
  EXPECT_EQ(tenmark::RuleMessage("x", "fatal").level, 3);
}

TEST(FormRules, TheKeyTableTakesTheFirstRuleSetThatBuilds) {
  tenmark::ContentXml table;
  // The empty first set is passed over, the second supplies the rules, and the third is not added
  // to them.
  ASSERT_TRUE(table.read("<content><rules/><rules>" + Choice("first", "true") + "</rules><rules>" +
                         Choice("second", "true") + "</rules></content>"));
  // A reference to the shared pointer, so the check after the next read sees that the pointer was
  // reset.
  auto& rules = tenmark::TenMarkFile::instance().ruleList;
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->fieldNames(), QStringList{"first"});
  ASSERT_TRUE(table.read("<content/>"));
  EXPECT_FALSE(rules) << "each read starts without rules";
}

}  // namespace
