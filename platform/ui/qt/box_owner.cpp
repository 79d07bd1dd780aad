// The owner of a box that names none.
#include "platform/ui/qt/box_owner.h"

#include <QApplication>
#include <QWidget>

namespace platform::ui {

QWidget* BoxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowType() == Qt::Window) return top;
  return nullptr;
}

}  // namespace platform::ui
