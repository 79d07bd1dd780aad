/*
 * Turns a question's options into radio buttons or check boxes and writes the checked ones back as
 * answer values. A leaf constructor runs the shared constructor and then finish, which loads the
 * element, places the outer box and sets the texts. Clicks change only the answer state;
 * storeAnswer carries the selection into the element, while a reset removes the stored answer at
 * once. Options and stored answers are matched by key, so labels may change freely.
 */
#include "tender/qacatalog/choice_dlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QVBoxLayout>

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/comment_widget.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/translate.h"
#include "tender/qacatalog/weight_row.h"
#include "tender/signer/gui_util/link.h"

namespace qacatalog {

namespace {
constexpr int kOptionsPerColumn = 5;
}  // namespace

OptionChoiceDlg::OptionChoiceDlg(QAItem* item, QWidget* parent, const char* name, bool single)
    : ChoiceBaseDlg(item, parent, name), m_single(single) {
  m_answerBox = new QGroupBox(m_outer);
  m_answerBox->setObjectName(QStringLiteral("answerBox"));
  m_outer->layout()->addWidget(m_answerBox);
  m_answerGrid = new QGridLayout(m_answerBox);
  if (single) {
    // Only the single-choice panel has a group; elsewhere a null m_group means that several
    // buttons may be checked.
    m_group = new QButtonGroup(m_answerBox);
    m_group->setExclusive(true);
  }
}

// Must run from the leaf class's constructor: during the base constructor metaObject() would still
// name OptionChoiceDlg, and languageChange would choose the wrong context. The links must also
// exist before their texts are set, hence loadQuestion comes first.
void OptionChoiceDlg::finish() {
  loadQuestion();
  m_layout->addWidget(m_outer);
  languageChange();
}

// QAbstractButton knows no key, so the concrete button kind has to be found first.
std::string OptionChoiceDlg::keyOf(const QAbstractButton* button) const {
  if (const auto* radio = qobject_cast<const AnswerRadioButton*>(button)) return radio->key();
  if (const auto* box = qobject_cast<const AnswerCheckBox*>(button)) return box->key();
  return {};
}

void OptionChoiceDlg::loadQuestion() {
  loadComment();
  const std::size_t count = nodeChildCount(m_element);
  // One pass in document order: a stored answer can check only buttons already made, so options
  // must precede answer values. writeValue keeps to this by appending at the end.
  for (std::size_t i = 0; i < count; ++i) {
    const NodePtr child = nodeChild(m_element, i);
    const std::string name = nodeName(child);
    if (name == names::kQuestionAnswer) {
      const std::string key = nodeValueAttribute(child);
      // An option without a key gets no button and uses up no index.
      if (key.empty()) continue;
      const QString label = display(nodeText(child));
      QAbstractButton* button = m_single ? static_cast<QAbstractButton*>(new AnswerRadioButton(label, key, m_answerBox))
                                         : new AnswerCheckBox(label, key, m_answerBox);
      const int index = static_cast<int>(m_buttons.size());
      button->setObjectName(QStringLiteral("option%1").arg(index));
      // Fills column by column: index 7 lands in row 7 % 5 = 2, column 7 / 5 = 1.
      m_answerGrid->addWidget(button, index % kOptionsPerColumn, index / kOptionsPerColumn);
      if (m_group) m_group->addButton(button);
      m_buttons.push_back(button);
    } else if (name == names::kQuestionText) {
      m_questionText->setText(display(nodeText(child)));
    } else if (name == names::kAnswerValue) {
      // A multiple-choice question may hold several answer values; each checks its own button and
      // leaves the earlier ones checked.
      setState(AnswerState::Answered);
      const std::string value = nodeText(child);
      for (QAbstractButton* button : m_buttons)
        if (keyOf(button) == value) button->setChecked(true);
    }
  }
  // setChecked does not emit clicked, so neither loading nor uncheckAll triggers update.
  for (QAbstractButton* button : m_buttons) connect(button, &QAbstractButton::clicked, this, &OptionChoiceDlg::update);

  QHBoxLayout* row = createButtonRow();
  addWeight(row, *m_item);
  addLinks(row);
  connect(m_resetLink, &gui_util::Link::clicked, this, &OptionChoiceDlg::resetBtnClicked);
  connect(m_nextLink, &gui_util::Link::clicked, this, &OptionChoiceDlg::selectNextUnansweredQuestion);
}

// Derives the state from the buttons alone and leaves the element untouched. The name hides
// QWidget::update, so a call on a panel does not repaint it.
void OptionChoiceDlg::update() {
  AnswerState state = AnswerState::Unanswered;
  for (QAbstractButton* button : m_buttons) {
    if (button->isChecked()) {
      state = AnswerState::Answered;
      break;
    }
  }
  setState(state);
}

void OptionChoiceDlg::uncheckAll() {
  // An exclusive group keeps one button checked; it lets go only while not exclusive.
  if (m_group) m_group->setExclusive(false);
  for (QAbstractButton* button : m_buttons) button->setChecked(false);
  if (m_group) m_group->setExclusive(true);
}

void OptionChoiceDlg::resetBtnClicked() {
  uncheckAll();
  // Set by hand, as unchecking in code emits no clicked signal.
  setState(AnswerState::Unanswered);
  removeAll(names::kAnswerValue);
  clearComment();
}

void OptionChoiceDlg::storeAnswer() {
  // Clearing first makes repeated storing harmless. With a and c checked out of a, b, c, the
  // element ends with the values a and c, followed by the comment if there is one.
  removeAll(names::kAnswerValue);
  for (QAbstractButton* button : m_buttons)
    if (button->isChecked()) writeValue(names::kAnswerValue, keyOf(button));
  storeComment();
}

void OptionChoiceDlg::selectNextUnansweredQuestion() { m_item->selectNextUnanswered(); }

void OptionChoiceDlg::languageChange() {
  // Each text in the context of the panel's class: a column per class.
  static const char* const kTexts[][2] = {
      {QT_TRANSLATE_NOOP("SingleChoiceDlg", "Answer"),
       QT_TRANSLATE_NOOP("MultiChoiceDlg", "Answer")},
      {QT_TRANSLATE_NOOP("SingleChoiceDlg", "next unanswered question"),
       QT_TRANSLATE_NOOP("MultiChoiceDlg", "next unanswered question")},
      {QT_TRANSLATE_NOOP("SingleChoiceDlg", "reset"),
       QT_TRANSLATE_NOOP("MultiChoiceDlg", "reset")}};
  // The macros above only mark the texts for translation; the lookup happens in qaTr, whose
  // context must equal the marked one.
  const char* context = bareClassName(metaObject()->className());
  const int column = std::strcmp(context, "SingleChoiceDlg") == 0 ? 0 : 1;
  m_answerBox->setTitle(qaTr(context, kTexts[0][column]));
  if (m_nextLink) m_nextLink->setText(qaTr(context, kTexts[1][column]));
  if (m_resetLink) m_resetLink->setText(qaTr(context, kTexts[2][column]));
}

SingleChoiceDlg::SingleChoiceDlg(QAItem* item, QWidget* parent, const char* name)
    : OptionChoiceDlg(item, parent, name, true) {
  // In this constructor body the object already counts as a SingleChoiceDlg, so finish finds the
  // right texts.
  finish();
}

MultiChoiceDlg::MultiChoiceDlg(QAItem* item, QWidget* parent, const char* name)
    : OptionChoiceDlg(item, parent, name, false) {
  finish();
}

}  // namespace qacatalog
