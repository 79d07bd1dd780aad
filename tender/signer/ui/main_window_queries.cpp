// What other parts ask the main window about the open package.
#include "tender/signer/ui/main_window.h"

#include <vector>

#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/sign_item_proxy.h"
#include "tender/signer/ui/tab_item.h"

namespace {

constexpr int kSignature = 101;
constexpr int kCoverSignature = 200;

bool holdsSignature(QTreeWidgetItem* item) {
  if (DokuItemProxy* proxy = proxyOf(item)) {
    const int kind = proxy->entry().dattyp;
    if (kind == kSignature || kind == kCoverSignature) return true;
  }
  for (int i = 0; i < item->childCount(); ++i)
    if (holdsSignature(item->child(i))) return true;
  return false;
}

}  // namespace

bool MainWindow::checkDocumentSignature(ALock& operation, const QString& path) {
  if (path.isEmpty()) return false;
  for (const int kind : {2, 3}) {
    std::vector<QTreeWidgetItem*> pending;
    if (QTreeWidgetItem* root = m_rootItems.item(kind)) pending.push_back(root);
    while (!pending.empty()) {
      QTreeWidgetItem* item = pending.back();
      pending.pop_back();
      // Recorded, not verified: an undetermined check, or no connector at all, must not free a
      // signed file.
      if (auto* signature = dynamic_cast<SignItemProxy*>(proxyOf(item)))
        if (signature->coveredPaths(operation).contains(path)) return true;
      for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
    }
  }
  return false;
}

bool MainWindow::hasKindEntries() const {
  if (!m_contractTab) return false;
  DokuListView* view = m_contractTab->secondView();
  if (!view) return false;
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    if (holdsSignature(view->topLevelItem(i))) return true;
  return false;
}

QMap<QString, QString> MainWindow::itemValues(ALock* operation, const QString& entryPath) {
  DokuListViewItem* root = m_rootItems.item(1);
  if (!root || !operation) return {};
  std::vector<QTreeWidgetItem*> pending{root};
  while (!pending.empty()) {
    QTreeWidgetItem* item = pending.back();
    pending.pop_back();
    DokuItemProxy* proxy = proxyOf(item);
    // A priced bill is found under the request's name too, as the tender's form data names it.
    const auto names = [&](DokuItemProxy& p) {
      const tenmark::ContentEntry& e = p.entry();
      return p.path() == entryPath || (!e.name_83.isEmpty() && p.folderPath() + e.name_83 == entryPath);
    };
    if (proxy && item != root && names(*proxy)) return proxy->values(*operation);
    for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
  }
  return {};
}
