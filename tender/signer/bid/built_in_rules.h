// The fixed form-field rules of the integrity check: the field values read from the bid's PDF
// forms, the record per form that collects what the rules found, the four rule kinds and the two
// built-in tables.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tender/libs/util/byte_string.h"
#include "tender/signer/lib/pdf/pdf_form_reader.h"
#include "tender/signer/ui/doku_item_proxy.h"

namespace tenmark {

// What the rules found in one form. When the last holder lets go, the form's entry gets its
// integrity state (1 failed, else 2 examined, else 0) and its tree item is repainted.
class DocumentCheck {
 public:
  explicit DocumentCheck(ProxyRef proxy) : m_proxy(std::move(proxy)) {}
  ~DocumentCheck();
  DocumentCheck(const DocumentCheck&) = delete;
  DocumentCheck& operator=(const DocumentCheck&) = delete;

  bool examined = false;
  bool failed = false;

 private:
  ProxyRef m_proxy;
};
using DocumentCheckRef = std::shared_ptr<DocumentCheck>;

// A field's shown text and the form it came from (may be null). Every test marks the form
// examined.
struct FieldValue {
  pelmo::ByteString value;
  DocumentCheckRef document;

  bool isEmpty() const;
  // Not empty and not "off" in any letter case: a ticked box or any text.
  bool isSet() const;
  void markFailed() const;
  void markExamined() const;
};

using FieldMap = std::map<pelmo::ByteString, FieldValue, ByteStringLess>;

class BuiltInRule {
 public:
  explicit BuiltInRule(QString message) : m_message(std::move(message)) {}
  virtual ~BuiltInRule() = default;
  // True when the rule holds or does not apply; false with message set to the rule's message.
  virtual bool check(const FieldMap& fields, QString& message) = 0;
  // Drops the listed names from the fields the rule requires.
  virtual void removeFields(const QStringList& names);
  virtual bool isEmpty() const { return m_fields.empty(); }

  BuiltInRule& add(const char* field) { m_fields.emplace_back(field); return *this; }

 protected:
  bool fail(QString& message) const { message = m_message; return false; }
  QString m_message;
  std::vector<pelmo::ByteString> m_fields;
};

// Every listed field that is present must be non-empty.
class AllFilledRule final : public BuiltInRule {
 public:
  using BuiltInRule::BuiltInRule;
  bool check(const FieldMap& fields, QString& message) override;
};

// When any listed field is present, one of the present ones must be set.
class AtLeastOneRule final : public BuiltInRule {
 public:
  using BuiltInRule::BuiltInRule;
  bool check(const FieldMap& fields, QString& message) override;
};

// When the trigger is present and set, every present dependent field must be non-empty. The
// trigger is never removed, so the rule lives as long as a dependent field does.
class ConditionalRule final : public BuiltInRule {
 public:
  ConditionalRule(const char* trigger, QString message)
      : BuiltInRule(std::move(message)), m_trigger(trigger) {}
  bool check(const FieldMap& fields, QString& message) override;
  ConditionalRule& addDependent(const char* field) { add(field); return *this; }

 private:
  pelmo::ByteString m_trigger;
};

// Exactly one group completely filled and none partly filled; a field absent from every form
// lets the rule pass.
class GroupRule final : public BuiltInRule {
 public:
  using BuiltInRule::BuiltInRule;
  bool check(const FieldMap& fields, QString& message) override;
  void removeFields(const QStringList&) override {}
  bool isEmpty() const override { return m_groups.empty(); }
  GroupRule& addGroup(const char* first, const char* second) {
    m_groups.push_back({pelmo::ByteString(first), pelmo::ByteString(second)});
    return *this;
  }

 private:
  std::vector<std::vector<pelmo::ByteString>> m_groups;
};

class BuiltInRuleList : public std::vector<std::shared_ptr<BuiltInRule>> {
 public:
  AllFilledRule& addAllFilled(const QString& message);
  AtLeastOneRule& addAtLeastOne(const QString& message);
  ConditionalRule& addConditional(const char* trigger, const QString& message);
  GroupRule& addGroups(const QString& message);
};

// The form rules of the A forms, then those of the bidding statement, messages translated.
void addFormRuleTables(BuiltInRuleList& list);

}  // namespace tenmark
