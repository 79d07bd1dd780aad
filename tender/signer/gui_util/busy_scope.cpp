// Busy texts on a stack shown in the status bar, and override cursors that nest with them.
#include "tender/signer/gui_util/busy_scope.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>

namespace gui_util {

namespace {

// The guarded pointer turns null when the status bar is destroyed, so later messages are dropped
// instead of reaching a dead widget.
QPointer<QStatusBar>& barSlot() {
  static QPointer<QStatusBar> bar;
  return bar;
}

// One list shared by all scopes and not locked, which is why scopes belong to the GUI thread.
QStringList& busyTexts() {
  static QStringList texts;
  return texts;
}

}  // namespace

void setStatusBar(QStatusBar* bar) { barSlot() = bar; }

QStatusBar* statusBar() { return barSlot().data(); }

void showStatusMessage(const QString& text, int milliseconds) {
  QStatusBar* bar = statusBar();
  if (!bar) return;
  if (milliseconds != 0)
    bar->showMessage(text, milliseconds);
  else
    bar->showMessage(text);
}

BusyScope::BusyScope(const QString& text, int cursorShape) {
  busyTexts().append(text);
  showStatusMessage(text, 0);
  QApplication::setOverrideCursor(QCursor(static_cast<Qt::CursorShape>(cursorShape)));
}

BusyScope::~BusyScope() {
  QStringList& texts = busyTexts();
  // Removes the newest text, not necessarily this scope's own, so scopes must end in reverse order
  // of their start. With "A" then "B" open, ending B shows "A" again and ending A clears the bar.
  if (!texts.isEmpty()) texts.removeLast();
  showStatusMessage(texts.isEmpty() ? QString() : texts.last(), 0);
  QApplication::restoreOverrideCursor();
}

int BusyScope::depth() { return static_cast<int>(busyTexts().size()); }

}  // namespace gui_util
