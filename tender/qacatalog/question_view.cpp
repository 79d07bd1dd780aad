/*
 * Shows the catalogue as a tree and moves the current item through it. The constructor makes only
 * the root; fill then walks the document and appends every new item to m_items, whose document
 * order selectNextQuestion follows. fill clears nothing, so a second call would add the items
 * again. Changes of the current item go out as selectedItemChanged, and items report new states
 * back through refreshStates.
 */
#include "tender/qacatalog/question_view.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/qa_document.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/translate.h"

namespace qacatalog {

QuestionView::QuestionView(QADocument* document, QWidget* parent, const char* name)
    : QTreeWidget(parent), m_document(document) {
  if (name) setObjectName(QString::fromLatin1(name));
  setColumnCount(1);
  setSortingEnabled(false);
  header()->hide();
  setContextMenuPolicy(Qt::CustomContextMenu);

  auto* root = new RootFolderItem(this, m_document ? m_document->root() : NodePtr());
  root->setExpanded(true);
  // The signals are connected further down, so opening and selecting the root here emits no
  // selectedItemChanged.
  setCurrentItem(root);
  m_items.append(root);

  m_nextQuestion = new QAction(this);
  m_nextQuestion->setObjectName(QStringLiteral("nextUnansweredAction"));
  m_nextQuestion->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
  m_nextQuestion->setShortcutContext(Qt::WindowShortcut);
  addAction(m_nextQuestion);
  connect(m_nextQuestion, &QAction::triggered, this, &QuestionView::keySeqNextQuestion);

  connect(this, &QTreeWidget::itemCollapsed, this, &QuestionView::collapsed);
  connect(this, &QTreeWidget::itemExpanded, this, &QuestionView::expanded);
  connect(this, &QWidget::customContextMenuRequested, this, &QuestionView::contextMenuRequested);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { emit selectedItemChanged(current); });
  languageChange();
}

// The cast holds because the constructor appends the root before anything else and later items are
// only added behind it.
RootFolderItem* QuestionView::rootItem() const { return static_cast<RootFolderItem*>(m_items.first()); }

void QuestionView::fill() {
  // States are refreshed once at the end rather than after every question.
  m_filling = true;
  buildTree(m_items.first(), m_document ? m_document->root() : NodePtr());
  m_filling = false;
  refreshStates();
}

void QuestionView::buildTree(QAItem* parent, const NodePtr& element) {
  QAItem* previous = nullptr;
  const std::size_t count = nodeChildCount(element);
  for (std::size_t i = 0; i < count; ++i) {
    const NodePtr child = nodeChild(element, i);
    const std::string name = nodeName(child);
    if (name == names::kFolder) {
      const std::string title = nodeText(nodeFirstChild(child, names::kName));
      auto* folder = new FolderItem(parent, previous, child, title, QADocument::numberOf(child));
      // Appended before the recursion, so a folder stands directly before its contents: folder A
      // with questions 1 and 2, then folder B, gives root, A, 1, 2, B.
      m_items.append(folder);
      previous = folder;
      buildTree(folder, child);
    } else if (name == names::kQuestion) {
      const ItemKind kind = QADocument::questionTypeOf(child);
      // previous is left alone, so the next sibling is placed after the last one that got an item.
      if (kind == kUnknown) continue;
      const std::string label = nodeText(nodeFirstChild(child, names::kQuestionLabel));
      auto* question = new QuestionItem(parent, previous, child, label, QADocument::numberOf(child), kind);
      m_items.append(question);
      previous = question;
      question->setAnswerState(answerStateOf(child));
    }
  }
}

AnswerState QuestionView::answerStateOf(const NodePtr& question) {
  if (!nodeHasChild(question, names::kAnswerValue)) return AnswerState::Unanswered;
  const std::string text = nodeText(nodeFirstChild(question, names::kAnswerValue));
  if (text == names::kTrue) return AnswerState::AnsweredYes;
  if (text == names::kFalse) return AnswerState::AnsweredNo;
  return AnswerState::Answered;
}

void QuestionView::refreshStates() {
  if (m_filling) return;
  for (int i = 0; i < topLevelItemCount(); ++i) static_cast<QAItem*>(topLevelItem(i))->answerState();
}

void QuestionView::selectNextQuestion(QAItem* start, bool anyQuestion) {
  const qsizetype at = start ? m_items.indexOf(start) : -1;
  if (at < 0) return;
  QAItem* target = nullptr;
  for (qsizetype step = 1; step < m_items.size() && !target; ++step) {
    // With 5 items and the start at index 3, steps 1 to 4 visit 4, 0, 1 and 2. The start itself is
    // not tested, so the box can appear while the start question is still unanswered.
    QAItem* item = m_items.at((at + step) % m_items.size());
    if (item->isQuestion() && (anyQuestion || !item->state().isAnswered())) target = item;
  }
  if (!target) {
    if (!anyQuestion) {
      QMessageBox box(QMessageBox::Information, qaTr("QuestionView", "Info"), qaTr("QuestionView", "No unanwsered Question anymore!"), QMessageBox::NoButton,
                      this);
      box.addButton(qaTr("QuestionView", "OK"), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("IDOK"));
      box.exec();
    }
    target = start;
  }
  setCurrentItem(target);
  scrollToItem(target);
}

void QuestionView::expanded(QTreeWidgetItem* item) { static_cast<QAItem*>(item)->updateIcon(); }

void QuestionView::collapsed(QTreeWidgetItem* item) { static_cast<QAItem*>(item)->updateIcon(); }

void QuestionView::contextMenuRequested(const QPoint& point) {
  auto* item = static_cast<QAItem*>(itemAt(point));
  if (!item) return;
  QMenu menu(this);
  QAction* next = menu.addAction(qaTr("QuestionView", "next unanswered question"));
  // Kinds below 3 are the folder and the root. For a question this stays null, which cannot match
  // chosen below, as a dismissed menu has already returned.
  QAction* reset = item->kind() < 3 ? menu.addAction(qaTr("QuestionView", "reset all questions")) : nullptr;
  QAction* chosen = menu.exec(viewport()->mapToGlobal(point));
  if (!chosen) return;
  if (chosen == next) {
    item->selectNextUnanswered();
  } else if (chosen == reset) {
    item->reset();
    // A reset does not change the current item, so currentItemChanged stays silent and the signal
    // is sent by hand.
    emit selectedItemChanged(item);
  }
}

// Without a current item the start is null and selectNextQuestion returns at once.
void QuestionView::keySeqNextQuestion() { selectNextQuestion(static_cast<QAItem*>(currentItem()), false); }

void QuestionView::languageChange() {
  setHeaderLabels({qaTr("QuestionView", "Zuzuz Adedozu")});
  // Only the visible text is replaced; the root's displayText, which statistics uses as title,
  // stays as built.
  if (!m_items.isEmpty()) m_items.first()->setText(0, qaTr("QuestionView", "Zuzuz Adedozu"));
}

void QuestionView::changeEvent(QEvent* event) {
  // Qt sends this event when a translator is installed or removed. The base class still gets it,
  // as it does every other change event.
  if (event->type() == QEvent::LanguageChange) languageChange();
  QTreeWidget::changeEvent(event);
}

}  // namespace qacatalog
