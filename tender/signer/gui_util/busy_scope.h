// The busy display (a stack of status texts with an override cursor) and plain status messages.
#pragma once

#include <QString>

class QStatusBar;

namespace gui_util {

// The status bar texts go to; null until the main window hands its own over. Not owned.
void setStatusBar(QStatusBar* bar);
QStatusBar* statusBar();

// Shows the text in the status bar: with a time-out when milliseconds is not 0, else until
// replaced. Nothing without a status bar.
void showStatusMessage(const QString& text, int milliseconds);

// Pushes a status text and an override cursor of the Qt cursor shape (3 wait, 16 busy, 0 arrow);
// the destructor, also on an exception, shows the text below it again (none when the stack is
// empty) and restores the previous cursor. GUI thread only.
class BusyScope {
 public:
  BusyScope(const QString& text, int cursorShape);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

  // The number of live scopes.
  static int depth();
};

}  // namespace gui_util
