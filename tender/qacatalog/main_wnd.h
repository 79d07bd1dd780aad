// The window of edit mode: the question tree on the left; on the right the panel of the
// selected item (the catalogue overview, a folder summary or an answer panel) above the
// navigation buttons; save, print, search, About and exit; the question before changes go.
#pragma once

#include <string>

#include <QMainWindow>

#include "tender/qacatalog/qa_document.h"

class QAction;
class QCloseEvent;
class QMenu;
class QSplitter;
class QToolBar;
class QTreeWidgetItem;
class QVBoxLayout;

namespace qacatalog {

class ChoiceBaseDlg;
class NavigationGroup;
class QAActions;
class QuestionView;
class SearchDlg;

class MainWnd : public QMainWindow {
  Q_OBJECT

 public:
  // The catalogue is the program's first argument.
  explicit MainWnd(QWidget* parent = nullptr, const char* name = nullptr);
  ~MainWnd() override;

  // The answers to "Accept changes?".
  enum AcceptAnswer { kAcceptYes = 0, kAcceptNo = 1, kAcceptCancel = 2 };
  int askAcceptChanges();
  // Writes the catalogue to a new private temporary file ("xtp…", 0600) for printing.
  bool saveToTempFile(std::string& path);

  QADocument& document() { return m_document; }
  // What kept the catalogue from being opened (no argument, an unreadable file, no catalogue
  // XML), in the language chosen; empty when it was opened.
  QString loadFailure() const;
  // Says loadFailure() in a box under the program's name (the window is not shown then).
  void reportLoadFailure();
  QuestionView* questionView() const { return m_view; }
  ChoiceBaseDlg* answerPanel() const { return m_answerPanel; }
  QWidget* folderPanel() const { return m_folderPanel; }
  SearchDlg* searchDialog() const { return m_searchDlg; }
  QAActions* actionSet() const { return m_actions; }

 public slots:
  void questionViewSelectionChanged(QTreeWidgetItem* item);
  void saveActionSelected();
  void closeActionSelected();
  void searchActionSelected();
  void infoActionSelected();
  void printActionSelected();

 protected slots:
  void languageChange();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void storeAnswer();
  // Counters refreshed, then saved to the catalogue file; a failure is shown and false.
  bool saveCatalogue();
  // True when the window may go (nothing to save, saved, or "No").
  bool mayClose();
  void warnEmpty();
  std::string cataloguePath() const;

  QMenu* m_fileMenu = nullptr;
  QMenu* m_editMenu = nullptr;
  QMenu* m_helpMenu = nullptr;
  QuestionView* m_view = nullptr;
  QAction* m_saveAction = nullptr;
  QAction* m_closeAction = nullptr;
  QAction* m_searchAction = nullptr;
  QAction* m_printAction = nullptr;
  QToolBar* m_toolBar = nullptr;
  QAction* m_aboutAction = nullptr;
  QAActions* m_actions = nullptr;
  QWidget* m_right = nullptr;
  QSplitter* m_splitter = nullptr;
  QVBoxLayout* m_panelLayout = nullptr;
  QADocument m_document;
  QString m_cataloguePath;
  QADocument::LoadResult m_loaded;
  ChoiceBaseDlg* m_answerPanel = nullptr;
  QWidget* m_folderPanel = nullptr;
  SearchDlg* m_searchDlg = nullptr;
  NavigationGroup* m_navigation = nullptr;
};

// The answer panel for a question item; null for folders and the root.
ChoiceBaseDlg* createAnswerPanel(QTreeWidgetItem* item, QWidget* parent);

}  // namespace qacatalog
