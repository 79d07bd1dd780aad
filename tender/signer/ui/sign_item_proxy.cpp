/*
 * Checks S/MIME signature entries against the package tree and shows the outcome as the item's
 * icon. A check runs in halves: beginVerify parses the message while a SignatureCollector notes
 * the covered names, SignatureCheck::ask fetches the connector's code, and endVerify turns that
 * code into a state and compares each name with the tree. verify and updateState chain the halves
 * on the caller's thread. readData and exportEml use the reader differently, with a raw sink that
 * receives the message with its placeholders filled.
 */
#include "tender/signer/ui/sign_item_proxy.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTreeWidgetItemIterator>

#include <map>
#include <ostream>

#include "tender/libs/util/console.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/gui_util/save_file_dialog.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/cover_sheet.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/signature_check.h"
#include "tender/signer/ui/smime_reader.h"
#include "tender/signer/ui/translation_contexts.h"

using tenmark::SignatureResult;

namespace tenmark {

// Handed out by reference, so endUpdateState and the cover sheet's open assign through it; a plain
// verify leaves it alone. The starting 0 is none of the three signature states.
int& lastSignatureState() {
  static int state = 0;
  return state;
}

}  // namespace tenmark

namespace {

constexpr int kWaitCursor = 3;

void appendBytes(void* context, const char* data, int length) {
  if (length > 0) static_cast<QByteArray*>(context)->append(data, length);
}
// The slot holds an untyped pointer, so the compiler cannot check it: changing the parameters of
// appendBytes would still build and break only when the reader writes.
const void* const kByteArraySinkTable[] = {reinterpret_cast<const void*>(&appendBytes)};

// Every package tree item under each package path its proxy stands for.
std::multimap<QString, DokuListViewItem*> packageIndex(MainWindow* window) {
  // A multimap, because several items can stand for the same path. The pointers are borrowed from
  // the tree, which is why endVerify builds a new index each time instead of keeping one.
  std::multimap<QString, DokuListViewItem*> index;
  if (!window) return index;
  for (int root = 0; root < 2; ++root) {
    DokuListViewItem* top = window->rootItems().item(root);
    if (!top) continue;
    QTreeWidgetItemIterator it(top->treeWidget());
    for (; *it; ++it) {
      DokuListViewItem* item = DokuListViewItem::fromItem(*it);
      if (!item || !item->proxy()) continue;
      // Only the items of this root's tree.
      QTreeWidgetItem* up = item;
      while (up->parent()) up = up->parent();
      // The iterator walks the whole tree widget, not just what hangs below top. With both roots
      // in one widget, each item would otherwise be entered twice.
      if (up != top) continue;
      for (const QString& path : item->proxy()->packagePaths()) index.emplace(path, item);
    }
  }
  return index;
}

void diagnose(SignatureResult& result, const QString& line) {
  result.diagnostics.append(line);
  if (std::ostream* trace = pelmo::traceStream(__FILE__, __LINE__)) *trace << line.toStdString() << '\n';
}

}  // namespace

SignItemProxy::SignItemProxy(const tenmark::ContentEntry& entry) : FileItemProxy(entry), m_icon(blankIcon()) {}

QString SignItemProxy::caption() const { return FileItemProxy::caption() + ".eml"; }

bool SignItemProxy::readData(ALock& operation, QByteArray& out) {
  out.clear();
  QByteArray raw;
  // The base class is named in full because a plain readData call would come back to this override
  // and recurse.
  if (!FileItemProxy::readData(operation, raw)) return false;
  tenmark::SMimeReader reader(&operation, 0, true, "", "");
  reader.setRawSink(&out, kByteArraySinkTable);
  pelmo::MemoryRangeInput input(reinterpret_cast<const unsigned char*>(raw.constData()),
                                static_cast<unsigned>(raw.size()));
  // Run for the bytes it pushes into the sink; the state is dropped. A message whose signature
  // fails therefore still gives its data and true.
  reader.verifyState(input);
  return true;
}

int SignItemProxy::checkSignature(ALock& operation, DokuListView*, int mode) {
  gui_util::BusyScope busy(tmrk::tr("Signature verification"), kWaitCursor);
  QByteArray raw;
  // The bytes are not used further, since beginVerify reads the entry again. This read lets an
  // unreadable entry return 0 with the icon and last state untouched; updateState would set both
  // to 3, undetermined.
  if (!FileItemProxy::readData(operation, raw)) return 0;
  const int state = updateState(operation, mode);
  if (MainWindow* window = MainWindow::of(operation)) window->showItemInfo(operation, this, true);
  return state;
}

int SignItemProxy::updateState(ALock& operation, int mode) {
  const std::unique_ptr<tenmark::SignatureCheck> check = beginVerify(operation, mode);
  return endUpdateState(*check, check->ask());
}

int SignItemProxy::endUpdateState(tenmark::SignatureCheck& check, std::int32_t code) {
  SignatureResult result;
  endVerify(check, code, result);
  tenmark::lastSignatureState() = result.state;
  setStateIcon(result.state);
  return result.state;
}

void SignItemProxy::setStateIcon(int state) { m_icon = signStateIcon(state); }

void SignItemProxy::verify(ALock& operation, SignatureResult& result, int mode) {
  const std::unique_ptr<tenmark::SignatureCheck> check = beginVerify(operation, mode);
  endVerify(*check, check->ask(), result);
}

// Never returns null. An entry that is no signature or cannot be read gives a check without a
// reader, for which ask answers 0 and endVerify leaves the default state 3.
std::unique_ptr<tenmark::SignatureCheck> SignItemProxy::beginVerify(ALock& operation, int mode) {
  auto check = std::make_unique<tenmark::SignatureCheck>();
  check->window = MainWindow::of(operation);
  if (!entry_kind::isSignature(entry())) return check;
  if (!FileItemProxy::readData(operation, check->raw)) return check;
  const QString archive = QFileInfo(tenmark::TenMarkFile::instance().archivePath()).fileName();
  check->reader = std::make_unique<tenmark::SMimeReader>(&operation, 0, mode == 1,
                                                         tenmark::tenderInfo().lv_nr.toLocal8Bit().toStdString(),
                                                         archive.toLocal8Bit().toStdString());
  // The collector keeps a pointer into the check itself. That holds because the check lives on the
  // heap and cannot be copied, so its address stays the same between the halves.
  check->collector = std::make_unique<tenmark::SignatureCollector>(&check->result.messageText);
  check->reader->setPartHandler(check->collector.get());
  pelmo::MemoryRangeInput input(reinterpret_cast<const unsigned char*>(check->raw.constData()),
                                static_cast<unsigned>(check->raw.size()));
  // Kept apart from the code because ask gives 0 when reading failed, and the connector may answer
  // 0 too: a failed read ends as 2, invalid, a real 0 as 3, undetermined.
  check->read = check->reader->read(input);
  return check;
}

void SignItemProxy::endVerify(tenmark::SignatureCheck& check, std::int32_t code, SignatureResult& result) {
  result = SignatureResult{};
  if (!check.reader) return;
  result.messageText = check.result.messageText;
  result.state = tenmark::SMimeReader::stateOfCode(check.read, code);
  result.digest = QByteArray::fromStdString(check.reader->digest());
  const tenmark::SignatureCollector& collector = *check.collector;
  // Walks the window's tree widgets, so this half belongs on the GUI thread; only ask may run
  // elsewhere.
  const auto index = packageIndex(check.window);
  // The collector adds to both lists together, so one index serves entryNames and printedNames.
  // The loop goes on after a failure to give each failing file its own line: if the connector
  // accepts a message with three files and one has another display path in the tree, the state
  // ends as 2 with one diagnostic and two covered items.
  for (std::size_t i = 0; i < collector.entryNames.size(); ++i) {
    const QString& name = collector.entryNames[i];
    const QString& printed = collector.printedNames[i];
    const auto found = index.find(name);
    // An empty name is an attachment that carried its own content. No package file can be matched
    // to it, so it counts as not found.
    if (name.isEmpty() || found == index.end()) {
      result.state = tenmark::kSignatureInvalid;
      diagnose(result, "file not found : " + printed + "   " + name);
    } else if (found->second->displayPath() == printed) {
      found->second->setSignatureFlag(true);
      result.covered.push_back(found->second);
    } else {
      result.state = tenmark::kSignatureInvalid;
      diagnose(result, "printedName fail : " + found->second->displayPath() + "  " + printed + "   " + name);
    }
  }
}

void SignItemProxy::fillInfo(ALock&, ItemInfo& info) {
  gui_util::BusyScope busy(tmrk::tr("Signature verification"), kWaitCursor);
  // Only the entry's own description is shown. Nothing is verified here, unlike in the cover-sheet
  // item, whose panel runs a full check.
  info.description = entry().description;
  info.help = tmrk_help::tr("Signatures can be verified and exported as an eml file (Outlook Express).");
}

QStringList SignItemProxy::coveredPaths(ALock& operation) {
  QStringList paths;
  QByteArray raw;
  if (!entry_kind::isSignature(entry()) || !FileItemProxy::readData(operation, raw)) return paths;
  // Only the names are wanted: the placeholders are told to the collector and filled with
  // nothing, and the connector is never asked.
  tenmark::MimeReader reader(0, true, "", "", "");
  // A plain MimeReader with an empty hook, because the SMimeReader constructor installs the hook
  // that loads every placeholder's file from the package.
  reader.setFileHook(nullptr, [](void*, const char*, void*, const void* const*) {});
  QString text;
  tenmark::SignatureCollector collector(&text);
  reader.setPartHandler(&collector);
  pelmo::MemoryRangeInput input(reinterpret_cast<const unsigned char*>(raw.constData()),
                                static_cast<unsigned>(raw.size()));
  static_cast<void>(reader.read(input));
  for (const QString& name : collector.entryNames)
    if (!name.isEmpty()) paths.append(name);
  return paths;
}

bool SignItemProxy::exportEml(ALock& operation, const QString& path) {
  QByteArray message;
  // Here the override is wanted, so that the files are filled in. The target is opened only after
  // this succeeds, so a failed read truncates nothing.
  if (!readData(operation, message) || message.isEmpty()) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(message) == message.size();
}

void SignItemProxy::exportEntry(ALock& operation) {
  QWidget* parent = treeItem() ? treeItem()->treeWidget() : nullptr;
  const QString path =
      gui_util::getSaveFileName(QString(), tmrk::tr("eml files (*.eml)"), parent, "eml export", tmrk::tr("eml export"));
  if (path.isEmpty()) return;
  if (!exportEml(operation, path)) {
    QFile::remove(path);
    QMessageBox box(QMessageBox::Warning, tmrk::tr("eml export"), tmrk::tr("Problems occurred"),
                    QMessageBox::NoButton, parent);
    box.addButton(tmrk::tr("OK"), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("IDOK"));
    box.exec();
  }
}

void CoverSignItemProxy::fillInfo(ALock& operation, ItemInfo& info) {
  gui_util::BusyScope busy(tmrk::tr("Signature verification"), kWaitCursor);
  SignatureResult result;
  // Uses verify and not updateState: filling the panel changes neither the icon nor the last
  // state.
  verify(operation, result, 1);
  info.description = FileItemProxy::caption();
  // Only state 2 takes the failure text; an undetermined 3 gets the second text with the digest,
  // like a valid 1.
  const QString signature =
      result.state == tenmark::kSignatureInvalid
          ? tmrk_signature::tr("The cover-sheet signature failed.")
          : tmrk_signature::tr("The cover-sheet signature was made. \nDigest = %1")
                .arg(tenmark::hexText(result.digest));
  info.addRow(tmrk::tr("Bidding text"), result.messageText.trimmed());
  info.addRow(tmrk::tr("Information on signature"), signature);
  info.help = tmrk_help::tr("Signatures can be verified and exported as an eml file (Outlook Express).");
}

void CoverSignItemProxy::open(ALock& operation) {
  gui_util::BusyScope busy(tmrk::tr("Signature verification"), kWaitCursor);
  QByteArray raw;
  if (!FileItemProxy::readData(operation, raw)) return;
  SignatureResult result;
  verify(operation, result, 1);
  // Repeats the steps of endUpdateState, because updateState returns only the state and the cover
  // sheet also needs the digest.
  tenmark::lastSignatureState() = result.state;
  setStateIcon(result.state);
  tenmark::showCoverSheet(&operation, treeItem() ? treeItem()->treeWidget() : nullptr, result.digest);
}
