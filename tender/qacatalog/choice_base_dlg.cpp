/*
 * Builds the frame the answer panels share and edits the question element beneath it. The
 * constructor makes the outer box with the question in it; a derived panel then adds its own
 * controls, the comment and the button row, and their order of creation is their order from top to
 * bottom. Edits go through a reference to the node pointer that the tree item hands out, so the
 * panel keeps no copy of the answer. New values are appended at the end of the element, which is
 * why replacing one means removing the old one first.
 */
#include "tender/qacatalog/choice_base_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QVBoxLayout>

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/comment_widget.h"
#include "tender/qacatalog/qa_document.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/weight_row.h"
#include "tender/signer/gui_util/link.h"

namespace qacatalog {

namespace xml = tenmark::xml;

namespace {
constexpr int kQuestionWidth = 400;
constexpr int kQuestionHeight = 100;
}  // namespace

ChoiceBaseDlg::ChoiceBaseDlg(QAItem* item, QWidget* parent, const char* name)
    : QWidget(parent), m_element(item->element()), m_item(item) {
  if (name) setObjectName(QString::fromLatin1(name));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  // The outer box is not yet in m_layout; OptionChoiceDlg::finish adds it once the controls are
  // loaded.
  m_outer = new QGroupBox(this);
  new QVBoxLayout(m_outer);
  auto* questionBox = new QGroupBox(item->toDisplay(item->displayText()), m_outer);
  questionBox->setObjectName(QStringLiteral("questionBox"));
  m_outer->layout()->addWidget(questionBox);
  auto* questionLayout = new QVBoxLayout(questionBox);
  m_questionText = new QTextEdit(questionBox);
  m_questionText->setObjectName(QStringLiteral("questionText"));
  m_questionText->setReadOnly(true);
  QPalette palette = m_questionText->palette();
  // With the window's brush as its background and no frame, the read-only editor looks like a
  // label but can still scroll long text.
  palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
  m_questionText->setPalette(palette);
  m_questionText->setFrameShape(QFrame::NoFrame);
  m_questionText->setMinimumSize(kQuestionWidth, kQuestionHeight);
  questionLayout->addWidget(m_questionText);
}

void ChoiceBaseDlg::setState(AnswerState state) {
  m_state = state;
  m_item->setAnswerState(state);
}

bool ChoiceBaseDlg::hasChild(const char* name) const { return nodeHasChild(m_element, name); }

std::string ChoiceBaseDlg::childText(const char* name) const { return nodeText(nodeFirstChild(m_element, name)); }

// findChild answers the child count when nothing matches, so the callers here check hasChild
// first.
void ChoiceBaseDlg::removeFirst(const char* name) {
  xml::Element* element = m_element ? m_element->asElement() : nullptr;
  if (element) element->removeChild(element->findChild(name));
}

void ChoiceBaseDlg::removeAll(const char* name) {
  xml::Element* element = m_element ? m_element->asElement() : nullptr;
  if (!element) return;
  // Removing a child shifts the later ones down, so the search starts afresh each time. With the
  // name at 1 and 2 of three children, index 1 is removed twice; the next search answers 1, now
  // the count, and the loop ends.
  for (std::size_t at = element->findChild(name); at < element->children().size(); at = element->findChild(name))
    element->removeChild(at);
}

void ChoiceBaseDlg::writeValue(const char* name, const std::string& value) {
  QADocument::appendTextElement(m_element, name, value);
}

void ChoiceBaseDlg::loadComment() {
  // The second test keeps a repeated call from adding another widget.
  if (!hasChild(names::kComment) || m_comment) return;
  m_comment = new CommentWidget(m_outer, nullptr);
  m_outer->layout()->addWidget(m_comment);
  m_comment->setComment(display(childText(names::kComment)));
}

void ChoiceBaseDlg::storeComment() {
  // Without a widget there is no edited text, and the stored comment stays as it is.
  if (!m_comment || !hasChild(names::kComment)) return;
  removeFirst(names::kComment);
  writeValue(names::kComment, stored(m_comment->comment()));
}

void ChoiceBaseDlg::clearComment() {
  if (!hasChild(names::kComment)) return;
  removeFirst(names::kComment);
  // The empty element stays on purpose: storeComment writes only where a comment exists, so text
  // typed after a reset can still be stored.
  writeValue(names::kComment, "");
  if (m_comment) m_comment->setComment(QString());
}

QString ChoiceBaseDlg::display(const std::string& bytes) const { return m_item->toDisplay(bytes); }

std::string ChoiceBaseDlg::stored(const QString& text) const { return m_item->fromDisplay(text); }

QHBoxLayout* ChoiceBaseDlg::createButtonRow() {
  auto* row = new QWidget(m_outer);
  row->setObjectName(QStringLiteral("buttonRow"));
  m_outer->layout()->addWidget(row);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

// The links start without text, which the derived panel sets in languageChange. The row must come
// from createButtonRow, since its parent widget becomes the links' parent.
void ChoiceBaseDlg::addLinks(QHBoxLayout* row) {
  m_nextLink = new gui_util::Link(QString(), row->parentWidget());
  m_nextLink->setObjectName(QStringLiteral("nextUnansweredLink"));
  row->addWidget(m_nextLink);
  m_resetLink = new gui_util::Link(QString(), row->parentWidget());
  m_resetLink->setObjectName(QStringLiteral("resetLink"));
  row->addWidget(m_resetLink, 0, Qt::AlignRight);
}

}  // namespace qacatalog
