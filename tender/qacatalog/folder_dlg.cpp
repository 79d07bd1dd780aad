/*
 * Lays out a folder's counts as a grid of captions and numbers and, for the root, stacks titled
 * text boxes read from the tender node above that same panel. The numbers are written once in the
 * constructor, while heading, captions and link text are left blank there and filled by
 * languageChange. That method therefore has to run after the widgets exist, and it can run again
 * without touching the numbers. RootFolderDlg embeds a FolderDlg and gives it the root's
 * statistics. A click on the link passes through selectNextUnansweredQuestion to the item.
 */
#include "tender/qacatalog/folder_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/panel_colours.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/translate.h"
#include "tender/signer/gui_util/link.h"

namespace qacatalog {

namespace {

constexpr int kMinimumTextHeight = 30;

// An empty widget with a minimum size serves as a gap in the layouts. The parent owns it, so
// callers need not keep the pointer.
QWidget* spacer(QWidget* parent, int width, int height) {
  auto* w = new QWidget(parent);
  w->setMinimumSize(width, height);
  return w;
}

// Changes the weight in a copy of the current font, so family and size stay as they were. From
// then on the weight counts as set on the widget itself and is no longer taken from its parent.
void setBold(QWidget* widget, bool bold) {
  QFont font = widget->font();
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  widget->setFont(font);
}

}  // namespace

ReadOnlyTextView::ReadOnlyTextView(QWidget* parent, const char* name) : QTextEdit(parent) {
  if (name) setObjectName(QString::fromLatin1(name));
  QPalette palette = this->palette();
  // A text edit paints its background with the Base brush, so Base gets the parent's Window brush
  // to blend in; without a parent the view's own Window brush is used.
  palette.setBrush(QPalette::Base, parent ? parent->palette().brush(QPalette::Window) : palette.brush(QPalette::Window));
  setPalette(palette);
  setFrameStyle(QFrame::NoFrame | QFrame::Plain);
  setReadOnly(true);
  setMinimumHeight(kMinimumTextHeight);
}

TextPanel::TextPanel(int minimumHeight, int maximumHeight, QWidget* parent, const char* name) : QWidget(parent) {
  if (name) setObjectName(QString::fromLatin1(name));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_box = new QGroupBox(this);
  auto* inner = new QVBoxLayout(m_box);
  m_view = new ReadOnlyTextView(m_box, nullptr);
  // The view's constructor has already set a minimum of 30, so it must be replaced here: a panel
  // built with 16 and 16 would otherwise have a minimum above its maximum.
  m_view->setMinimumHeight(minimumHeight);
  m_view->setMaximumHeight(maximumHeight);
  inner->addWidget(m_view);
  layout->addWidget(m_box);
}

void TextPanel::setText(const QString& text) {
  // The view needs a weight of its own because setTitle makes the surrounding box bold, and Qt
  // hands a parent's font down to children that have not set theirs.
  setBold(m_view, false);
  m_view->setPlainText(text);
}

void TextPanel::setTitle(const QString& title) {
  m_box->setTitle(title);
  setBold(m_box, true);
}

QString TextPanel::text() const { return m_view->toPlainText(); }
QString TextPanel::title() const { return m_box->title(); }

// The statistics are a copy, so the panel keeps the counts of the moment it was built. Without an
// item the title stays empty and selectNextUnansweredQuestion does nothing.
FolderDlg::FolderDlg(FolderStatistics s, QAItem* item, QWidget* parent, const char* name, bool isRoot)
    : QWidget(parent), m_item(item), m_isRoot(isRoot), m_title(item ? item->toDisplay(s.title) : QString()) {
  if (name) setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* outer = new QGroupBox(this);
  auto* outerLayout = new QVBoxLayout(outer);
  layout->addWidget(outer);
  auto* scroll = new QScrollArea(outer);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  outerLayout->addWidget(scroll);
  auto* inner = new QGroupBox;
  inner->setFlat(true);
  inner->setStyleSheet(QStringLiteral("QGroupBox { border: 0; }"));
  scroll->setWidget(inner);
  auto* innerLayout = new QVBoxLayout(inner);

  m_heading = new QLabel(inner);
  m_heading->setObjectName(QStringLiteral("heading"));
  setBold(m_heading, true);
  innerLayout->addWidget(m_heading);
  innerLayout->addWidget(spacer(inner, 8, 8));
  auto* gridBox = new QWidget(inner);
  auto* grid = new QGridLayout(gridBox);
  grid->setContentsMargins(0, 0, 0, 0);
  innerLayout->addWidget(gridBox);
  innerLayout->addWidget(spacer(inner, 10, 10));

  // Each entry holds a grid row, its number and whether the number is drawn in the attention
  // colour. With 5 answered and 3 unanswered, row 1 shows 8, row 2 shows 5 and row 3 shows a
  // coloured 3. The entries must stay in the order of the captions in languageChange, since both
  // are matched by position.
  struct Row {
    int row;
    int value;
    bool attention;
  } rows[] = {
      {1, s.unanswered + s.answered, false}, {2, s.answered, false},     {3, s.unanswered, s.unanswered > 0},
      {7, s.koAnswered + s.koUnanswered, false}, {8, s.koMet, false},   {9, s.koNotMet, s.koNotMet > 0},
      {10, s.koUnanswered, s.koUnanswered > 0},
  };
  for (int i = 0; i < 7; ++i) {
    m_captions[i] = new QLabel(gridBox);
    grid->addWidget(m_captions[i], rows[i].row, 0);
    auto* number = new QLabel(QString::number(rows[i].value), gridBox);
    // The name carries the grid row, not the loop index: the fourth entry becomes "count7".
    number->setObjectName(QStringLiteral("count%1").arg(rows[i].row));
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setBold(number, true);
    if (rows[i].attention) {
      QPalette palette = number->palette();
      palette.setColor(QPalette::WindowText, kAttentionColour);
      number->setPalette(palette);
    }
    grid->addWidget(number, rows[i].row, 1);
    if (rows[i].row <= 3) grid->addWidget(spacer(gridBox, 50, 5), rows[i].row, 3);
  }
  // Rows 4 to 6 hold no counts; a gap, a blank bold line and a second gap set the questions apart
  // from the critical criteria.
  grid->addWidget(spacer(gridBox, 50, 15), 4, 0);
  auto* empty = new QLabel(gridBox);
  setBold(empty, true);
  grid->addWidget(empty, 5, 0);
  grid->addWidget(spacer(gridBox, 50, 10), 6, 0);

  // Only here is m_link set; with nothing unanswered it stays null, which languageChange has to
  // test.
  if (s.unanswered > 0) {
    m_link = new gui_util::Link(QString(), inner);
    m_link->setObjectName(QStringLiteral("firstUnansweredLink"));
    innerLayout->addWidget(m_link);
    connect(m_link, &gui_util::Link::clicked, this, &FolderDlg::selectNextUnansweredQuestion);
  }
  innerLayout->addStretch();
  // The texts must be in place before the scroll area takes its minimum height from the inner box,
  // whose size hint depends on them.
  languageChange();
  // The counts stay in sight: the scroll view scrolls only what a small window cannot hold.
  scroll->setMinimumHeight(inner->sizeHint().height());
}

void FolderDlg::selectNextUnansweredQuestion() {
  if (m_item) m_item->selectNextUnanswered();
}

void FolderDlg::languageChange() {
  m_heading->setText(qaTr("FolderDlg", "Chapter ") +
                     (m_isRoot ? qaTr("FolderDlg", "Zuzuz Adedozu") : m_title));
  // QT_TRANSLATE_NOOP only marks the strings for extraction; the lookup happens in the loop below,
  // so each call uses the language then in force. The chapter title in the heading comes from the
  // catalogue and is not translated.
  const char* captions[] = {QT_TRANSLATE_NOOP("FolderDlg", "Total of questions:"),
                            QT_TRANSLATE_NOOP("FolderDlg", "Questions answered:"),
                            QT_TRANSLATE_NOOP("FolderDlg", "Questions unanswered:"),
                            QT_TRANSLATE_NOOP("FolderDlg", "Total of critical criteria:"),
                            QT_TRANSLATE_NOOP("FolderDlg", "Critical criteria met:"),
                            QT_TRANSLATE_NOOP("FolderDlg", "Critical criteria not met: "),
                            QT_TRANSLATE_NOOP("FolderDlg", "Critical criteria unanswered:")};
  for (int i = 0; i < 7; ++i) m_captions[i]->setText(qaTr("FolderDlg", captions[i]));
  if (m_link) m_link->setText(qaTr("FolderDlg", "Frist unanswered Question"));
}

RootFolderDlg::RootFolderDlg(RootFolderItem* item, QWidget* parent, const char* name)
    : QWidget(parent), m_item(item), m_element(item ? item->element() : NodePtr()) {
  if (name) setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_box = new QGroupBox(this);
  auto* boxLayout = new QVBoxLayout(m_box);

  // An empty catalogue (no root: -1 differs from 0) builds the panels with empty texts.
  const long index = nodeChildIndex(m_element, names::kTender);
  // An index equal to the child count skips the header block. The entries of m_panels then stay
  // null, and code that uses them has to expect that.
  if (index != static_cast<long>(nodeChildCount(m_element))) {
    const NodePtr tender = nodeChild(m_element, static_cast<std::size_t>(index));
    auto text = [&](const char* name) { return item->toDisplay(nodeText(nodeFirstChild(tender, name))); };
    // Heights are in pixels. The two measure names share one panel on separate lines, which is why
    // it has the largest maximum, 64.
    struct Header {
      int minimum, maximum;
      QString text;
    } headers[] = {
        {32, 64, text(names::kMeasureName1) + QLatin1Char('\n') + text(names::kMeasureName2)},
        {32, 48, text(names::kServiceName)},
        {16, 16, text(names::kPlace)},
        {16, 16, text(names::kTenderNumber)},
        {16, 16, text(names::kProcedure)},
    };
    for (int i = 0; i < 5; ++i) {
      m_panels[i] = new TextPanel(headers[i].minimum, headers[i].maximum, m_box, nullptr);
      m_panels[i]->setObjectName(QStringLiteral("header%1").arg(i));
      m_panels[i]->setTitle(QString());
      m_panels[i]->setText(headers[i].text);
      boxLayout->addWidget(m_panels[i]);
    }
  }
  // Without an item the default statistics apply: all counts are zero, so no number is coloured
  // and no link is built.
  m_folder = new FolderDlg(item ? item->statistics() : FolderStatistics(), item, m_box, "", true);
  boxLayout->addWidget(m_folder);
  layout->addWidget(m_box);
  languageChange();
}

void RootFolderDlg::languageChange() {
  const char* titles[] = {QT_TRANSLATE_NOOP("RootFolderDlg", "Name of Measure:"),
                          QT_TRANSLATE_NOOP("RootFolderDlg", "Name of service:"),
                          QT_TRANSLATE_NOOP("RootFolderDlg", "Place of execution:"),
                          QT_TRANSLATE_NOOP("RootFolderDlg", "Biddingnumber:"),
                          QT_TRANSLATE_NOOP("RootFolderDlg", "Award procedure:")};
  // Titles match the panels by position, 0 for the measure up to 4 for the award procedure, so a
  // change to the headers array in the constructor must be repeated here.
  for (int i = 0; i < 5; ++i)
    if (m_panels[i]) m_panels[i]->setTitle(qaTr("RootFolderDlg", titles[i]));
}

}  // namespace qacatalog
