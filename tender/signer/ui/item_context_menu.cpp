/*
 * Builds the menu for one item of the package tree and carries out the chosen command. The
 * constructor picks the entries once, from the kind of entry, the files on the clipboard and the
 * state of the window; later changes do not alter an open menu. Most slots only pass the call on
 * to the tree item or its proxy, together with the operation record. The menu keeps plain pointers
 * to that record and to the item, so both must outlive it. Printing with a chosen printer is a
 * method of the tree item and also changes the default printer.
 */
#include "tender/signer/ui/item_context_menu.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "tender/signer/ui/default_printer.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/print_dialog.h"
#include "tender/signer/ui/print_job.h"
#include "tender/signer/ui/translation_contexts.h"

namespace {

void showCompareResult(QWidget* parent, bool identical) {
  QMessageBox box(identical ? QMessageBox::Information : QMessageBox::Warning, ItemContextMenu::tr("Compare"),
                  identical ? ItemContextMenu::tr("The two files are identical!")
                            : ItemContextMenu::tr("The two files are not identical!"),
                  QMessageBox::NoButton, parent);
  box.addButton(tmrk::tr("OK"), QMessageBox::AcceptRole);
  box.exec();
}

}  // namespace

ItemContextMenu::ItemContextMenu(ALock* operation, const FileHierarchy& clipboardFiles, DokuListViewItem* item)
    : m_clipboardFiles(clipboardFiles), m_item(item), m_operation(operation) {
  DokuItemProxy* entryProxy = proxy();
  // Without a proxy or a record the menu stays empty, so no entry can trigger a slot that
  // dereferences m_operation.
  if (!entryProxy || !m_operation) return;
  const tenmark::ContentEntry& e = entryProxy->entry();
  if (entry_kind::isSignature(e)) {
    addAction(tr("Export...."), this, &ItemContextMenu::exportFile);
    addAction(tr("Validate"), this, &ItemContextMenu::checkSignature);
  }
  if (e.placeholder) {
    if (!actions().isEmpty()) addSeparator();
    if (!m_clipboardFiles.empty()) addAction(tr("Insert"), this, &ItemContextMenu::insertFiles);
    QAction* last = m_item == alternativeOffersFolder()
                        ? addAction(tr("New supplementary offer"), this, &ItemContextMenu::makeFolder)
                        : addAction(tr("Insert file ..."), this, &ItemContextMenu::openFileDialog);
    const MainWindow* window = MainWindow::of(m_operation);
    // The entry stays visible but greyed out when the operation has no window or the window is not
    // writable.
    last->setEnabled(window && window->isWritable());
  }
  if (entry_kind::isImportExport(e)) {
    addAction(tr("Import..."), this, &ItemContextMenu::importFile);
    addAction(tr("Export..."), this, &ItemContextMenu::exportFile);
  }
  if (m_item->mayDelete(*m_operation)) addAction(tr("Delete"), this, &ItemContextMenu::removeItem);
  if (entryProxy->canOpen() && !entryProxy->isLeb())
    addAction(tr("Compare..."), this, &ItemContextMenu::compareItem);
  if (entry_kind::isGaeb(e)) {
    addAction(tr("Compare..."))->setEnabled(false);
    addAction(tr("Print..."), entryProxy, &DokuItemProxy::print);
  }
  if (entry_kind::isQuestionCatalogue(e)) addAction(tr("Print"), this, &ItemContextMenu::printItem);
}

// Occurrence counts from 0 among the entries with exactly this translated text. A GAEB entry that
// can be opened may have two "Compare..." entries: 0 finds the working one, 1 the disabled one,
// and 2 gives null.
QAction* ItemContextMenu::action(const QString& text, int occurrence) const {
  for (QAction* entry : actions())
    if (entry->text() == text && occurrence-- == 0) return entry;
  return nullptr;
}

DokuItemProxy* ItemContextMenu::proxy() const { return m_item ? m_item->proxy().get() : nullptr; }

void ItemContextMenu::checkSignature() {
  if (proxy()) proxy()->checkSignature(*m_operation, qobject_cast<DokuListView*>(m_item->treeWidget()), 1);
}

void ItemContextMenu::exportFile() {
  if (proxy()) proxy()->exportEntry(*m_operation);
}

void ItemContextMenu::importFile() {
  if (proxy()) proxy()->importEntry(*m_operation);
}

void ItemContextMenu::viewItem() {
  if (proxy()) proxy()->view(*m_operation);
}

void ItemContextMenu::insertFiles() {
  if (m_item) m_item->importFiles(*m_operation, m_clipboardFiles);
}

void ItemContextMenu::openFileDialog() {
  if (!m_item) return;
  const QStringList chosen = QFileDialog::getOpenFileNames();
  // The chosen paths are wrapped as URLs in mime data because FileHierarchy is filled from a mime
  // source here; importFiles then gets the same type as for files from the clipboard.
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& file : chosen) urls << QUrl::fromLocalFile(file);
  data.setUrls(urls);
  FileHierarchy files;
  files.fromMimeSource(&data);
  m_item->importFiles(*m_operation, files);
}

void ItemContextMenu::makeFolder() {
  if (m_item) m_item->createFolder(tmrk::tr("Supplementary offer"));
}

void ItemContextMenu::removeItem() {
  if (m_item) m_item->removeWithFiles(*m_operation);
}

void ItemContextMenu::printItem() {
  if (m_item) m_item->printWithPrinterChoice(*m_operation);
}

void ItemContextMenu::compareItem() {
  if (!proxy()) return;
  const QString path = QFileDialog::getOpenFileName(this, tr("Compare"), QString(), QStringLiteral("*.*"));
  if (path.isEmpty()) return;
  QFile file(path);
  QByteArray disk;
  // Stays false when the disk file cannot be opened or the entry cannot be read, so either failure
  // is reported as "not identical".
  bool identical = false;
  if (file.open(QIODevice::ReadOnly)) {
    disk = file.readAll();
    QByteArray stored;
    identical = proxy()->readData(*m_operation, stored) && stored == disk;
  }
  showCompareResult(this, identical);
}

void DokuListViewItem::printWithPrinterChoice(ALock& operation) {
  if (!m_proxy) return;
  QString printer;
  if (!tenmark::PrintListView::choosePrinter(treeWidget(), printer)) return;
  // Remembered only while still empty. On a second print the current default may be the printer
  // chosen the first time, and storing that would lose the initial one.
  if (tenmark::initialDefaultPrinter().isEmpty())
    tenmark::initialDefaultPrinter() = tenmark::defaultPrinter().toUtf8();
  const QByteArray name = printer.toUtf8();
  if (!tenmark::setDefaultPrinter(name.constData())) return;
  // Recorded only after the switch has succeeded; if it fails, the method returns above and
  // nothing is printed.
  tenmark::changedDefaultPrinter() = name;
  tenmark::PrintJob job;
  m_proxy->collectForPrint(operation, job.pdfFiles, job.otherFiles);
  job.print(printer);
}
