#include "tender/signer/bid/time_stamp_file.h"

#include <QFile>
#include <QTreeWidget>

#include "tender/signer/lib/certdlg/cert_texts.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

void ReceiptTextProxy::fillInfo(ALock&, ItemInfo& info) {
  info.help = tmrk_help::tr("This is a receipt.");
  info.addRow(tmrk::tr("Receipt"), m_detail);
}

void StampItemProxy::update(const bool& ok) {
  m_label = ok ? tmrk::tr("File has been verified successfully.") : tmrk::tr("File could not be verified.");
  m_icon = ok ? checkMarkIcon() : crossMarkIcon();
  if (DokuListViewItem* item = treeItem()) {
    item->setText(0, m_label);
    if (QTreeWidget* view = item->treeWidget()) view->viewport()->update();
  }
}

std::shared_ptr<TimeStampFile> TimeStampFile::load(const char* path) {
  const QString file = QString::fromLocal8Bit(path);
  QFile device(file);
  auto result = std::make_shared<TimeStampFile>();
  try {
    result->m_receipt = std::make_unique<Receipt>(device, QFileInfo(file).absolutePath());
  } catch (const io::IOException& refused) {
    // The caller tells the user; the reason goes to the log of the main window's operation.
    LOG4CXX_DEBUG(mainLogger(), "TimeStampFile::load(" << file.toStdString() << "): " << refused.what());
    return nullptr;
  }
  result->m_path = file;
  return result;
}

void TimeStampFile::showReceipt(QTreeWidget* view) {
  const QString name = m_receipt->message();
  auto* root = new DokuListViewItem(view);
  auto rootProxy = std::make_shared<ReceiptTextProxy>(tmrk::tr("Receipt"), name);
  root->setProxy(rootProxy);
  rootProxy->setTreeItem(root);
  root->setText(0, rootProxy->displayName());
  const StampCheck check = m_receipt->checkStamp();
  auto verification = std::make_shared<StampItemProxy>(tmrk::tr("Receipt"), name);
  const QString labels[] = {
      tmrk::tr("Date of receipt: %1").arg(check.read ? dateTimeText(check.time, true) : QString()),
      tmrk::tr("%1 time stamp:").arg(check.signer), tmrk::tr("File: %1").arg(m_receipt->fileInfo().absoluteFilePath()),
      tmrk::tr("Proof of receipt for:")};
  std::vector<ProxyRef> children{verification};
  for (const QString& label : labels) children.push_back(std::make_shared<StampItemProxy>(label, name));
  QTreeWidgetItem* last = nullptr;
  for (const ProxyRef& proxy : children) {
    auto* item = new DokuListViewItem(root, last);
    item->setProxy(proxy);
    proxy->setTreeItem(item);
    item->setText(0, proxy->displayName());
    last = item;
  }
  root->setExpanded(true);
  verification->update(check.hashMatches);
  if (MainWindow* window = MainWindow::instance()) {
    ALock operation{"showReceipt"};
    window->showItemInfo(operation, rootProxy.get(), true);
  }
}

}  // namespace tenmark
