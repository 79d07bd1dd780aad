// The window of edit mode: the question tree on the left and, on the right, the answer panel of
// the current question. The document is loaded from the program's first argument.
#pragma once

#include <memory>

#include <QMainWindow>

#include "tender/qacatalog/qa_document.h"

class QTreeWidgetItem;
class QVBoxLayout;

namespace qacatalog {

class ChoiceBaseDlg;
class QuestionView;

class MainWnd : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWnd(QWidget* parent = nullptr);
  ~MainWnd() override;

  QADocument& document() { return m_document; }
  QuestionView* questionView() const { return m_view; }
  ChoiceBaseDlg* answerPanel() const { return m_panel; }
  // Writes the current panel's answer into the document.
  void storeCurrentAnswer();

 public slots:
  void questionViewSelectionChanged(QTreeWidgetItem* item);

 private:
  QADocument m_document;
  QuestionView* m_view = nullptr;
  QWidget* m_right = nullptr;
  QVBoxLayout* m_rightLayout = nullptr;
  ChoiceBaseDlg* m_panel = nullptr;
};

// The answer panel for a question item; null for folders and the root.
ChoiceBaseDlg* createAnswerPanel(QTreeWidgetItem* item, QWidget* parent);

}  // namespace qacatalog
