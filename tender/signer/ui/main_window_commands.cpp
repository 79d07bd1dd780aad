// The main window's print, form, signing and checking commands and the verification protocol.
#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QTabWidget>

#include <exception>
#include <vector>

#include "tender/libs/util/file_util.h"
#include "tender/signer/model/package/form_rules.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/lib/pdf/pdf_update.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/bid_workflow_hooks.h"
#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/output_dialog.h"
#include "tender/signer/ui/print_dialog.h"
#include "tender/signer/ui/tab_item.h"
#include "tender/signer/ui/translation_contexts.h"

namespace {

// Indices into m_rootItems. printListOf collects the award tree before the contract tree, so these
// two also fix the order of the printed entries.
constexpr int kAwardRoot = 0;
constexpr int kContractRoot = 1;
// Kinds that are never printed as documents: folders of signatures and recipients, signatures.
constexpr int kNotPrinted[] = {100, 101, 102, 103, 200};

// An entry must pass three tests: its kind is not in kNotPrinted, it is no folder, and it is
// stored. A folder of any kind therefore fails here, which makes collectPrintEntries look inside
// it instead.
bool printable(DokuItemProxy& proxy) {
  for (const int kind : kNotPrinted)
    if (proxy.entry().dattyp == kind) return false;
  return !proxy.isFolder() && proxy.isStored();
}

// The printable entries below the item, depth first; entries that do not print are searched.
void collectPrintEntries(QTreeWidgetItem* parent, std::vector<tenmark::PrintEntry>& entries) {
  // A root item that does not exist adds nothing, so callers can pass the result of item()
  // unchecked.
  if (!parent) return;
  for (int i = 0; i < parent->childCount(); ++i) {
    DokuListViewItem* item = DokuListViewItem::fromItem(parent->child(i));
    // A node without a proxy is skipped together with everything below it.
    if (!item || !item->proxy()) continue;
    // The search stops at a printable entry: its own children are not collected. Only entries that
    // fail the test are descended into.
    if (printable(*item->proxy()))
      entries.emplace_back(item->proxy());
    else
      collectPrintEntries(item, entries);
  }
}

}  // namespace

// Builds the list for the print dialog, which runs modally under the caller's operation record.
// The current tab decides whether there is a list at all, its title and whether the protocol is
// included; it does not limit the documents to its own tree.
void MainWindow::printListOf(ALock& operation) {
  if (!m_tabs) return;
  const TabRef tab = currentTab();
  if (!tab || (tab != m_awardTab && tab != m_contractTab)) return;
  std::vector<tenmark::PrintEntry> entries;
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  // The protocol has no tree node to collect, so a proxy is made for it from an entry that carries
  // just the name. Added before the trees are walked, it heads the list.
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

// Unpacks the protocol into the package's temp folder and opens that copy, overwriting one from an
// earlier call. Every failure on the way ends the command silently.
void MainWindow::openVerifyLogOf(ALock& operation) {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  QByteArray bytes;
  if (!file.readFile(&operation, tenmark::kVerificationProtocolName, bytes, false)) return;
  const QString target = file.tempFolder() + QString::fromLatin1(tenmark::kVerificationProtocolName);
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) return;
  // Closing flushes QFile's buffer, so the program opened next finds the whole file on disk.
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
  // Zero covers two cases: the update failed, or it gave the same bytes. Either way the package is
  // not written to.
  if (!file.updateForm(&operation, updated, form, name.constData()) || updated == form) return 0;
  // The bytes are passed as a half-open range into updated, which must stay unmodified until
  // addOrReplaceFile returns.
  const auto* data = reinterpret_cast<const unsigned char*>(updated.constData());
  file.addOrReplaceFile(&operation, name.constData(), data, data + updated.size());
  return 1;
}

namespace tenmark {

// One table for the whole process, created on the first call and returned by reference, so a
// function put in later is seen by the next command. The commands here test a hook before calling
// it.
BidWorkflowHooks& bidWorkflowHooks() {
  static BidWorkflowHooks hooks;
  return hooks;
}

}  // namespace tenmark

namespace {

constexpr int kCoverSheetSignature = 4;
constexpr int kDocumentSignature = 2;
// Compared with an entry's dattyp, unlike the two numbers above, which are values of signFlag's
// kind argument.
constexpr int kPdfFormKind = 13;

// Appends matching proxies in tree order, parents before children. Only entries marked as folders
// are descended into, and the pointers collected are not owned.
void collectPdfForms(QTreeWidgetItem* parent, std::vector<DokuItemProxy*>& forms) {
  if (!parent) return;
  for (int i = 0; i < parent->childCount(); ++i) {
    DokuItemProxy* proxy = proxyOf(parent->child(i));
    if (!proxy) continue;
    if (proxy->entry().dattyp == kPdfFormKind) forms.push_back(proxy);
    if (proxy->entry().folder) collectPdfForms(parent->child(i), forms);
  }
}

}  // namespace

bool MainWindow::signFlag(ALock& operation, QWidget* parent, RootItems roots, int group, int kind, bool flag) {
  const gui_util::BusyScope busy(tmrk::tr("Sign"), Qt::WaitCursor);
  const tenmark::BidWorkflowHooks& hooks = tenmark::bidWorkflowHooks();
  // An unknown kind is logged but not refused. Kind 7, for example, leaves a debug line and then
  // takes the documentSign branch below, as kind 2 does.
  if (kind != kCoverSheetSignature && kind != kDocumentSignature)
    LOG4CXX_DEBUG(tenmark::mainLogger(), "unknown flag : " << kind);
  const tenmark::SignFunction sign = kind == kCoverSheetSignature ? hooks.coverSheetSign : hooks.documentSign;
  if (!sign) {
    LOG4CXX_WARN(tenmark::mainLogger(), "signFlag: no signing is installed");
    return false;
  }
  return sign(&operation, parent, roots, group, flag);
}

bool MainWindow::checkIntegrity(ALock& operation, QWidget* parent) {
  // The dialog belongs to this local object, which therefore has to live until the check has
  // returned.
  tenmark::OutputDialogStream output(tr("Check integrity"), parent);
  const tenmark::IntegrityFunction check = tenmark::bidWorkflowHooks().integrityCheck;
  // A missing check also gives false, so callers cannot tell it from a failed one except by the
  // log.
  if (!check) {
    LOG4CXX_WARN(tenmark::mainLogger(), "checkIntegrity: no integrity check is installed");
    return false;
  }
  return check(&operation, output.dialog());
}

// The rule list is replaced only at the very end. An unreadable entry, malformed XML or a document
// without a single "rule" element each return earlier and leave the rules already loaded in force.
void MainWindow::readFormRules(ALock& operation) {
  QByteArray bytes;
  if (!tenmark::TenMarkFile::instance().readFile(&operation, "rules.xml", bytes, false)) return;
  QDomDocument document;
  if (!document.setContent(QString::fromLocal8Bit(bytes))) return;
  if (document.elementsByTagName(QStringLiteral("rule")).isEmpty()) return;
  tenmark::TenMarkFile::instance().ruleList = tenmark::FormRules::instance().read(document.documentElement());
}

void MainWindow::updatePdfForms(ALock& operation) {
  const gui_util::BusyScope busy(tr("Updating PDF forms"), Qt::WaitCursor);
  // Formatted once before the loop, so all forms of one run get the same date text, in the short
  // format of the default locale.
  const QByteArray today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toUtf8();
  std::vector<DokuItemProxy*> forms;
  collectPdfForms(m_rootItems.item(1), forms);
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  // Each form is handled on its own: one that cannot be read, or whose date fields cannot be set,
  // is left as it is and the loop goes on with the next.
  for (DokuItemProxy* form : forms) {
    QByteArray bytes;
    const QByteArray name = form->path().toUtf8();
    if (!file.readFile(&operation, name.constData(), bytes, false)) continue;
    tenmark::PdfUpdate update(pelmo::ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!update.setDateFields(pelmo::ByteString(today.toStdString()))) continue;
    const pelmo::ByteString& updated = update.pdf();
    file.addOrReplaceFile(&operation, name.constData(), updated.data(), updated.data() + updated.size());
  }
}

void MainWindow::verifySignOf(ALock& operation) {
  TabRef tab = m_receiptTab;
  // The receipt tab takes precedence whenever it exists, even if another page is in front. The
  // contract tab counts only while its page is the current one.
  if (!tab && m_contractTab && m_tabs && m_tabs->currentWidget() == m_contractTab->page()) tab = m_contractTab;
  if (!tab) return;
  QTreeWidgetItem* selected = tab->selectedItem();
  DokuItemProxy* proxy = proxyOf(selected);
  if (!proxy) return;
  proxy->checkSignature(operation, qobject_cast<DokuListView*>(selected->treeWidget()), 1);
}

// Runs the wizard with the operation timer stopped. All three outcomes (documents still open,
// wizard run, no wizard installed) fall through to the restart at the end, so a new branch must
// not return early.
void MainWindow::completeWizardOf(ALock&) {
  stopOperationTimer();
  if (DokuListViewItem::anyFileOpenExternally()) {
    QMessageBox box(QMessageBox::Warning, tr("Bidding wizard"), tr("Please close all documents! "), QMessageBox::NoButton, this);
    box.addButton(tr("OK"), QMessageBox::AcceptRole);
    box.exec();
  } else if (const tenmark::WizardFunction wizard = tenmark::bidWorkflowHooks().biddingWizard) {
    // An error from the wizard ends here as a message box; passed on, it would skip the timer
    // restart below.
    try {
      wizard(this);
    } catch (const std::exception& error) {
      LOG4CXX_WARN(tenmark::mainLogger(), "completeWizard: " << error.what());
      QMessageBox box(QMessageBox::Critical, tr("Bidding wizard"), QString::fromLocal8Bit(error.what()),
                      QMessageBox::NoButton, this);
      box.addButton(tr("OK"), QMessageBox::AcceptRole);
      box.exec();
    }
  } else {
    LOG4CXX_WARN(tenmark::mainLogger(), "completeWizard: no bidding wizard is installed");
  }
  startOperationTimer();
}
