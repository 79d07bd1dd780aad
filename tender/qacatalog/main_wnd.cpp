#include "tender/qacatalog/main_wnd.h"

#include <QCoreApplication>
#include <QFile>
#include <QSplitter>
#include <QVBoxLayout>

#include "tender/qacatalog/boolean_choice_dlg.h"
#include "tender/qacatalog/choice_dlg.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/question_view.h"
#include "tender/qacatalog/text_choice_dlg.h"

namespace qacatalog {

ChoiceBaseDlg* createAnswerPanel(QTreeWidgetItem* treeItem, QWidget* parent) {
  auto* item = static_cast<QAItem*>(treeItem);
  if (!item) return nullptr;
  switch (item->kind()) {
    case kSingleSelect: return new SingleChoiceDlg(item, parent, nullptr);
    case kMultiSelect: return new MultiChoiceDlg(item, parent, nullptr);
    case kBoolean: return new BooleanChoiceDlg(item, parent, nullptr);
    case kText: return new TextChoiceDlg(item, parent, nullptr);
    default: return nullptr;
  }
}

MainWnd::MainWnd(QWidget* parent) : QMainWindow(parent) {
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() >= 2) m_document.load(QFile::encodeName(arguments.at(1)).toStdString());
  auto* splitter = new QSplitter(this);
  m_view = new QuestionView(&m_document, splitter, "listView1");
  m_right = new QWidget(splitter);
  m_rightLayout = new QVBoxLayout(m_right);
  m_rightLayout->addStretch();
  setCentralWidget(splitter);
  m_view->fill();
  connect(m_view, &QuestionView::selectedItemChanged, this, &MainWnd::questionViewSelectionChanged);
}

MainWnd::~MainWnd() = default;

void MainWnd::storeCurrentAnswer() {
  if (m_panel) m_panel->storeAnswer();
}

void MainWnd::questionViewSelectionChanged(QTreeWidgetItem* item) {
  storeCurrentAnswer();
  delete m_panel;
  m_panel = createAnswerPanel(item, m_right);
  if (m_panel) m_rightLayout->insertWidget(0, m_panel);
}

}  // namespace qacatalog
