#include "tender/signer/bid/integrity_events.h"

#include <QTreeWidget>

#include <algorithm>

#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/main_window.h"

namespace tenmark {

void ItemRepaintEvent::run() {
  const auto live = DokuListViewItem::registeredItems();
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (std::find(live.begin(), live.end(), *it) == live.end()) continue;
    // The item keeps a copy of its proxy's icon, which a verification has just changed.
    (*it)->updateIcon();
    if (QTreeWidget* view = (*it)->treeWidget()) view->viewport()->update();
  }
}

void postItemRepaint(DokuListViewItem* item) {
  // The window the item's tree lies in: the tree is not rebuilt while a check runs.
  if (MainWindow* window = item ? MainWindow::of(item->treeWidget()) : nullptr)
    window->postToMainWindow(new ItemRepaintEvent(item));
}

}  // namespace tenmark
