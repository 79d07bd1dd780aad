/*
 * Builds rules from XML and evaluates them against the form's field values. FormRules::read and
 * build call each other, so groups and conditions may nest, and one invalid rule makes the whole
 * list null. Evaluation runs the same way down: a group counts its members, and a field rule first
 * asks its condition through decidable. Actions are only attached here; running them is left to
 * the caller.
 */
#include "tender/signer/model/package/form_rules.h"

namespace tenmark {
namespace {

// Accepts "all", "!all", "3" and "!3", but not an empty text or "-1".
const QRegularExpression& groupCount() {
  static const QRegularExpression pattern(QStringLiteral("^!?(all|\\d+)$"));
  return pattern;
}

std::unique_ptr<FormAction> buildAction(const QDomElement& element) {
  const QString type = element.attribute("xsi:type");
  // Constructing this action already registers its control, so that happens while the rules are
  // read, even if a later rule makes the list invalid.
  if (type == QLatin1String("TxControlActionType"))
    return std::make_unique<TxControlAction>(element.firstChildElement("control"));
  if (type == QLatin1String("RefreshActionType")) return std::make_unique<RefreshAction>(element.attribute("docname"));
  if (type == QLatin1String("ErrorMsgActionType"))
    return std::make_unique<ErrorMsgAction>(element.text(), element.attribute("level", "ERROR"));
  if (type == QLatin1String("QtScriptActionType")) return std::make_unique<QtScriptAction>();
  // An unknown type is not an error: build leaves the action out and keeps the rule.
  return nullptr;
}

}  // namespace

// Defined here because RuleList is still incomplete where the header declares FormRule, and
// destroying m_conditions needs the full type.
FormRule::~FormRule() = default;

void FormRule::setConditions(std::unique_ptr<RuleList> conditions) { m_conditions = std::move(conditions); }

void FormRule::addAction(std::unique_ptr<FormAction> action) {
  // The list is created with the first action, so actions() returns null for a rule without one.
  if (!m_actions) m_actions = std::make_unique<std::vector<std::unique_ptr<FormAction>>>();
  m_actions->push_back(std::move(action));
}

QStringList FormRule::fieldNames() const {
  // A field rule names just its own field, not those of its condition. A group has no fieldname
  // and passes on its members' names.
  if (!fieldname.isEmpty()) return {fieldname};
  return m_conditions ? m_conditions->fieldNames() : QStringList();
}

bool FormRule::decidable(const FieldValues& fields) const {
  // Looks at the first condition only; build allows a field rule no more than one. It is evaluated
  // before the field is looked up, so a StateRule used as condition advances even if the field is
  // missing.
  if (m_conditions && !m_conditions->empty() && !m_conditions->front()->isSatisfied(fields)) return false;
  return fields.contains(fieldname);
}

QStringList RuleList::fieldNames() const {
  QStringList names;
  for (const auto& rule : *this) names += rule->fieldNames();
  return names;
}

bool GroupFormRule::isSatisfied(const FieldValues& fields) {
  int holding = 0, members = 0;
  if (m_conditions)
    for (const auto& member : *m_conditions) {
      ++members;
      // No early exit: each member is evaluated every time, which StateRule members need to keep
      // their remembered value current.
      holding += member->isSatisfied(fields) ? 1 : 0;
    }
  QString count = m_satisfied;
  const bool negated = count.startsWith('!');
  if (negated) count.remove(0, 1);
  bool number = false;
  const int wanted = count.toInt(&number);
  // A number too large for int passes the pattern but fails here, and the answer is false even
  // with "!".
  if (count != QLatin1String("all") && !number) return false;
  // The count must match exactly: with three members holding, "2" is false and "!2" is true.
  const bool result = count == QLatin1String("all") ? holding == members : holding == wanted;
  return negated ? !result : result;
}

bool ChoiceRule::isSatisfied(const FieldValues& fields) {
  if (!decidable(fields)) return defaultResult();
  const QString value = fields.value(fieldname);
  // "Off" and "off" both count as not ticked; any other non-empty value is ticked.
  const bool ticked = !value.isEmpty() && value.toLower() != QLatin1String("off");
  return ticked ? m_satisfied == QLatin1String("true") : m_satisfied == QLatin1String("false");
}

void TextRule::setPattern(const QString& pattern) {
  // Sets both the text and the expression. Calling setSatisfied alone would leave the old
  // expression in use.
  m_satisfied = pattern;
  m_expression.setPattern(pattern);
}

bool TextRule::isSatisfied(const FieldValues& fields) {
  if (!decidable(fields)) return defaultResult();
  // The pattern may match anywhere in the value: "a" is found in "bar". Use ^ and $ to cover the
  // whole value.
  return m_expression.match(fields.value(fieldname)).hasMatch();
}

bool StateRule::isSatisfied(const FieldValues& fields) {
  if (!decidable(fields)) return defaultResult();
  // Evaluating uses up the change: for the values "A", "a", "b", "b" a "changed" rule answers
  // false, false, true, false. Evaluate it once per round of input.
  m_previous = m_current;
  m_current = fields.value(fieldname).toLower();
  // The first evaluation has nothing to compare with, so "unchanged" is false then too.
  if (m_previous.isNull()) return false;
  const bool changed = m_previous != m_current;
  return m_satisfied == QLatin1String("changed") ? changed : m_satisfied == QLatin1String("unchanged") && !changed;
}

FormRules& FormRules::instance() {
  static FormRules rules;
  return rules;
}

std::unique_ptr<RuleList> FormRules::read(const QDomElement& parent) const {
  auto list = std::make_unique<RuleList>();
  for (QDomElement e = parent.firstChildElement("rule"); !e.isNull(); e = e.nextSiblingElement("rule")) {
    std::unique_ptr<FormRule> rule = build(e);
    // Null means invalid, while an empty list means there were no rules; build relies on the
    // difference.
    if (!rule) return nullptr;
    list->push_back(std::move(rule));
  }
  return list;
}

std::unique_ptr<FormRule> FormRules::build(const QDomElement& element) const {
  if (element.tagName() != QLatin1String("rule") || !element.hasAttribute("xsi:type")) return nullptr;
  const QString type = element.attribute("xsi:type");
  std::unique_ptr<FormRule> rule;
  if (type == QLatin1String("GroupRuleType")) {
    std::unique_ptr<RuleList> members = read(element);
    const QString satisfied = element.attribute("satisfied");
    // An empty group is refused, since "all" would hold for it with 0 of 0.
    if (!members || members->empty() || !groupCount().match(satisfied).hasMatch()) return nullptr;
    rule = std::make_unique<GroupFormRule>();
    rule->setSatisfied(satisfied);
    rule->setConditions(std::move(members));
  } else if (type == QLatin1String("ChoiceRuleType") || type == QLatin1String("TextRuleType") ||
             type == QLatin1String("StateRuleType")) {
    const QString field = element.attribute("fieldname");
    if (field.isEmpty()) return nullptr;
    std::unique_ptr<RuleList> children = read(element);
    if (!children || children->size() > 1) return nullptr;
    QString satisfied = element.attribute("satisfied");
    if (type == QLatin1String("ChoiceRuleType")) {
      // Without "satisfied" the rule holds when the box is not ticked.
      satisfied = satisfied.isEmpty() ? QString("false") : satisfied.toLower();
      if (satisfied != QLatin1String("true") && satisfied != QLatin1String("false")) return nullptr;
      rule = std::make_unique<ChoiceRule>();
      rule->setSatisfied(satisfied);
    } else if (type == QLatin1String("TextRuleType")) {
      // The default pattern holds for a value that is empty or only white space.
      if (satisfied.isEmpty()) satisfied = QStringLiteral("^\\s*$");
      auto text = std::make_unique<TextRule>();
      text->setPattern(satisfied);
      rule = std::move(text);
    } else {
      if (element.attribute("docname").isEmpty()) return nullptr;
      satisfied = satisfied.isEmpty() ? QString("changed") : satisfied.toLower();
      if (satisfied != QLatin1String("changed") && satisfied != QLatin1String("unchanged")) return nullptr;
      rule = std::make_unique<StateRule>();
      rule->setSatisfied(satisfied);
    }
    rule->fieldname = field;
    // Without a child rule m_conditions stays null, and decidable then checks only the field.
    if (children->size() == 1) rule->setConditions(std::move(children));
  } else {
    return nullptr;
  }
  rule->setDocname(element.attribute("docname"));
  // The first "action" child and every sibling after it, whatever its name.
  for (QDomElement a = element.firstChildElement("action"); !a.isNull(); a = a.nextSiblingElement())
    if (std::unique_ptr<FormAction> action = buildAction(a)) rule->addAction(std::move(action));
  return rule;
}

}  // namespace tenmark
