// The question tree's items: one per folder and per known question under a root item for the
// whole catalogue. Each holds its element of the catalogue, its numbering label and its answer
// state, and shows the state as its icon.
#pragma once

#include <string>

#include <QTreeWidgetItem>

#include "tender/qacatalog/answer_state.h"
#include "tender/qacatalog/element_access.h"
#include "tender/qacatalog/folder_statistics.h"

namespace qacatalog {

class QuestionView;
class QADocument;

class QAItem : public QTreeWidgetItem {
 public:
  // A top-level item of the view.
  QAItem(QuestionView* view, const NodePtr& element, const std::string& name, int number, int kind);
  // Under parent, after the preceding sibling (none: first).
  QAItem(QAItem* parent, QAItem* preceding, const NodePtr& element, const std::string& name, int number, int kind);
  ~QAItem() override = default;

  AnswerState state() const { return m_state; }
  // Stores the state and has the view recompute every state and icon.
  void setAnswerState(AnswerState state);
  void selectNextUnanswered();

  // Recomputes where the kind does so, refreshes the icon and returns the state.
  virtual AnswerState answerState();
  virtual void updateIcon() {}
  // Removes the answers below the item.
  virtual void reset();

  const std::string& label() const { return m_label; }
  const std::string& displayText() const { return m_displayText; }
  const std::string& name() const { return m_name; }
  int kind() const { return m_kind; }
  int number() const { return m_number; }
  NodePtr& element() { return m_element; }
  const NodePtr& element() const { return m_element; }
  bool isQuestion() const { return m_kind >= 3; }

  QuestionView* view() const;
  // The view's document; null outside a view.
  const QADocument* document() const;
  QString toDisplay(const std::string& bytes) const;
  std::string fromDisplay(const QString& text) const;

 protected:
  void storeState(AnswerState state) { m_state = state; }
  // The picture of that name (a name of the icon table, compared by address).
  void showIcon(const char* name);

 private:
  void computeLabel();

  std::string m_label;
  std::string m_displayText;
  AnswerState m_state;
  std::string m_name;
  int m_kind;
  int m_number;
  NodePtr m_element;
  const char* m_iconName = nullptr;
};

class FolderItem : public QAItem {
 public:
  FolderItem(QAItem* parent, QAItem* preceding, const NodePtr& element, const std::string& name, int number);
  AnswerState answerState() override;
  void updateIcon() override;
  void reset() override;
  // The counts below the item; title is the display text. Stored states, nothing recomputed.
  FolderStatistics statistics() const;

 protected:
  FolderItem(QuestionView* view, const NodePtr& element);
};

class RootFolderItem final : public FolderItem {
 public:
  RootFolderItem(QuestionView* view, const NodePtr& element);
};

class QuestionItem final : public QAItem {
 public:
  QuestionItem(QAItem* parent, QAItem* preceding, const NodePtr& element, const std::string& label, int number,
               int kind);
  bool isKnockOut() const { return m_knockOut; }
  void updateIcon() override;

 private:
  bool m_knockOut = false;
};

}  // namespace qacatalog
