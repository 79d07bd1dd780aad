// The link label.
#include "tender/signer/gui_util/link.h"

#include <QMouseEvent>
#include <QPalette>

namespace gui_util {

// Styles a label as a link once, at construction, and turns each mouse press into clicked(). What
// the click opens is left to the receiver of the signal.
Link::Link(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont font(tr("Arial"), 8);
  font.setItalic(true);
  font.setUnderline(true);
  setFont(font);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Qt::blue);
  setPalette(colours);
  setCursor(Qt::PointingHandCursor);
}

void Link::setItalic(bool italic) {
  // font() gives a const reference, so a copy is changed and set again; size and underline carry
  // over.
  QFont changed = font();
  changed.setItalic(italic);
  setFont(changed);
}

void Link::mousePressEvent(QMouseEvent* event) {
  event->accept();
  emit clicked();
}

}  // namespace gui_util
