// Drops taken as copies.
#include "platform/ui/qt/copy_drop.h"

#include <QDropEvent>

namespace platform::ui {

bool AcceptDropAsCopy(QDropEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction)) return false;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace platform::ui
