// The minimum width a window's title needs.
#include "platform/ui/qt/title_width.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>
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
  if (auto* box = qobject_cast<QMessageBox*>(&window)) {
    // A message box fixes its own size from its layout when shown: a row as wide as the title
    // makes the layout (and so the box) that wide.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
      const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
      grid->addItem(new QSpacerItem(needed - margins, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                    grid->rowCount(), 0, 1, grid->columnCount());
    }
    return;
  }
  if (window.minimumWidth() < needed) window.setMinimumWidth(needed);
}

}  // namespace platform::ui
