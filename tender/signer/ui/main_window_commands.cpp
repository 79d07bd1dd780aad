// The main window's print command and the verification protocol.
#include <QDir>
#include <QFile>

#include <vector>

#include "tender/libs/util/file_util.h"
#include "tender/signer/exe/tenmark/package/key_table_data.h"
#include "tender/signer/exe/tenmark/package/tenmark_file.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/print_dialog.h"
#include "tender/signer/ui/tab_item.h"

namespace {

constexpr int kAwardRoot = 0;
constexpr int kContractRoot = 1;
// Kinds that are never printed as documents: folders of signatures and recipients, signatures.
constexpr int kNotPrinted[] = {100, 101, 102, 103, 200};

bool printable(DokuItemProxy& proxy) {
  for (const int kind : kNotPrinted)
    if (proxy.entry().dattyp == kind) return false;
  return !proxy.isFolder() && proxy.isStored();
}

// The printable entries below the item, depth first; entries that do not print are searched.
void collectPrintEntries(QTreeWidgetItem* parent, std::vector<tenmark::PrintEntry>& entries) {
  if (!parent) return;
  for (int i = 0; i < parent->childCount(); ++i) {
    DokuListViewItem* item = DokuListViewItem::fromItem(parent->child(i));
    if (!item || !item->proxy()) continue;
    if (printable(*item->proxy()))
      entries.emplace_back(item->proxy());
    else
      collectPrintEntries(item, entries);
  }
}

}  // namespace

void MainWindow::printListOf(ALock& operation) {
  if (!m_tabs) return;
  const TabRef tab = currentTab();
  if (!tab || (tab != m_awardTab && tab != m_contractTab)) return;
  std::vector<tenmark::PrintEntry> entries;
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  if (tab == m_contractTab && file.contains(tenmark::kVerificationProtocolName)) {
    tenmark::ContentEntry protocol;
    protocol.name = QString::fromLatin1(tenmark::kVerificationProtocolName);
    entries.emplace_back(DokuItemProxy::create(protocol), tr("Validation protocol"));
  }
  collectPrintEntries(m_rootItems.item(kAwardRoot), entries);
  collectPrintEntries(m_rootItems.item(kContractRoot), entries);
  tenmark::PrintDialog dialog(operation, this, tab->name(), entries);
  dialog.exec();
}

void MainWindow::openVerifyLogOf(ALock& operation) {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  QByteArray bytes;
  if (!file.readFile(&operation, tenmark::kVerificationProtocolName, bytes, false)) return;
  const QString target = file.tempFolder() + QString::fromLatin1(tenmark::kVerificationProtocolName);
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) return;
  out.close();
  pelmo::FileUtil::shellOpen(QFile::encodeName(target).constData());
}

int MainWindow::fillFormOf(ALock& operation) {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  const QByteArray name = tenmark::formDefinition().destination.toUtf8();
  QByteArray form;
  if (name.isEmpty() || !file.readFile(&operation, name.constData(), form, false)) {
    LOG4CXX_DEBUG(tenmark::mainLogger(), "pdf - formular not found " << name.toStdString());
    return -1;
  }
  QByteArray updated;
  if (!file.updateForm(&operation, updated, form, name.constData()) || updated == form) return 0;
  const auto* data = reinterpret_cast<const unsigned char*>(updated.constData());
  file.addOrReplaceFile(&operation, name.constData(), data, data + updated.size());
  return 1;
}
