// What a form rule does when it holds: a control value for the bidding application, a refresh of
// a document's items, a message, or nothing; and the application-wide control elements.
#pragma once

#include <QDomElement>
#include <QMap>
#include <QString>

namespace tenmark {

class FormAction {
 public:
  virtual ~FormAction() = default;
  virtual void execute() = 0;
  virtual bool isMessage() const { return false; }
};

// Keeps a deep copy of its control; constructing it registers the control without its value.
class TxControlAction final : public FormAction {
 public:
  explicit TxControlAction(const QDomElement& control);
  // Stores the control with its value and marks the values as coming from an action.
  void execute() override;
  const QDomElement& control() const { return m_control; }

 private:
  QDomElement m_control;
};

class RefreshAction final : public FormAction {
 public:
  explicit RefreshAction(const QString& docname) : m_docname(docname) {}
  // The package tree's items of the document refresh themselves through the main window; until
  // the package tree exists there is nothing to refresh.
  void execute() override {}
  const QString& docname() const { return m_docname; }

 private:
  QString m_docname;
};

class ErrorMsgAction final : public FormAction {
 public:
  ErrorMsgAction(const QString& text, const QString& level) : m_text(text), m_level(level) {}
  void execute() override {}
  bool isMessage() const override { return true; }
  const QString& text() const { return m_text; }
  const QString& level() const { return m_level; }

 private:
  QString m_text;
  QString m_level;
};

class QtScriptAction final : public FormAction {
 public:
  void execute() override {}
};

// Control name -> control element, read by the form update and the bidding exchange.
QMap<QString, QDomElement>& controlElements();
// 0 after a rule registered a control, 1 after the bidding application's results were stored,
// 2 after a control action ran.
int& controlValueSource();

// A rule's message: its text and level (-9 unknown, 0 INFO, 1 WARN, 2 ERROR, 3 FATAL).
struct RuleMessage {
  RuleMessage(const QString& text, const QString& levelText);
  QString text;
  int level = -9;
};

}  // namespace tenmark
