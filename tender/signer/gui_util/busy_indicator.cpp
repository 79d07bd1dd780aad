/*
 * Shows a status text together with an override cursor and takes both back, the active flag
 * pairing every cursor pushed with one restore.
 */
#include "tender/signer/gui_util/busy_indicator.h"

#include <QCursor>
#include <QGuiApplication>

#include "tender/signer/gui_util/busy_scope.h"

namespace gui_util {

void BusyIndicator::begin(const QString& text, int cursorShape) {
  // Otherwise a second begin() would push another cursor while end() restores only one.
  end();
  m_active = true;
  showStatusMessage(text, 0);
  QGuiApplication::setOverrideCursor(QCursor(static_cast<Qt::CursorShape>(cursorShape)));
}

void BusyIndicator::end() {
  if (!m_active) return;
  showStatusMessage(QString(), 0);
  QGuiApplication::restoreOverrideCursor();
  m_active = false;
}

}  // namespace gui_util
