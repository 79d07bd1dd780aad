// The minimum width a window's title needs.
#include "platform/ui/qt/title_width.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>
#include <QWidget>

namespace platform::ui {

void FitWindowTitle(QWidget& window, const QString& title) {
  QString shown = title;
  if (shown.isEmpty()) shown = window.windowTitle();
  if (shown.isEmpty()) shown = QGuiApplication::applicationDisplayName();
  QFont bold = window.font();
  bold.setBold(true);
  const int needed = QFontMetrics(bold).horizontalAdvance(shown) + kTitleBarExtras;
  if (window.minimumWidth() < needed) window.setMinimumWidth(needed);
}

}  // namespace platform::ui
