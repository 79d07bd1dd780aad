#include "tender/qacatalog/boolean_choice_dlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/panel_colours.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/translate.h"
#include "tender/qacatalog/weight_row.h"
#include "tender/signer/gui_util/link.h"

namespace qacatalog {

namespace {

// "Ok" keeps the answer; only "Cancel" takes it back. No button answers Escape.
bool alertCancelled(QWidget* parent) {
  QMessageBox box(
      QMessageBox::Warning, qaTr("BooleanChoiceDlg", "Alert"),
      qaTr("BooleanChoiceDlg", "If you don't meet a critical criteria, your bid may be excluded."),
      QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("knockOutAlert"));
  QPushButton* ok = box.addButton(qaTr("BooleanChoiceDlg", "Ok"), QMessageBox::AcceptRole);
  ok->setObjectName(QStringLiteral("IDOK"));
  QPushButton* cancel = box.addButton(qaTr("BooleanChoiceDlg", "Cancel"), QMessageBox::ActionRole);
  cancel->setObjectName(QStringLiteral("IDCANCEL"));
  box.setDefaultButton(ok);
  box.exec();
  return box.clickedButton() == cancel;
}

}  // namespace

BooleanChoiceDlg::BooleanChoiceDlg(QAItem* item, QWidget* parent, const char* name) : ChoiceBaseDlg(item, parent, name) {
  m_answerBox = new QGroupBox(m_outer);
  m_answerBox->setObjectName(QStringLiteral("answerBox"));
  m_outer->layout()->addWidget(m_answerBox);
  auto* row = new QHBoxLayout(m_answerBox);
  m_group = new QButtonGroup(m_answerBox);
  m_yes = new QRadioButton(m_answerBox);
  m_yes->setObjectName(QStringLiteral("yesButton"));
  m_no = new QRadioButton(m_answerBox);
  m_no->setObjectName(QStringLiteral("noButton"));
  row->addWidget(m_yes);
  row->addWidget(m_no);
  row->addStretch();
  m_group->addButton(m_yes);
  m_group->addButton(m_no);

  loadQuestion();

  m_keyYes = new QAction(this);
  m_keyYes->setObjectName(QStringLiteral("keyYesAction"));
  m_keyYes->setShortcut(QKeySequence(Qt::Key_J));
  addAction(m_keyYes);
  m_keyNo = new QAction(this);
  m_keyNo->setObjectName(QStringLiteral("keyNoAction"));
  m_keyNo->setShortcut(QKeySequence(Qt::Key_N));
  addAction(m_keyNo);

  m_layout->addWidget(m_outer);
  connect(m_yes, &QAbstractButton::clicked, this, &BooleanChoiceDlg::update);
  connect(m_no, &QAbstractButton::clicked, this, &BooleanChoiceDlg::update);
  connect(m_keyYes, &QAction::triggered, this, &BooleanChoiceDlg::keyYesSequenceActivated);
  connect(m_keyNo, &QAction::triggered, this, &BooleanChoiceDlg::keyNoSequenceActivated);
  languageChange();
}

void BooleanChoiceDlg::loadQuestion() {
  loadComment();
  QHBoxLayout* row = createButtonRow();
  if (childText(names::kKnockOut) == names::kTrue) {
    auto* mark = new QLabel(qaTr("BooleanChoiceDlg", "Knock-out criterion!"), row->parentWidget());
    mark->setObjectName(QStringLiteral("knockOutMark"));
    QPalette palette = mark->palette();
    palette.setColor(QPalette::WindowText, kAttentionColour);
    mark->setPalette(palette);
    QFont font = mark->font();
    font.setWeight(QFont::Bold);
    mark->setFont(font);
    row->addWidget(mark);
    m_knockOut = true;
  }
  addWeight(row, *m_item);
  if (hasChild(names::kQuestionText)) m_questionText->setText(display(childText(names::kQuestionText)));
  if (hasChild(names::kAnswerValue)) {
    const std::string answer = childText(names::kAnswerValue);
    if (answer == names::kTrue) {
      m_yes->setChecked(true);
      m_state = AnswerState::AnsweredYes;
    } else if (answer == names::kFalse) {
      m_no->setChecked(true);
      m_state = AnswerState::AnsweredNo;
    }
    setState(m_state);
  }
  addLinks(row);
  connect(m_nextLink, &gui_util::Link::clicked, this, &BooleanChoiceDlg::selectNextUnansweredQuestion);
  connect(m_resetLink, &gui_util::Link::clicked, this, &BooleanChoiceDlg::resetBtnClicked);
}

void BooleanChoiceDlg::uncheckBoth() {
  m_group->setExclusive(false);
  m_yes->setChecked(false);
  m_no->setChecked(false);
  m_group->setExclusive(true);
}

void BooleanChoiceDlg::update() {
  if (m_yes->isChecked()) m_state = AnswerState::AnsweredYes;
  if (m_no->isChecked()) {
    m_state = AnswerState::AnsweredNo;
    const auto* question = dynamic_cast<const QuestionItem*>(m_item);
    if (question && question->isKnockOut() && alertCancelled(this)) {
      uncheckBoth();
      m_state = AnswerState::Unanswered;
    }
  }
  storeAnswer();
  setState(m_state);
}

void BooleanChoiceDlg::resetBtnClicked() {
  uncheckBoth();
  m_state = AnswerState::Unanswered;
  removeFirst(names::kAnswerValue);
  clearComment();
  update();
}

void BooleanChoiceDlg::keyYesSequenceActivated() {
  m_yes->setChecked(true);
  update();
}

void BooleanChoiceDlg::keyNoSequenceActivated() {
  m_no->setChecked(true);
  update();
}

void BooleanChoiceDlg::selectNextUnansweredQuestion() { m_item->selectNextUnanswered(); }

void BooleanChoiceDlg::storeAnswer() {
  storeComment();
  removeFirst(names::kAnswerValue);
  if (m_yes->isChecked()) writeValue(names::kAnswerValue, names::kTrue);
  else if (m_no->isChecked()) writeValue(names::kAnswerValue, names::kFalse);
}

void BooleanChoiceDlg::languageChange() {
  m_answerBox->setTitle(qaTr("BooleanChoiceDlg", "Answer"));
  if (auto* mark = findChild<QLabel*>(QStringLiteral("knockOutMark")))
    mark->setText(qaTr("BooleanChoiceDlg", "Knock-out criterion!"));
  m_yes->setText(m_knockOut ? qaTr("BooleanChoiceDlg", "satisfied")
                            : qaTr("BooleanChoiceDlg", "&Yes"));
  m_no->setText(m_knockOut ? qaTr("BooleanChoiceDlg", "not satisfied")
                           : qaTr("BooleanChoiceDlg", "&No"));
  m_nextLink->setText(qaTr("BooleanChoiceDlg", "next unanswered question"));
  m_resetLink->setText(qaTr("BooleanChoiceDlg", "reset"));
}

}  // namespace qacatalog
