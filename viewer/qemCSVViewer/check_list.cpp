// The combo box button, its check-list drop-down and the one open drop-down of the process.
#include "viewer/qemCSVViewer/check_list.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <qdrawutil.h>

#include <algorithm>

#include "platform/ui/qt/platform_features.h"
#include "viewer/qemCSVViewer/trace_log.h"

namespace {

using qem::viewer::TableTrace;
// Lets the user tick items in a list that drops down below a button drawn by hand. A press on the
// button goes through Toggle to Open, which creates the list if needed, places it, closes the list
// open before and records the new pair in OpenState. CloseOpen hides the recorded list and empties
// the pair; it is reached from the event filter on the owner window and from the button's focus,
// move, resize and destruction handlers. The list holds the check marks and calls its toggle
// callback after each change.
constexpr const char* kComboSource = "qemComboBox";
constexpr const char* kListSource = "qemListBox";

// QPointer turns null by itself when its widget is destroyed, so the pair holds no dangling
// pointer.
struct OpenPair {
  QPointer<qemComboBox> combo;
  QPointer<qemListBox> list;
};

OpenPair& OpenState() {
  static OpenPair pair;
  return pair;
}

// Watches the owner window once per process: activity there closes the open drop-down, unless
// it is a click on the open combo box itself.
class CloseOnActivity final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::KeyPress:
      case QEvent::Shortcut: {
        OpenPair& pair = OpenState();
        // Without this exception a press on the open button would hide the list here, and the
        // Toggle that follows would find it hidden and open it again.
        if (pair.combo && watched == pair.combo.data()) break;
        if (event->type() == QEvent::MouseButtonPress && pair.list && watched == pair.list.data()) break;
        qemComboBox::CloseOpen();
        break;
      }
      default:
        break;
    }
    // False lets the event go on to its target, so the click or key that closes the list still
    // does its own work.
    return false;
  }
};

void WatchOwner(QWidget* owner) {
  static QPointer<QWidget> watched;
  static CloseOnActivity filter;
  if (!owner || watched == owner) return;
  watched = owner;
  // The owner and everything in it: a click on any of its controls counts.
  owner->installEventFilter(&filter);
  for (QWidget* child : owner->findChildren<QWidget*>()) child->installEventFilter(&filter);
}

}  // namespace

qemListBox::qemListBox(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  TableTrace::Report(kListSource, "qemListBox()");
  setObjectName(QStringLiteral("111"));
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  // The list must accept focus, because Open hands it over and focusOutEvent tells by the focus
  // widget whether the list may stay open.
  setFocusPolicy(Qt::StrongFocus);
}

qemListBox::~qemListBox() { TableTrace::Report(kListSource, "~qemListBox()"); }

bool qemListBox::SetItems(const std::vector<std::string>& texts) {
  if (texts.empty()) {
    TableTrace::Assert(kListSource);
    return false;
  }
  m_items.clear();
  for (const std::string& text : texts) m_items.push_back({text, {}, true});
  // This only repaints. A size that fits the new items is set by PlaceDropWnd at the next opening.
  update();
  return true;
}

bool qemListBox::SetItems(const std::vector<std::u16string>& texts) {
  if (texts.empty()) {
    TableTrace::Assert(kListSource);
    return false;
  }
  m_items.clear();
  // The narrow text stays empty, which is what makes Shown pick the wide one.
  for (const std::u16string& text : texts) m_items.push_back({{}, text, true});
  update();
  return true;
}

// Items filled from wide texts give empty strings here, one per checked item; GetCheckedWideItems
// returns their texts.
std::vector<std::string> qemListBox::GetCheckedItems() const {
  std::vector<std::string> checked;
  for (const Item& item : m_items)
    if (item.checked) checked.push_back(item.text);
  return checked;
}

std::vector<std::u16string> qemListBox::GetCheckedWideItems() const {
  std::vector<std::u16string> checked;
  for (const Item& item : m_items)
    if (item.checked) checked.push_back(item.wideText);
  return checked;
}

void qemListBox::ClearList() {
  TableTrace::Report(kListSource, "ClearList()");
  m_items.clear();
  update();
}

QString qemListBox::Shown(const Item& item) const {
  return item.text.empty() ? QString::fromStdU16String(item.wideText) : QString::fromStdString(item.text);
}

// Three items with a widest text of 80 pixels need 110 by 70; no items give 30 by 10.
QSize qemListBox::NeededSize() const {
  int widest = 0;
  const QFontMetrics metrics(font());
  for (const Item& item : m_items) widest = std::max(widest, metrics.horizontalAdvance(Shown(item)));
  return QSize(kExtraWidth + widest, kRowHeight * static_cast<int>(m_items.size()) + kExtraHeight);
}

void qemListBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  painter.setPen(Qt::black);
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    // Row 1 starts at y 20; its box and its text both run from 25 to 40.
    const int y = static_cast<int>(i) * kRowHeight;
    painter.drawRect(QRect(QPoint(kBoxLeft, y + 5), QPoint(kBoxRight, y + kRowHeight)));
    if (m_items[i].checked) {
      // Ten strokes from x 17 down to 8, going down until the bottom is near, then up.
      int top = y + 8;
      bool down = true;
      for (int x = 17; x >= 8; --x) {
        painter.drawLine(x, top, x, top + 2);
        // With y = 0 the strokes start at 8, 9, 10 and so on down to 15 at x 10, where 15 + 3
        // exceeds 17; the last two, at x 9 and 8, start at 14 and 13.
        if (down && top + 1 + 2 > y + 17) down = false;
        top += down ? 1 : -1;
      }
    }
    painter.drawText(QRect(QPoint(kTextLeft, y + 5), QPoint(width(), y + kRowHeight)),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Shown(m_items[i]));
  }
}

void qemListBox::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Only the box column from x 5 to 20 reacts, over the full row height; a press on the text
  // changes nothing.
  if (event->button() == Qt::LeftButton && at.x() >= kBoxLeft && at.x() <= kBoxRight) {
    const int row = at.y() / kRowHeight;
    // The list is 10 pixels higher than its rows, so a press near the bottom can give a row past
    // the last item.
    if (row >= 0 && row < static_cast<int>(m_items.size())) {
      // The mark flips before the callback runs, so a callback that asks for the checked items
      // gets the new state.
      m_items[static_cast<std::size_t>(row)].checked = !m_items[static_cast<std::size_t>(row)].checked;
      if (m_onToggle) {
        m_onToggle();
      } else {
        TableTrace::Assert(kListSource);
      }
      update();
    }
  }
  QWidget::mousePressEvent(event);
}

qemComboBox::qemComboBox(QWidget* parent, const std::string& caption) : QPushButton(parent) {
  TableTrace::Report(kComboSource, "qemComboBox()");
  setText(QString::fromStdString(caption));
  TableTrace::Report(kComboSource, "OnCreate()");
  // This leaves m_dropDown null when the button has no grandparent yet; Open tries again.
  CreateDropWnd();
}

qemComboBox::~qemComboBox() {
  TableTrace::Report(kComboSource, "~qemComboBox()");
  TableTrace::Report(kComboSource, "OnDestroy()");
  // Another button's list may be the open one, and that one must stay.
  if (OpenState().combo == this) CloseOpen();
  // The list has no Qt parent that would delete it, so the button does.
  delete m_dropDown;
}

qemListBox* qemComboBox::OpenDropDown() { return OpenState().list.data(); }

void qemComboBox::CreateDropWnd() {
  TableTrace::Report(kComboSource, "CreateDropWnd()");
  if (m_dropDown) return;
  // The drop-down reports to the combo box's grandparent (the viewer's window).
  if (!parentWidget() || !parentWidget()->parentWidget()) {
    TableTrace::Assert(kComboSource);
    return;
  }
  // Having no parent makes it a top-level window, which the button's edges cannot clip.
  m_dropDown = new qemListBox(nullptr);
  m_dropDown->hide();
}

void qemComboBox::PlaceDropWnd() {
  TableTrace::Report(kComboSource, "PlaceDropWnd()");
  if (!m_dropDown) {
    TableTrace::Assert(kComboSource);
    return;
  }
  // A top-level window needs screen coordinates. They are worked out at each opening, since the
  // button may have moved or the items changed.
  const QPoint corner = mapToGlobal(QPoint(0, height()));
  m_dropDown->setGeometry(QRect(corner, m_dropDown->NeededSize()));
  m_dropDown->update();
}

void qemComboBox::Open() {
  CreateDropWnd();
  if (!m_dropDown) return;
  PlaceDropWnd();
  // This has to come before the new pair is recorded, because it empties OpenState.
  CloseOpen();
  WatchOwner(parentWidget() ? parentWidget()->window() : nullptr);
  m_dropDown->show();
  platform::ui::RaiseWindow(*m_dropDown);
  m_dropDown->setFocus();
  // The pair is recorded last: a focus loss the button gets during setFocus finds no open pair and
  // leaves the new list up.
  OpenState().combo = this;
  OpenState().list = m_dropDown;
}

// The list is hidden, not deleted, so its check marks last until the next opening. With nothing
// open the call has no effect.
void qemComboBox::CloseOpen() {
  OpenPair& pair = OpenState();
  if (pair.list) pair.list->hide();
  pair.combo = nullptr;
  pair.list = nullptr;
}

void qemComboBox::Toggle() {
  if (m_dropDown && m_dropDown->isVisible()) {
    CloseOpen();
  } else {
    Open();
  }
}

void qemComboBox::mousePressEvent(QMouseEvent* event) {
  TableTrace::Report(kComboSource, "OnLButtonDown()");
  // The button's own press handling is not run: the drop-down is the click's whole effect.
  if (event->button() == Qt::LeftButton) Toggle();
}

void qemComboBox::focusOutEvent(QFocusEvent* event) {
  TableTrace::Report(kComboSource, "OnKillFocus()");
  QPushButton::focusOutEvent(event);
  // Focus passing to the open drop-down keeps it open.
  if (OpenState().combo == this && QApplication::focusWidget() != m_dropDown) CloseOpen();
}

void qemComboBox::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  // The list is placed only when it opens and would not follow the button's new size, so it is
  // closed.
  if (OpenState().combo == this) CloseOpen();
}

void qemComboBox::moveEvent(QMoveEvent* event) {
  QPushButton::moveEvent(event);
  if (OpenState().combo == this) CloseOpen();
}

void qemComboBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect r = rect();
  qDrawShadePanel(&painter, r, palette(), true, 2);
  r.adjust(2, 2, -2, -2);
  painter.fillRect(r, isEnabled() ? palette().base() : palette().button());
  // The arrow box takes the right 16 pixels. For a button of 100 by 24 the inner area runs from x
  // 2 to 97, the arrow box from 82 to 97 and the text box from 2 to 80; the maximum keeps the box
  // from starting left of a very narrow button.
  QRect arrowBox(std::max(r.left(), r.right() - 15), r.top(), 16, r.height());
  QRect textBox(r.left(), r.top(), arrowBox.left() - 1 - r.left(), r.height());
  textBox.adjust(1, 1, -1, -1);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = textBox;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
  textBox.adjust(2, 1, -2, -1);
  painter.setPen(Qt::black);
  painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
  // The pressed look follows the list's visibility, not the mouse button.
  const bool pressed = m_dropDown && m_dropDown->isVisible();
  QPoint origin = arrowBox.topLeft();
  if (pressed) {
    painter.fillRect(arrowBox, palette().button());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(arrowBox.adjusted(0, 0, -1, -1));
    origin += QPoint(1, 3);
  } else {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = arrowBox;
    button.state = QStyle::State_Raised | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
    style()->drawControl(QStyle::CE_PushButtonBevel, &button, &painter, this);
    origin += QPoint(1, 1);
  }
  const int middle = origin.y() + arrowBox.height() / 2;
  for (int i = 0; i < 4; ++i) {
    // The pen is set in each pass because the disabled branch below leaves it white.
    painter.setPen(isEnabled() ? QColor(Qt::black) : palette().color(QPalette::Dark));
    // The lines shrink from 8 pixels to 6, 4 and 2, which makes a triangle pointing down.
    painter.drawLine(origin.x() + 3 + i, middle + i - 2, origin.x() + 10 - i, middle + i - 2);
    if (!isEnabled()) {
      painter.setPen(Qt::white);
      painter.drawPoint(origin.x() + 10 - i, middle + i - 1);
    }
  }
}
