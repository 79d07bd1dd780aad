/*
 * Builds the panel for a free-text answer and carries the text between the question's element and
 * a plain-text editor. The constructor creates the editor, loads the stored answer and only then
 * listens for changes. From there each edit updates the answer state alone; the element changes
 * when storeAnswer() runs. Resetting asks first and then empties the editor, so it too needs a
 * store to reach the element.
 */
#include "tender/qacatalog/text_choice_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/translate.h"
#include "tender/qacatalog/weight_row.h"
#include "tender/signer/gui_util/link.h"

namespace qacatalog {

namespace {

constexpr int kEditWidth = 400;
constexpr int kEditHeight = 100;

}  // namespace

TextChoiceDlg::TextChoiceDlg(QAItem* item, QWidget* parent, const char* name) : ChoiceBaseDlg(item, parent, name) {
  m_answerBox = new QGroupBox(m_outer);
  m_answerBox->setObjectName(QStringLiteral("answerBox"));
  m_outer->layout()->addWidget(m_answerBox);
  auto* layout = new QVBoxLayout(m_answerBox);
  m_edit = new QPlainTextEdit(m_answerBox);
  m_edit->setObjectName(QStringLiteral("answerEdit"));
  m_edit->setMinimumSize(kEditWidth, kEditHeight);
  layout->addWidget(m_edit);
  // Needs the editor and the answer box, so it comes after both are created. The change signal is
  // connected later, so filling in the stored text does not count as an edit.
  loadQuestion();
  m_layout->addWidget(m_outer);
  connect(m_edit, &QPlainTextEdit::textChanged, this, &TextChoiceDlg::update);
}

void TextChoiceDlg::loadQuestion() {
  if (hasChild(names::kQuestionText)) m_questionText->setText(display(childText(names::kQuestionText)));
  if (hasChild(names::kAnswerValue)) m_edit->setPlainText(display(childText(names::kAnswerValue)));
  QHBoxLayout* row = createButtonRow();
  addWeight(row, *m_item);
  addLinks(row);
  m_resetLink->setText(qaTr("TextChoiceDlg", "reset"));
  connect(m_nextLink, &gui_util::Link::clicked, this, &TextChoiceDlg::selectNextUnansweredQuestion);
  // Sets texts on both links, so it has to follow addLinks().
  languageChange();
  connect(m_resetLink, &gui_util::Link::clicked, this, &TextChoiceDlg::resetLinkClicked);
}

void TextChoiceDlg::update() {
  // Only a completely empty editor is unanswered; a single space already counts as an answer.
  setState(m_edit->toPlainText().isEmpty() ? AnswerState::Unanswered : AnswerState::Answered);
}

void TextChoiceDlg::resetLinkClicked() {
  QMessageBox box(QMessageBox::Warning, qaTr("TextChoiceDlg", "delete text?"),
                  qaTr("TextChoiceDlg", "Are you sure you want to delete the text?"),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("deleteTextQuestion"));
  QPushButton* yes = box.addButton(qaTr("TextChoiceDlg", "Yes"), QMessageBox::AcceptRole);
  // The dialog script in the tests presses buttons by these object names, which do not change with
  // the language.
  yes->setObjectName(QStringLiteral("IDYES"));
  box.addButton(qaTr("TextChoiceDlg", "No"), QMessageBox::ActionRole)
      ->setObjectName(QStringLiteral("IDNO"));
  box.setDefaultButton(yes);
  box.exec();
  // Compares the button itself, because exec() returns no standard button code for custom buttons.
  if (box.clickedButton() != yes) return;
  m_edit->clear();
  update();
}

void TextChoiceDlg::selectNextUnansweredQuestion() { m_item->selectNextUnanswered(); }

void TextChoiceDlg::storeAnswer() {
  const std::string text = stored(m_edit->toPlainText());
  // The old value goes first, so a store replaces the answer, and an empty text leaves none.
  removeFirst(names::kAnswerValue);
  if (!text.empty()) writeValue(names::kAnswerValue, text);
}

void TextChoiceDlg::languageChange() {
  m_answerBox->setTitle(qaTr("TextChoiceDlg", "Answer"));
  m_nextLink->setText(qaTr("TextChoiceDlg", "next unanswered question"));
  m_resetLink->setText(qaTr("TextChoiceDlg", "reset"));
}

}  // namespace qacatalog
