/*
 * Models the rows of the tree and keeps their states, icons and numbering in step. A change made
 * through setAnswerState goes to the view, whose refreshStates calls answerState on the top-level
 * items; folders ask their children, store the combined result and set their icon on the way back.
 * updateIcon works from the stored state alone, and statistics counts stored states without
 * changing them. Items reach the document through their view; outside one, texts are converted as
 * UTF-8.
 */
#include "tender/qacatalog/qa_items.h"

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/item_icons.h"
#include "tender/qacatalog/qa_document.h"
#include "tender/qacatalog/question_view.h"

namespace qacatalog {

namespace xml = tenmark::xml;

QAItem::QAItem(QuestionView* view, const NodePtr& element, const std::string& name, int number, int kind)
    : QTreeWidgetItem(view), m_name(name), m_kind(kind), m_number(number), m_element(element) {
  computeLabel();
}

QAItem::QAItem(QAItem* parent, QAItem* preceding, const NodePtr& element, const std::string& name, int number,
               int kind)
    : QTreeWidgetItem(parent, preceding), m_name(name), m_kind(kind), m_number(number), m_element(element) {
  computeLabel();  // column 0 ends as the display text
}

// Joins the numbers from the root down and cuts off the root's own: question 3 in folder 2 under
// root 0 collects "0.2.3" and is labelled "2.3". It needs parent(), so it runs after the base
// constructor has placed the item.
void QAItem::computeLabel() {
  std::string collected;
  for (QTreeWidgetItem* up = parent(); up; up = up->parent())
    collected = std::to_string(static_cast<QAItem*>(up)->number()) + "." + collected;
  if (!parent()) {
    m_label.clear();
  } else {
    collected += std::to_string(m_number);
    m_label = collected.substr(collected.find('.') + 1);
  }
  m_displayText = m_label + " " + m_name;
  setText(0, toDisplay(m_displayText));
}

QuestionView* QAItem::view() const { return qobject_cast<QuestionView*>(treeWidget()); }

const QADocument* QAItem::document() const {
  const QuestionView* v = view();
  return v ? v->document() : nullptr;
}

QString QAItem::toDisplay(const std::string& bytes) const {
  const QADocument* d = document();
  return d ? d->toDisplay(bytes) : QString::fromUtf8(bytes.c_str());
}

std::string QAItem::fromDisplay(const QString& text) const {
  const QADocument* d = document();
  return d ? d->fromDisplay(text) : text.toUtf8().toStdString();
}

void QAItem::setAnswerState(AnswerState state) {
  m_state = state;
  // While the view is being filled refreshStates returns at once, so only the state is stored.
  if (QuestionView* v = view()) v->refreshStates();
}

void QAItem::selectNextUnanswered() {
  if (QuestionView* v = view()) v->selectNextQuestion(this, false);
}

AnswerState QAItem::answerState() {
  updateIcon();
  return m_state;
}

void QAItem::showIcon(const char* name) {
  // Refreshes run over the whole tree after every answer: an unchanged picture is not set again.
  if (m_iconName == name) return;
  m_iconName = name;
  setIcon(0, catalogueIcon(name));
}

void QAItem::reset() {
  xml::Element* element = m_element ? m_element->asElement() : nullptr;
  if (element) {
    // Runs backwards because removeChild shifts the later children down, which leaves the indexes
    // still to come valid. The empty comment is appended behind the current position, so the loop
    // does not meet it again.
    for (std::size_t i = element->children().size(); i-- > 0;) {
      const std::string name = element->children()[i]->name();
      if (name == names::kAnswerValue) {
        element->removeChild(i);
      } else if (name == names::kComment) {
        element->removeChild(i);
        QADocument::appendTextElement(m_element, names::kComment, "");
      }
    }
  }
  setAnswerState(AnswerState::Unanswered);
}

FolderItem::FolderItem(QAItem* parent, QAItem* preceding, const NodePtr& element, const std::string& name, int number)
    : QAItem(parent, preceding, element, name, number, kFolder) {
  // answerState recomputes only from children, so an empty folder keeps this value and does not
  // make its parent unanswered.
  storeState(AnswerState::Answered);
}

FolderItem::FolderItem(QuestionView* view, const NodePtr& element) : QAItem(view, element, std::string(), 0, kRoot) {}

AnswerState FolderItem::answerState() {
  if (childCount() > 0) {
    AnswerState folder = AnswerState::Answered;
    // No early exit at the first unanswered child: each call also refreshes that child's own state
    // and icon, and later siblings would keep old ones.
    for (int i = 0; i < childCount(); ++i)
      if (!static_cast<QAItem*>(child(i))->answerState().isAnswered()) folder = AnswerState::Unanswered;
    storeState(folder);
  }
  updateIcon();
  return state();
}

void FolderItem::updateIcon() {
  const bool green = state().isAnswered();
  const char* name = isExpanded() ? (green ? "folderOpen_green.png" : "folderOpen_red.png")
                                  : (green ? "folderClosed_green.png" : "folderClosed_red.png");
  showIcon(name);
}

void FolderItem::reset() {
  // Each question reset below ends in setAnswerState, whose refresh also updates this folder's
  // stored state before the icon is chosen.
  for (int i = 0; i < childCount(); ++i) static_cast<QAItem*>(child(i))->reset();
  updateIcon();
}

FolderStatistics FolderItem::statistics() const {
  FolderStatistics s;
  s.title = displayText();
  for (int i = 0; i < childCount(); ++i) {
    const auto* item = static_cast<const QAItem*>(child(i));
    if (item->kind() == kFolder) {
      const FolderStatistics sub = static_cast<const FolderItem*>(item)->statistics();
      s.unanswered += sub.unanswered;
      s.answered += sub.answered;
      s.koMet += sub.koMet;
      s.koNotMet += sub.koNotMet;
      s.koUnanswered += sub.koUnanswered;
      // Derived from the sums rather than added up, so it stays met plus not met at every level,
      // as updateOverview expects.
      s.koAnswered = s.koMet + s.koNotMet;
    } else if (item->isQuestion()) {
      (item->state().isAnswered() ? s.answered : s.unanswered) += 1;
      if (static_cast<const QuestionItem*>(item)->isKnockOut()) {
        // A knock-out question in the plain Answered state counts as answered above but raises
        // none of the three knock-out counters.
        switch (item->state().value()) {
          case AnswerState::AnsweredYes: ++s.koMet; break;
          case AnswerState::Unanswered: ++s.koUnanswered; break;
          case AnswerState::AnsweredNo: ++s.koNotMet; break;
          default: break;
        }
      }
      s.koAnswered = s.koMet + s.koNotMet;
    }
  }
  return s;
}

RootFolderItem::RootFolderItem(QuestionView* view, const NodePtr& element) : FolderItem(view, element) {
  // computeLabel has left a single space here, from an empty label and an empty name; the view's
  // languageChange sets the visible title.
  setText(0, QString());
}

QuestionItem::QuestionItem(QAItem* parent, QAItem* preceding, const NodePtr& element, const std::string& label,
                           int number, int kind)
    : QAItem(parent, preceding, element, label, number, kind),
      m_knockOut(nodeText(nodeFirstChild(element, names::kKnockOut)) == names::kTrue) {}

void QuestionItem::updateIcon() {
  if (!m_knockOut) {
    showIcon(state().isAnswered() ? "question_green.png" : "question_red.png");
    return;
  }
  switch (state().value()) {
    case AnswerState::Unanswered: showIcon("koUnknown.png"); break;
    case AnswerState::AnsweredYes: showIcon("koYes.png"); break;
    case AnswerState::AnsweredNo: showIcon("koNo.png"); break;
    default: break;  // answered otherwise: the icon stays
  }
}

}  // namespace qacatalog
