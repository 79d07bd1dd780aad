// The rules about the bidder's form entries: the rule family, the rule list and the reader that
// builds them from a rule set element.
#pragma once

#include <QDomElement>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "tender/signer/model/package/form_action.h"

namespace tenmark {

using FieldValues = QMap<QString, QString>;
class RuleList;

class FormRule {
 public:
  virtual ~FormRule();
  virtual bool isSatisfied(const FieldValues& fields) = 0;
  // The answer when the rule cannot decide (condition false, field missing).
  virtual bool defaultResult() const { return true; }
  virtual void setDocname(const QString& docname) { m_docname = docname; }
  virtual void setSatisfied(const QString& satisfied) { m_satisfied = satisfied; }
  virtual void setConditions(std::unique_ptr<RuleList> conditions);
  virtual std::vector<std::unique_ptr<FormAction>>* actions() { return m_actions.get(); }
  virtual void addAction(std::unique_ptr<FormAction> action);
  virtual bool hasActions() const { return m_actions && !m_actions->empty(); }
  // The field names the rule tests; a group's in member order, duplicates kept.
  virtual QStringList fieldNames() const;

  QString fieldname;
  const QString& docname() const { return m_docname; }
  const QString& satisfied() const { return m_satisfied; }
  RuleList* conditions() const { return m_conditions.get(); }

 protected:
  // The opening of every field rule: false when the condition fails or the field is missing.
  bool decidable(const FieldValues& fields) const;

  QString m_docname;
  QString m_satisfied;
  std::unique_ptr<RuleList> m_conditions;
  std::unique_ptr<std::vector<std::unique_ptr<FormAction>>> m_actions;
};

class RuleList : public std::vector<std::unique_ptr<FormRule>> {
 public:
  virtual ~RuleList() = default;
  virtual QStringList fieldNames() const;
};

// Holds when the number of holding members matches `satisfied` ("all", a number, "!" negates).
class GroupFormRule final : public FormRule {
 public:
  bool isSatisfied(const FieldValues& fields) override;
};

// A check box or choice: ticked unless its value is empty or "off".
class ChoiceRule final : public FormRule {
 public:
  bool isSatisfied(const FieldValues& fields) override;
};

class TextRule final : public FormRule {
 public:
  bool isSatisfied(const FieldValues& fields) override;
  virtual void setPattern(const QString& pattern);

 private:
  QRegularExpression m_expression;
};

// Compares the value with the one of the previous evaluation, without letter case.
class StateRule final : public FormRule {
 public:
  bool isSatisfied(const FieldValues& fields) override;
  bool defaultResult() const override { return false; }

 private:
  QString m_current;
  QString m_previous;
};

class FormRules {
 public:
  static FormRules& instance();
  // One rule per child element named "rule", in order; null as soon as one is invalid.
  std::unique_ptr<RuleList> read(const QDomElement& parent) const;

 private:
  std::unique_ptr<FormRule> build(const QDomElement& element) const;
};

}  // namespace tenmark
