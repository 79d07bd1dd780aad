/*
 * Gathers the signature items of the package's two signature trees and verifies them, either to
 * refresh their display or to find out whether a document is covered. Both uses walk the collected
 * list from its end, so signatures [a, b] below root item 2 and [c] below item 3 are taken as c,
 * b, a.
 */
#include "tender/signer/bid/signature_checks.h"

#include <QApplication>

#include "tender/signer/bid/integrity_events.h"
#include "tender/signer/bid/signature_check_pipeline.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/sign_item_proxy.h"
#include "tender/signer/ui/smime_reader.h"

namespace tenmark {

namespace {

constexpr int kWaitCursor = 3;

// A null root adds nothing. The cast picks out signature items, so folders and other entries are
// searched but not returned.
void collectBelow(QTreeWidgetItem* item, std::vector<SignItemProxy*>& out) {
  if (!item) return;
  for (int i = 0; i < item->childCount(); ++i) collectBelow(item->child(i), out);
  if (DokuListViewItem* own = DokuListViewItem::fromItem(item))
    if (auto* signature = dynamic_cast<SignItemProxy*>(own->proxy().get())) out.push_back(signature);
}

}  // namespace

std::vector<SignItemProxy*> collectSignatures(MainWindow& window) {
  std::vector<SignItemProxy*> signatures;
  collectBelow(window.rootItems().item(2), signatures);
  collectBelow(window.rootItems().item(3), signatures);
  return signatures;
}

void verifySignatures(MainWindow& window, ALock& operation) {
  gui_util::BusyScope busy(QCoreApplication::translate("MainWindow", "Verifying signatures"), kWaitCursor);
  window.updateMenu();
  QApplication::processEvents();
  auto* event = new VerificationRepaintEvent;
  const std::vector<SignItemProxy*> signatures = collectSignatures(window);
  // Each item's connector question is asked while the next item's message is read and hashed.
  SignatureCheckPipeline checks(operation);
  for (auto it = signatures.rbegin(); it != signatures.rend(); ++it) {
    checks.add(*it);
    event->items.push_back((*it)->treeItem());
  }
  // The last answer is still outstanding after the loop. It must be taken before the repaint event
  // is posted, or that item could be painted with its old state.
  checks.finish();
  window.postToMainWindow(event);
}

bool isDocumentSigned(MainWindow& window, ALock& operation, const QString& path) {
  const std::vector<SignItemProxy*> signatures = collectSignatures(window);
  for (auto it = signatures.rbegin(); it != signatures.rend(); ++it) {
    // A fresh result for each signature keeps the covered items of one from counting for the next.
    SignatureResult result;
    (*it)->verify(operation, result, 1);
    // Undetermined is no signature: only a check the verifier passed counts.
    if (result.state != kSignatureValid) continue;
    for (DokuListViewItem* item : result.covered)
      if (item->path() == path) return true;
  }
  return false;
}

}  // namespace tenmark
