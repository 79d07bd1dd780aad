/*
 * Decides whether a bid's form fields are filled in as the built-in rules demand, and records per
 * form what was looked at and what failed. addFormRuleTables fills a BuiltInRuleList, and a caller
 * then runs check on the rules against one FieldMap that can hold the fields of several forms.
 * Testing a FieldValue sets flags in the DocumentCheck it shares with the other fields of its
 * form, so even a const read leaves a trace. The flags reach the form's entry only when the last
 * reference to that record is dropped, so the map must outlive the rules and be cleared after
 * them.
 */
#include "tender/signer/bid/built_in_rules.h"

#include <cctype>

#include "platform/os/ascii_case.h"
#include "tender/signer/bid/integrity_events.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

// Several rules may test one form, so the state can only be settled once no field refers to the
// record any more. Failed is asked first because markFailed sets both flags: a form with nine good
// fields and one bad one ends at 1. A null proxy has no entry to write to.
DocumentCheck::~DocumentCheck() {
  if (!m_proxy) return;
  m_proxy->entry().visitState = failed ? 1 : examined ? 2 : 0;
  postItemRepaint(m_proxy->treeItem());
}

// Const because it changes the shared record and not the field, which lets the rules mark forms
// through a const FieldMap. A field without a document is tested all the same but leaves no mark.
void FieldValue::markExamined() const {
  if (document) document->examined = true;
}

bool FieldValue::isEmpty() const {
  markExamined();
  return value.empty();
}

// The text "Off" is lowered to "off" and counts as not set, while "Ja" counts as set. isEmpty
// calls "Off" filled, so the two tests are not interchangeable.
bool FieldValue::isSet() const {
  markExamined();
  if (value.empty()) return false;
  std::string lower = value.toStdString();
  lower = platform::LowerAsciiText(lower);
  return lower != "off";
}

void FieldValue::markFailed() const {
  markExamined();
  if (document) document->failed = true;
}

// Names are compared whole and with their letter case, after the Latin-1 bytes are widened to
// QString. A rule may be left with no fields; the caller finds that out through isEmpty.
void BuiltInRule::removeFields(const QStringList& names) {
  std::erase_if(m_fields, [&](const pelmo::ByteString& field) {
    return names.contains(QString::fromLatin1(field.c_str()));
  });
}

namespace {

// Null means that no form in the map has the field, which keeps an absent field apart from an
// empty one.
const FieldValue* lookUp(const FieldMap& fields, const pelmo::ByteString& name) {
  const auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}

// Marks every present empty field failed; the number marked.
int markEmpty(const FieldMap& fields, const std::vector<pelmo::ByteString>& names) {
  int empty = 0;
  // There is no early exit, because the names may lie in different forms and each empty field has
  // to mark its own. Of three names, one absent, one empty and one filled, the result is 1 and the
  // absent one marks nothing.
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (const FieldValue* value = lookUp(fields, *it); value && value->isEmpty()) {
      value->markFailed();
      ++empty;
    }
  return empty;
}

}  // namespace

// Only the comparison with 0 matters, so three empty fields still give one message. Fields of a
// form the bid lacks cannot break the rule.
bool AllFilledRule::check(const FieldMap& fields, QString& message) {
  return markEmpty(fields, m_fields) == 0 || fail(message);
}

// Walks from the last name to the first and stops at the first set field, so names before it are
// not read and do not mark their forms. With an_213_71 "Off" and an_213_70 "x", the rule holds
// after two lookups.
bool AtLeastOneRule::check(const FieldMap& fields, QString& message) {
  std::vector<const FieldValue*> present;
  for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it)
    if (const FieldValue* value = lookUp(fields, *it)) {
      if (value->isSet()) return true;
      present.push_back(value);
    }
  if (present.empty()) return true;
  // Marking waits until the loop is over, since until then another field could still satisfy the
  // rule.
  for (const FieldValue* value : present) value->markFailed();
  return fail(message);
}

// The trigger may lie in another form than its dependents. An empty dependent fails its own form,
// while the trigger's form is only marked examined by isSet.
bool ConditionalRule::check(const FieldMap& fields, QString& message) {
  const FieldValue* trigger = lookUp(fields, m_trigger);
  if (!trigger || !trigger->isSet()) return true;
  return markEmpty(fields, m_fields) == 0 || fail(message);
}

// Counts the complete groups, last group first. With two pairs, one filled and the other empty
// gives complete 1 and the rule holds; both filled gives 2 and both empty 0, and either fails. A
// pair with one field filled sets failed and ends the loop.
bool GroupRule::check(const FieldMap& fields, QString& message) {
  int complete = 0;
  const FieldValue* last = nullptr;
  bool failed = false;
  for (auto group = m_groups.rbegin(); group != m_groups.rend() && !failed; ++group) {
    std::size_t filled = 0;
    for (const pelmo::ByteString& name : *group) {
      const FieldValue* value = lookUp(fields, name);
      // Passes at once, whatever the groups already counted gave; a partly filled group met
      // earlier has ended the loop before this point.
      if (!value) return true;
      last = value;
      if (!value->isEmpty()) ++filled;
    }
    if (filled == 0) continue;
    if (filled != group->size())
      failed = true;
    else
      ++complete;
  }
  if (!failed && complete == 1) return true;
  // Only the form of the field looked at last is marked, which is enough while the fields of the
  // groups share one form.
  if (last) last->markFailed();
  return fail(message);
}

// The list keeps the rule alive through a shared pointer, so the returned reference stays valid
// while the vector grows, until the rule is erased from the list.
AllFilledRule& BuiltInRuleList::addAllFilled(const QString& message) {
  auto rule = std::make_shared<AllFilledRule>(message);
  push_back(rule);
  return *rule;
}

AtLeastOneRule& BuiltInRuleList::addAtLeastOne(const QString& message) {
  auto rule = std::make_shared<AtLeastOneRule>(message);
  push_back(rule);
  return *rule;
}

ConditionalRule& BuiltInRuleList::addConditional(const char* trigger, const QString& message) {
  auto rule = std::make_shared<ConditionalRule>(trigger, message);
  push_back(rule);
  return *rule;
}

// Returns the derived type because addGroup exists only there. A name given to add would land in
// m_fields, which the check of a GroupRule does not read.
GroupRule& BuiltInRuleList::addGroups(const QString& message) {
  auto rule = std::make_shared<GroupRule>(message);
  push_back(rule);
  return *rule;
}

// The order of the calls is the order in which the rules are checked and their messages posted.
// Rules name fields without naming a form, so a field name must mean the same thing wherever it
// occurs.
void addFormRuleTables(BuiltInRuleList& r) {
  // The A forms.
  r
      .addGroups(tmrk_integrity::tr(
          "Note: You must provide the complete asking and bidding information on Form A03. "))
      .addGroup("an_aufgebot_vh", "an_aufgebot_txt")
      .addGroup("an_abgebot_vh", "an_abgebot_txt");
  r.addAllFilled(tmrk_integrity::tr("Note: You must fill in your name at the bottom of Form A03."))
      .add("an_name_angebot");
  // One name under addAtLeastOne demands a ticked box. addAllFilled would not do here, as it
  // accepts the text "Off" as filled.
  r.addAtLeastOne(tmrk_integrity::tr(
                      "Note: You must state whether you plan to hire subcontractors on Form A03 ."))
      .add("an_nach_1");
  r
      .addAtLeastOne(tmrk_integrity::tr(
          "Note: On Form A03 you must indicate whether you need a certificate of exemption."))
      .add("an_besch_1");
  r.addAllFilled(tmrk_integrity::tr("Note: You must fill in a bidding date on Form A03."))
      .add("an_ang_dat");
  r.addAllFilled(tmrk_integrity::tr("Note: You must fill in a telephone number on Form A03."))
      .add("an_durchwahl");
  r.addAllFilled(tmrk_integrity::tr("Note: You must fill in a bidding price on Form A03."))
      .add("an_ref1");
  r
      .addAtLeastOne(tmrk_integrity::tr(
          "Note: You must accept the conditions of the e-business agreement on Form A03."))
      .add("an_accept_03");
  r.addAllFilled(tmrk_integrity::tr("Note: You did not provide the hourly wage rate on Form A06."))
      .add("an_stunden_verr_1")
      .add("an_stunden_verr_3")
      .add("an_stunden_verr_4")
      .add("an_stunden_verr_5")
      .add("an_stunden_verr_6");
  r.addAtLeastOne(tmrk_integrity::tr("Note: You must accept the security regulations on Form A07."))
      .add("an_accept_a07");
  r.addAllFilled(tmrk_integrity::tr("Note: You must fill in your name at the bottom of Form A07."))
      .add("an_name_sich_datum_sich");
  r.addAllFilled(
       tmrk_integrity::tr("Note: You must provide information about your company on Form A08."))
      .add("an_name_ver")
      .add("an_ort_ver");
  r.addAllFilled(tmrk_integrity::tr("Note: You must fill in a date on Form A08."))
      .add("an_datum_ver");
  r.addAllFilled(tmrk_integrity::tr(
                     "Note: You must provide information on your person in Point 1 on Form A08."))
      .add("an_verplicht1");
  r
      .addAtLeastOne(tmrk_integrity::tr(
          "Note: You must accept the conditions of the e-business agreement on Form A08."))
      .add("an_accept_a08");

  // The bidding statement.
  r.addAllFilled(
       tmrk_integrity::tr("The tender letter contains no price.") +
       tmrk_integrity::tr(
           "The price will be updated whenever you edit and save the tender specifications."))
      .add("an_summe_angebot");
  // With an_213_20 empty or "Off" the field an_316_1 is not looked at; once the trigger is set, an
  // empty an_316_1 breaks the rule.
  r.addConditional("an_213_20", tmrk_integrity::tr("Note: You must fill in Form 316 - Escalator!"))
      .addDependent("an_316_1");
  r.addConditional(
       "an_213_21",
       tmrk_integrity::tr("Note: You must fill in Form 317a - List of Subcontractor Services!"))
      .addDependent("an_317_1")
      .addDependent("an_317_2")
      .addDependent("an_317_3");
  r.addConditional(
       "an_213_21aa",
       tmrk_integrity::tr("Note: You must fill in Form 317b - List of Subcontractor Services!"))
      .addDependent("an_317b_1")
      .addDependent("an_317b_2")
      .addDependent("an_317b_3");
  r.addConditional(
       "an_213_22",
       tmrk_integrity::tr("Note: You must fill in Form 318 - Bidder Consortium Statement!"))
      .addDependent("an_318_1")
      .addDependent("an_318_2")
      .addDependent("an_318_5")
      .addDependent("an_318_6")
      .addDependent("an_318_7");
  const QString unfilledEntry = tmrk_integrity::tr(
      "Note: You have checked a box on Form 213 - Bidding Statement without filling in the "
      "accompanying entry field!");
  // Two rules rather than one, so that each box is tied to its own entry field. If both entries
  // are empty the same text is posted twice and two errors are counted.
  r.addConditional("an_213_23", unfilledEntry).addDependent("an_213_24");
  r.addConditional("an_213_25", unfilledEntry).addDependent("an_213_26");
  r
      .addAllFilled(tmrk_integrity::tr(
          "Note: You did not provide the date of your trade association on page 3 of Form 213 - "
          "Bidding Statement!"))
      .add("an_datum_angebot");
  r
      .addAllFilled(tmrk_integrity::tr(
          "Note: You did not provide information about your trade association on page 2 of Form "
          "213 - Bidding Statement!"))
      .add("an_213_64")
      .add("an_213_65")
      .add("an_213_66");
  r
      .addAtLeastOne(tmrk_integrity::tr(
          "Note: You did not provide the required bidding information in point 4.1 on Form 213 - "
          "Bidding Statement!"))
      .add("an_213_67")
      .add("an_213_68")
      .add("an_213_69")
      .add("an_213_70")
      .add("an_213_71");
  r.addConditional(
       "an_213_74",
       tmrk_integrity::tr("Note: You must fill in the international license plate number on page 2 "
                          "of Form 213 - Bidding Statement!"))
      .addDependent("an_213_75");
  // Requires the same three fields as the rule for an_213_21. With both triggers set and one field
  // empty, both rules fail.
  r.addConditional("an_213_76",
                   tmrk_integrity::tr("Note: You must fill in Form 317a- List of Subcontractors!"))
      .addDependent("an_317_1")
      .addDependent("an_317_2")
      .addDependent("an_317_3");
  r.addConditional("an_213_77",
                   tmrk_integrity::tr("Note: You must fill in Form 317b- List of Subcontractors!"))
      .addDependent("an_317b_1")
      .addDependent("an_317b_2")
      .addDependent("an_317b_3");
  r.addConditional(
       "an_nachlass_lose_1",
       tmrk_integrity::tr("Note: You must fill in your discount with the sum of all lots on "
                          "page 3 of Form 213 - Bidding Statement!"))
      .addDependent("an_nachlass_lose_alle");
  r.addConditional(
       "an_nachlass_lose_2",
       tmrk_integrity::tr("Note: On page 3 of Form 213 - Bidding Statement you must fill in "
                          "the lot numbers that contain a discount for the summary!"))
      .addDependent("an_nachlass_lose_3");
  // Shares its trigger with the rule before it but has its own field and message, so the finding
  // tells which of the two entries is empty.
  r.addConditional("an_nachlass_lose_2",
                   tmrk_integrity::tr("Note: You must fill in your discount with the sum of your "
                                      "indicated lots on page 3 of Form 213 - Bidding Statement!"))
      .addDependent("an_nachlass_lose_nr");
  const QString technicalOffer = tmrk_integrity::tr(
      "Note: You must fill in the final amount of your technical supplementary offer on page 3 of "
      "Form 213 - Bidding Statement!");
  r.addConditional("an_tech_na_bez_1", technicalOffer).addDependent("an_tech_na_sum_1");
  r.addConditional("an_tech_na_bez_2", technicalOffer).addDependent("an_tech_na_sum_2");
  r
      .addAllFilled(tmrk_integrity::tr(
          "Note: In point 2.1.1 on Form 2001 - Payscale Compliance and Subcontractor Statement you "
          "must fill in the surcharges on labor costs!"))
      .add("an_2001_1");
  r
      .addAtLeastOne(tmrk_integrity::tr(
          "Note: You must check either a) or b) at point 2.1.2. on Form 2001 -  Payscale "
          "Compliance and Subcontractor Statement!"))
      .add("an_2001_2")
      .add("an_2001_3");
  // Builds on the rule before it: an_2001_3 alone satisfies that one, but then an_2001_4 must be
  // filled. With only an_2001_2 set, this rule does not apply.
  r.addConditional("an_2001_3",
                   tmrk_integrity::tr(
                       "Note: In point 2.1.2 on Form 2001 - Payscale Compliance and Subcontractor "
                       "Statement you must provide information about the costs borne by your "
                       "foreign employees!"))
      .addDependent("an_2001_4");
  // The two-argument arg fills both places in one pass, so the untranslated text ends in "form 249
  // (EVM Erg Holz)."
  r.addAtLeastOne(tmrk_integrity::tr("Note: No particulars provided in form %1 %2.")
                      .arg("249", "(EVM Erg Holz)"))
      .add("an_249_1")
      .add("an_249_2")
      .add("an_249_3");
  r.addConditional(
       "an_249_2",
       tmrk_integrity::tr(
           "Please give particulars concerning the certification of used wood material."))
      .addDependent("an_249_2_text");
}

}  // namespace tenmark
