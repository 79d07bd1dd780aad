// The tree on the left of the main window: the root item for the catalogue, its folders and
// questions in document order, and the two navigation operations.
#pragma once

#include <QList>
#include <QTreeWidget>

#include "tender/qacatalog/answer_state.h"
#include "tender/qacatalog/element_access.h"

class QAction;

namespace qacatalog {

class QADocument;
class QAItem;
class RootFolderItem;

class QuestionView : public QTreeWidget {
  Q_OBJECT

 public:
  // Builds the view with its root item (open and selected); fill adds the rest.
  QuestionView(QADocument* document, QWidget* parent, const char* name);

  void fill();
  // From the item after start, wrapping round: the next question (of any state, or unanswered
  // only). Without one the start item stays, and for unanswered only a box says so. A start
  // item that is not in the tree does nothing.
  void selectNextQuestion(QAItem* start, bool anyQuestion);
  // Recomputes the states and icons of every item.
  void refreshStates();
  // 0 without answervalue; 2 "true", 3 "false", 1 any other first answer.
  static AnswerState answerStateOf(const NodePtr& question);

  QADocument* document() const { return m_document; }
  RootFolderItem* rootItem() const;
  const QList<QAItem*>& items() const { return m_items; }

 signals:
  // The current item changed (or a reset asks for its panel again).
  void selectedItemChanged(QTreeWidgetItem* item);

 public slots:
  void expanded(QTreeWidgetItem* item);
  void collapsed(QTreeWidgetItem* item);
  void contextMenuRequested(const QPoint& point);
  void keySeqNextQuestion();

 protected slots:
  void languageChange();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void buildTree(QAItem* parent, const NodePtr& element);

  QADocument* m_document;
  QList<QAItem*> m_items;
  QAction* m_nextQuestion = nullptr;
  bool m_filling = false;
};

}  // namespace qacatalog
