/*
 * Keeps controls anchored by turning each control's rectangle into four pixel offsets from
 * percentage points of the dialog's size, then adding those offsets back for a new size.
 * AddControl measures and Layout applies, so controls must be added while the dialog still has the
 * size they were placed for. Layout starts from the stored offsets, so repeated resizing adds up
 * no rounding errors.
 */
#include "core/dialog/dlg_resizer.h"

#include <QRect>
#include <QString>

namespace {

// The control's rectangle in the dialog's client coordinates, whatever its parent.
QRect RectInDialog(const QWidget& control, const QWidget& dialog) {
  const QWidget* parent = control.parentWidget();
  QPoint topLeft = control.geometry().topLeft();
  if (parent != nullptr && parent != &dialog) topLeft = parent->mapTo(&dialog, topLeft);
  return {topLeft, control.size()};
}

}  // namespace

void CqemDlgResizer::AddControl(std::string_view id, int left, int top, int right, int bottom) {
  if (m_dialog == nullptr) return;
  auto* control = m_dialog->findChild<QWidget*>(
      QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
  if (control == nullptr) return;
  // With one anchor for both edges they shift by the same amount, which keeps the size.
  if (right == -1 && bottom == -1) {
    right = left;
    bottom = top;
  }
  const QRect rect = RectInDialog(*control, *m_dialog);
  const int width = m_dialog->width();
  const int height = m_dialog->height();
  // Right and bottom as edges (one past the last pixel), as window rectangles give them.
  const int rectRight = rect.x() + rect.width();
  const int rectBottom = rect.y() + rect.height();
  m_items.push_back(Item{control, left, top, right, bottom, rect.x() - width * left / 100,
                         rect.y() - height * top / 100, rectRight - width * right / 100,
                         rectBottom - height * bottom / 100});
}

void CqemDlgResizer::Layout() {
  if (m_dialog == nullptr) return;
  const int width = m_dialog->width();
  const int height = m_dialog->height();
  for (const Item& item : m_items) {
    if (item.control == nullptr) continue;
    const int x = item.leftOffset + width * item.leftPct / 100;
    const int y = item.topOffset + height * item.topPct / 100;
    const int w = width * item.rightPct / 100 + item.rightOffset - x;
    const int h = height * item.bottomPct / 100 + item.bottomOffset - y;
    QPoint topLeft(x, y);
    QWidget* parent = item.control->parentWidget();
    // setGeometry takes parent coordinates. The mapping uses the parent's present position, so a
    // parent that is itself listed must be added before its child.
    if (parent != nullptr && parent != m_dialog)
      topLeft = parent->mapFrom(m_dialog.data(), topLeft);
    item.control->setGeometry(topLeft.x(), topLeft.y(), w, h);
  }
}
