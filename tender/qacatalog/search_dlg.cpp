/*
 * Searches a question tree for typed text and moves the tree's current item from hit to hit. The
 * constructor flattens the tree once into a list; a search filters that list, or one gathered from
 * the current item down, into m_matches, and m_current is the index into it that searching and
 * continuing share. Search shows the first or last match, Continue steps through the same matches
 * and asks before it wraps. Editing the text empties them, so a new search has to come before
 * Continue. The lists hold plain pointers to tree items, which must therefore outlive them.
 */
#include "tender/qacatalog/search_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/question_view.h"
#include "tender/qacatalog/translate.h"

namespace qacatalog {

namespace {

constexpr int kMargin = 10;
constexpr int kSpacing = 10;

}  // namespace

bool searchTextMatches(const QString& text, const QString& searchText, unsigned options) {
  // Whole words is tested first, so kCaseSensitive has no effect with it. "Rechts" is not found in
  // "Rechtsform", as there is no word boundary between "s" and "f".
  if (options & kWholeWords) {
    // Taken literally: a typed "(" or a nested quantifier must neither fail nor run for ever.
    const QRegularExpression word(QStringLiteral("\\b(") + QRegularExpression::escape(searchText) + QStringLiteral(")\\b"));
    return word.isValid() && word.match(text).hasMatch();
  }
  return text.contains(searchText, (options & kCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

SearchDlg::SearchDlg(QuestionView* view, QWidget* parent, const char* name) : QDialog(parent), m_view(view) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("SearchDlg"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(kSpacing);

  auto* textRow = new QHBoxLayout;
  m_label = new QLabel(this);
  m_text = new QLineEdit(this);
  m_text->setObjectName(QStringLiteral("searchText"));
  textRow->addWidget(m_label);
  textRow->addWidget(m_text);
  layout->addLayout(textRow);

  m_direction = new QGroupBox(this);
  auto* directionLayout = new QVBoxLayout(m_direction);
  m_forward = new QRadioButton(m_direction);
  m_forward->setObjectName(QStringLiteral("forward"));
  m_backward = new QRadioButton(m_direction);
  m_backward->setObjectName(QStringLiteral("backward"));
  directionLayout->addWidget(m_forward);
  directionLayout->addWidget(m_backward);
  // Radio buttons with the same parent exclude each other, so with one checked from the start
  // readOptions() needs to look only at the backward one.
  m_forward->setChecked(true);
  layout->addWidget(m_direction);

  m_optionsBox = new QGroupBox(this);
  auto* optionsLayout = new QVBoxLayout(m_optionsBox);
  m_selectedArea = new QCheckBox(m_optionsBox);
  m_selectedArea->setObjectName(QStringLiteral("selectedArea"));
  m_caseSensitive = new QCheckBox(m_optionsBox);
  m_caseSensitive->setObjectName(QStringLiteral("caseSensitive"));
  m_wholeWords = new QCheckBox(m_optionsBox);
  m_wholeWords->setObjectName(QStringLiteral("wholeWords"));
  optionsLayout->addWidget(m_selectedArea);
  optionsLayout->addWidget(m_caseSensitive);
  optionsLayout->addWidget(m_wholeWords);
  layout->addWidget(m_optionsBox);

  auto* buttons = new QHBoxLayout;
  m_search = new QPushButton(this);
  m_search->setObjectName(QStringLiteral("searchButton"));
  m_continue = new QPushButton(this);
  m_continue->setObjectName(QStringLiteral("continueButton"));
  m_cancel = new QPushButton(this);
  m_cancel->setObjectName(QStringLiteral("cancelButton"));
  buttons->addWidget(m_search);
  buttons->addWidget(m_continue);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);

  // The keypad's Enter searches, also while the Search button is disabled.
  auto* enter = new QAction(this);
  enter->setObjectName(QStringLiteral("enterAction"));
  enter->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Enter));
  addAction(enter);
  connect(enter, &QAction::triggered, this, &SearchDlg::searchBtnClicked);

  // Sets the captions, so it must come after all the widgets it writes to have been created.
  languageChange();
  connect(m_search, &QPushButton::clicked, this, &SearchDlg::searchBtnClicked);
  connect(m_continue, &QPushButton::clicked, this, &SearchDlg::searchResumeBtnClicked);
  connect(m_cancel, &QPushButton::clicked, this, &SearchDlg::cancelBtnClicked);
  connect(m_text, &QLineEdit::textChanged, this, &SearchDlg::searchTextChanged);
  // Gathered once, from the first top-level item only: items added to the tree later are not
  // searched in the whole catalogue. An empty tree gives a null item, which collect() ignores.
  collect(m_view ? m_view->topLevelItem(0) : nullptr, m_all);
}

// Appends an item before its children, so the list, and with it the order of the matches, follows
// the tree from top to bottom. The cast is unchecked: every item below the start must be a QAItem.
void SearchDlg::collect(QTreeWidgetItem* start, QList<QAItem*>& into) {
  if (!start) return;
  into.append(static_cast<QAItem*>(start));
  for (int i = 0; i < start->childCount(); ++i) collect(start->child(i), into);
}

// Sets exactly one flag of each pair, area and direction. With no box ticked and forward chosen
// the result is 0x01 | 0x04 = 0x05; selected area and backward give 0x20 | 0x08 = 0x28.
void SearchDlg::readOptions() {
  m_options = 0;
  m_options |= m_selectedArea->isChecked() ? kSelectedArea : kWholeCatalogue;
  if (m_caseSensitive->isChecked()) m_options |= kCaseSensitive;
  m_options |= m_backward->isChecked() ? kBackward : kForward;
  if (m_wholeWords->isChecked()) m_options |= kWholeWords;
}

// Folders are in the lists too but never match. Label and question text are tested separately, so
// a phrase that runs from one into the other is not found, and the answer options are not looked
// at.
bool SearchDlg::matches(const QAItem* item, const QString& text) const {
  if (!item->isQuestion()) return false;
  const QString label = item->toDisplay(nodeText(nodeFirstChild(item->element(), names::kQuestionLabel)));
  const QString question = item->toDisplay(nodeText(nodeFirstChild(item->element(), names::kQuestionText)));
  return searchTextMatches(label, text, m_options) || searchTextMatches(question, text, m_options);
}

void SearchDlg::notFound() {
  QMessageBox box(QMessageBox::Warning, qaTr("SearchDlg", "Text search"),
                  qaTr("SearchDlg", "No matching text found"), QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("notFound"));
  box.addButton(qaTr("SearchDlg", "OK"), QMessageBox::AcceptRole)
      ->setObjectName(QStringLiteral("IDOK"));
  box.exec();
}

// Takes the untranslated text, which the caller marks with QT_TRANSLATE_NOOP, and translates it
// here in the language of the moment. Anything but a click on Yes, such as closing the box, counts
// as No.
bool SearchDlg::askToWrap(const char* text) {
  QMessageBox box(QMessageBox::Warning, qaTr("SearchDlg", "Text search"), qaTr("SearchDlg", text),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("wrapQuestion"));
  QPushButton* yes = box.addButton(qaTr("SearchDlg", "Yes"), QMessageBox::YesRole);
  yes->setObjectName(QStringLiteral("IDYES"));
  box.addButton(qaTr("SearchDlg", "No"), QMessageBox::NoRole)
      ->setObjectName(QStringLiteral("IDNO"));
  box.setDefaultButton(yes);
  box.exec();
  return box.clickedButton() == yes;
}

// Needs a non-empty match list and m_current within it; callers check both first.
void SearchDlg::showCurrent() {
  QAItem* item = m_matches.at(m_current);
  m_view->scrollToItem(item);
  m_view->setCurrentItem(item);
}

void SearchDlg::searchBtnClicked() {
  m_search->setFocus();
  const QString text = m_text->text();
  if (text.isEmpty()) return;
  readOptions();
  // The area is gathered anew for each search, so it follows the item selected at that time; with
  // no current item it stays empty and nothing is found.
  if (m_options & kSelectedArea) {
    m_area.clear();
    collect(m_view->currentItem(), m_area);
  }
  m_matches.clear();
  for (QAItem* item : (m_options & kSelectedArea) ? m_area : m_all)
    if (matches(item, text)) m_matches.append(item);
  if (m_matches.isEmpty()) {
    notFound();
    m_continue->setEnabled(false);
    m_current = 0;
    return;
  }
  // Backward begins at the last match: with 2 matches m_current is 1, forward it is 0.
  m_current = (m_options & kBackward) ? static_cast<int>(m_matches.size()) - 1 : 0;
  showCurrent();
  m_search->setEnabled(false);
  m_continue->setEnabled(true);
}

void SearchDlg::searchResumeBtnClicked() {
  // Only the direction matters here. The matches stay as the last search built them, so a changed
  // area, case or whole-word option takes effect with the next search.
  readOptions();
  if (m_matches.isEmpty()) return;
  // The single match is already shown, so there is no further one to go to.
  if (m_matches.size() == 1) {
    notFound();
    return;
  }
  const int count = static_cast<int>(m_matches.size());
  const bool forward = (m_options & kForward) != 0;
  m_current += forward ? 1 : -1;
  // With 2 matches, forward from index 1 gives 2 and backward from 0 gives -1; both ask. Yes goes
  // on at 0 or 1 respectively.
  if (m_current >= count || m_current < 0) {
    if (!askToWrap(forward ? QT_TRANSLATE_NOOP("SearchDlg",
                                               "End of document or search area reached!\nContinue "
                                               "search from the beginning?")
                           : QT_TRANSLATE_NOOP("SearchDlg",
                                               "Beginning of document or search area "
                                               "reached!\nContinue search from the end?"))) {
      // Puts the index back on the match still shown, since the step above has left the range, and
      // enables Search so that the same text can be searched again without retyping.
      m_current = forward ? count - 1 : 0;
      m_search->setEnabled(true);
      m_continue->setEnabled(false);
      m_search->setFocus();
      return;
    }
    m_continue->setFocus();
    m_current = forward ? 0 : count - 1;
  }
  showCurrent();
}

// Hiding keeps the text, the options and the matches for the next time the dialog is shown.
void SearchDlg::cancelBtnClicked() { hide(); }

void SearchDlg::searchTextChanged(const QString&) {
  m_search->setEnabled(true);
  m_continue->setEnabled(false);
  // These matches belong to the previous text; without clearing them a later step could show an
  // item that lacks the new one.
  m_matches.clear();
  m_current = 0;
}

// Can run again at any time, as it only replaces captions; the message boxes translate their own
// texts when they open.
void SearchDlg::languageChange() {
  m_label->setText(qaTr("SearchDlg", "Search:"));
  m_direction->setTitle(qaTr("SearchDlg", "Direction"));
  m_forward->setText(qaTr("SearchDlg", "Search forward"));
  m_backward->setText(qaTr("SearchDlg", "Search backward"));
  m_optionsBox->setTitle(qaTr("SearchDlg", "Options"));
  m_selectedArea->setText(qaTr("SearchDlg", "Search only selected area"));
  m_caseSensitive->setText(qaTr("SearchDlg", "Case sensitive"));
  m_wholeWords->setText(qaTr("SearchDlg", "Whole words"));
  m_search->setText(qaTr("SearchDlg", "&Search"));
  m_continue->setText(qaTr("SearchDlg", "&Continue"));
  m_cancel->setText(qaTr("SearchDlg", "&Cancel"));
  setWindowTitle(qaTr("SearchDlg", "Text search"));
}

}  // namespace qacatalog
