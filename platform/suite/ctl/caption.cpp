// The caption strip: painted gradient, icon and title.
#include "platform/suite/ctl/caption.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QBoxLayout>
#include <QVBoxLayout>

// Paints a fixed-height strip showing a dialog's icon and title, with COLORREF values turned into
// Qt colours channel by channel: 0x48AF41 gives red 65, green 175, blue 72. Installing the strip
// makes the dialog its parent and also has the strip watch the dialog's events, so a new title or
// a change of activation triggers a repaint. The title itself is not stored here; painting reads
// it from the enclosing window each time. Setters replace a stored value and request a repaint.
QColor CqemColorFromColorRef(DWORD colour) noexcept {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

CSingleLineCaption::CSingleLineCaption() {
  setObjectName(QStringLiteral("qemCaption"));
  setFixedHeight(24);
  setAutoFillBackground(false);
}

bool CSingleLineCaption::Install(QDialog* dialog) {
  if (!dialog) return false;
  // Not a Q_OBJECT class: findChild could not tell it from any other widget.
  for (QObject* child : dialog->children())
    if (dynamic_cast<CSingleLineCaption*>(child)) return false;
  setParent(dialog);
  // The strip goes first in the dialog's box layout (one is made when the dialog has none).
  auto* box = qobject_cast<QBoxLayout*>(dialog->layout());
  // A layout that is not a box gets no strip, so the parent set above is undone and the dialog is
  // left as it was.
  if (!box && dialog->layout()) {
    setParent(nullptr);
    return false;  // a grid or form layout: the caller lays the dialog out with a box
  }
  if (!box) box = new QVBoxLayout(dialog);
  box->insertWidget(0, this);
  dialog->installEventFilter(this);
  // Changing a widget's parent hides it, so it must be shown again.
  show();
  return true;
}

void CSingleLineCaption::SetIcon(const QIcon& icon) {
  m_icon = icon;
  update();
}
void CSingleLineCaption::SetBackground(const CGradientCaptionBackground& background) {
  m_background = background;
  update();
}
void CSingleLineCaption::SetTextAttributes(const CCaptionTextAttributes& attributes) {
  m_text = attributes;
  update();
}

QColor CSingleLineCaption::CurrentTextColor() const {
  const QWidget* owner = window();
  // The inactive colour is signed so that -1 can mean "not set"; the cast to DWORD is made only
  // after that value is ruled out.
  if (owner && !owner->isActiveWindow() && m_text.InactiveColor() != -1)
    return CqemColorFromColorRef(static_cast<DWORD>(m_text.InactiveColor()));
  if (owner && !owner->isActiveWindow()) return palette().color(QPalette::WindowText);
  return CqemColorFromColorRef(m_text.ActiveColor());
}

void CSingleLineCaption::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, width(), 0);
  gradient.setColorAt(0, CqemColorFromColorRef(m_background.Start()));
  gradient.setColorAt(1, CqemColorFromColorRef(m_background.End()));
  painter.fillRect(rect(), gradient);
  int left = 4;
  if (!m_icon.isNull()) {
    m_icon.paint(&painter, QRect(left, (height() - 16) / 2, 16, 16));
    // With an icon, the title starts at 24: the margin of 4, the 16 pixel icon and a gap of 4.
    left += 20;
  }
  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  painter.setPen(CurrentTextColor());
  const QWidget* owner = window();
  painter.drawText(rect().adjusted(left, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   owner ? owner->windowTitle() : QString());
}

bool CSingleLineCaption::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange)
    update();
  // The base filter returns false, so the dialog still handles the event itself.
  return QWidget::eventFilter(watched, event);
}
