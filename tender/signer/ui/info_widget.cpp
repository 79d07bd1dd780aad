// The information panel and its rows.
#include "tender/signer/ui/info_widget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QScrollBar>

#include <algorithm>

#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/main_window.h"

namespace {

constexpr int kMargin = 10;
constexpr int kLinePixels = 14;
constexpr int kMinLines = 2;
constexpr int kMaxLines = 15;
constexpr int kEditorMinHeight = 200;
const QColor kStripColour(235, 235, 235);

// Sets two palette roles because a text edit paints its area with Base while a label uses Window.
// A plain label paints no background of its own, hence the auto-fill.
void setBackground(QWidget* widget, const QColor& colour) {
  QPalette colours = widget->palette();
  colours.setColor(QPalette::Base, colour);
  colours.setColor(QPalette::Window, colour);
  widget->setPalette(colours);
  widget->setAutoFillBackground(true);
}

}  // namespace

// MyLabel.

MyLabel::MyLabel(bool vertical, QWidget* parent) : QWidget(parent) {
  setObjectName("MyLabel");
  QBoxLayout* layout =
      vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_label = new QLabel(this);
  m_value = new QTextEdit(this);
  layout->addWidget(m_label);
  layout->addWidget(m_value);
  m_value->setReadOnly(true);
  m_value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Between words, inside one only where it does not fit: an amount and its currency, joined by
  // a non-breaking space, stay on one line; a long path still wraps.
  m_value->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  m_value->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

MyLabel::MyLabel(QWidget* parent, const Line& line) : MyLabel(true, parent) {
  setLine(line);
  // The value takes the parent's window colour, so the read-only text does not look like an input
  // field.
  if (parent) setBackground(m_value, parent->palette().color(QPalette::Window));
}

// Counts line feeds only; lines made by word wrapping add no height. A value with three line feeds
// has 4 lines and gets 14 * 4 + 10 = 66 pixels. An empty value counts as 1 line, is raised to 2
// and gets 38; from 15 lines on the height stays at 220.
int MyLabel::valueHeightFor(const QString& value) {
  const int lines = std::clamp(static_cast<int>(value.count('\n')) + 1, kMinLines, kMaxLines);
  return kLinePixels * lines + kMargin;
}

void MyLabel::setLine(const Line& line) {
  m_value->setReadOnly(true);
  m_value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_value->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  m_value->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_label->setText(line.label);
  m_value->setPlainText(line.value);
  m_value->setMinimumSize(line.valueWidth, line.valueHeight);
  // For a fixed line the minimum and maximum are equal, which pins the height. Otherwise only the
  // minimum applies and the layout may stretch the row.
  if (line.fixed) m_value->setMaximumHeight(line.valueHeight);
  m_label->setMinimumSize(line.labelWidth, line.labelHeight);
  if (line.fixed) m_label->setMaximumHeight(line.labelHeight);
  show();
  m_value->show();
  m_label->show();
}

// InfoWidget.

InfoWidget::InfoWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("InfoWidget");
  m_rowBox = new gui_util::WidgetGroupBox(this);
  m_rowBox->setObjectName("rowBox");
  auto* rows = new QVBoxLayout(m_rowBox);
  rows->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  rows->setSpacing(kMargin);
  m_rowBox->show();

  m_editor = new QTextEdit(this);
  m_editor->setObjectName("commentEditor");
  m_editor->setWordWrapMode(QTextOption::WordWrap);
  m_editor->setLineWrapMode(QTextEdit::WidgetWidth);
  m_editor->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_editor->setMinimumHeight(kEditorMinHeight);
  connect(m_editor, &QTextEdit::textChanged, this, &InfoWidget::slotTextChanged);
  m_editor->hide();

  m_strip = new MyLabel(false, this);
  m_strip->setObjectName("bottomStrip");
  m_strip->setLine(MyLabel::Line{});
  const QPixmap picture = infoPicture();
  m_strip->label()->setPixmap(picture);
  m_strip->label()->setMinimumSize(picture.size());
  m_strip->setFixedHeight(picture.height());
  // setLine above capped the value at the 20 pixels that Line has by default; the fixed height
  // replaces that cap with the height of the picture.
  m_strip->value()->setFixedHeight(picture.height());
  m_strip->value()->setMaximumHeight(picture.height());
  setBackground(m_strip->value(), kStripColour);
  setBackground(m_strip->label(), kStripColour);
  m_strip->value()->setFrameShape(QFrame::NoFrame);
  m_strip->value()->setWordWrapMode(QTextOption::WordWrap);

  m_spacer = new QWidget(this);
  m_spacer->setMinimumSize(kMargin, kMargin);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addSpacing(kMargin);
  m_column = new QVBoxLayout;
  outer->addLayout(m_column);
  outer->addSpacing(kMargin);
  m_column->addSpacing(kMargin);
  m_column->addWidget(m_rowBox);
  m_column->addWidget(m_spacer, 1);
  m_column->addWidget(m_editor);
  m_column->addSpacing(kMargin);
  m_column->addWidget(m_strip);
  m_column->addSpacing(kMargin);
  show();
}

void InfoWidget::showItem(ALock& operation, const ProxyRef& item) {
  if (item == m_current) {
    // An unchanged item is left alone, so repeated calls do not reset the editor and its cursor.
    // The same test covers null after null, where there is no change time to compare.
    if (!m_refreshWanted && (!item || item->lastChange() <= m_shownAt)) return;
    refresh(operation, item);
    m_refreshWanted = false;
    return;
  }
  // This must come before refresh, which replaces m_current. The item being left is compared with
  // the file's own time, and beginTransaction is called only if the item changed later.
  if (m_current && static_cast<std::clock_t>(tenmark::TenMarkFile::instance().lastChange) <
                       m_current->lastChange())
    tenmark::TenMarkFile::instance().beginTransaction();
  refresh(operation, item);
}

void InfoWidget::refresh(ALock& operation, const ProxyRef& item) {
  ++m_rebuilds;
  // Must be set before the editor is filled: setPlainText emits textChanged, and slotTextChanged
  // writes the editor's text to m_current. With the previous item still there, its comment would
  // be overwritten by the new item's.
  m_current = item;
  // Taken before fillInfo, so a change stamped later while the item is being read counts as newer
  // than the display and leads to a rebuild at the next showItem.
  m_shownAt = std::clock();
  ItemInfo info;
  info.fixedRows = true;
  if (item) {
    item->fillInfo(operation, info);
    if (info.helpIsRichText) m_strip->value()->setHtml(info.help);
    else m_strip->value()->setPlainText(info.help);
    if (item->isEditable()) {
      m_editor->setPlainText(info.description);
      m_editor->show();
    } else {
      m_editor->hide();
    }
  } else {
    m_strip->value()->clear();
    m_editor->hide();
  }
  m_rowBox->setTitle(QApplication::translate("InfoWidget", "File information"));
  m_rowBox->clearWidgets();
  for (const ItemInfo::Row& row : info.rows) {
    MyLabel::Line line;
    line.label = row.label;
    line.value = row.value;
    line.fixed = info.fixedRows;
    line.valueHeight = MyLabel::valueHeightFor(row.value);
    auto* widget = new MyLabel(m_rowBox, line);
    m_rowBox->layout()->addWidget(widget);
    m_rowBox->addWidget(widget);
  }
  // Either the box or the spacer gets the free height. With fixed rows the spacer takes it, which
  // keeps the rows together at the top.
  m_column->setStretchFactor(m_rowBox, info.fixedRows ? 0 : 1);
  m_column->setStretchFactor(m_spacer, info.fixedRows ? 1 : 0);
}

void InfoWidget::slotTextChanged() {
  if (!m_current || !m_current->isEditable()) return;
  if (!m_current->setDescription(m_editor->toPlainText())) return;
  // The editor already shows this change. Without the new time the next showItem would take the
  // item as changed and refill the editor while the user is typing.
  m_shownAt = std::clock();
  tenmark::TenMarkFile::instance().beginTransaction();
}
