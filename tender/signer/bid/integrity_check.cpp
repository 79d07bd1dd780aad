/*
 * Runs the integrity check over one root item of the main window's tree and posts the findings as
 * events. run starts with checkForms, which reads the PDF forms into one FieldMap; checkGaebAndQa
 * then walks the bills and catalogues, and applyFormRules and applyPackageRules test the map. Each
 * step returns an error count, and the sum decides the result. The fields of a form share one
 * DocumentCheck, so clearing the map writes the form states. A cancel travels as CancelException
 * from cancelPoint up to run. listUnopenedDocuments is a separate walk that run does not use.
 */
#include "tender/signer/bid/integrity_check.h"

#include <QApplication>
#include <QThread>

#include <memory>
#include <optional>
#include <vector>

#include "tender/signer/model/package/form_rules.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"
#include "tender/signer/xml/file_overview_reader.h"

namespace tenmark {

namespace {

constexpr int kPdfForm = 13;
constexpr int kBatchFolder = 10;
constexpr int kWaitCursor = 3;

bool isBatchFolder(const ContentEntry& e) { return e.folder && e.dattyp == kBatchFolder; }

pelmo::ByteString toBytes(const QByteArray& bytes) {
  return pelmo::ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString latin1(const pelmo::ByteString& bytes) {
  return QString::fromLatin1(bytes.c_str(), static_cast<qsizetype>(bytes.size()));
}

// Collects depth first in tree order, which decides which form wins in checkForms when two have a
// field of the same name. An item without a proxy is passed over together with its children.
void collectForms(QTreeWidgetItem* item, std::vector<ProxyRef>& forms) {
  if (!item) return;
  for (int i = 0; i < item->childCount(); ++i) {
    DokuListViewItem* child = DokuListViewItem::fromItem(item->child(i));
    if (!child || !child->proxy()) continue;
    const ContentEntry& entry = child->proxy()->entry();
    if (entry.dattyp == kPdfForm)
      forms.push_back(child->proxy());
    else if (entry.folder)
      collectForms(child, forms);
  }
}

int ignoreText(void*, const char*, unsigned) { return 0; }
const CatalogueTextCallback kIgnoreTexts{&ignoreText};

// True while the catalogue has unanswered questions (also when it cannot be read). Read here
// rather than through the item, which repaints its view: the check may run on a worker.
bool catalogueOpen(ALock* context, DokuItemProxy& proxy) {
  QByteArray bytes;
  if (!context || !proxy.readData(*context, bytes)) return true;
  // Starts as unanswered, so a catalogue for which the reader sets no state counts as open.
  int state = FileOverviewReader::kNoAnswer;
  readCatalogueFileOverview(bytes.constData(), static_cast<std::size_t>(bytes.size()), nullptr, &kIgnoreTexts, &state);
  return state != FileOverviewReader::kAllAnswered;
}

}  // namespace

IntegrityCheckStruct::GaebResultQuery& IntegrityCheckStruct::gaebResultQuery() {
  static GaebResultQuery query;
  return query;
}

bool IntegrityCheckStruct::formDiffersFromPackage(ALock* context, const QByteArray& pdf, const QString& path) {
  // The form filled on a scratch copy; the package keeps its bytes.
  QByteArray scratch;
  return TenMarkFile::instance().updateForm(context, scratch, pdf, path.toUtf8().constData());
}

IntegrityCheckStruct::FormPriceCheck& IntegrityCheckStruct::formPriceCheck() {
  // Starts out with the package's own check, unlike gaebResultQuery, which starts empty. One
  // instance serves the whole process.
  static FormPriceCheck check = &IntegrityCheckStruct::formDiffersFromPackage;
  return check;
}

// postEvent hands the event to Qt, which deletes it after delivery, and may be called from a
// worker thread.
void IntegrityCheckStruct::post(const QString& text, int severity) {
  if (receiver) QApplication::postEvent(receiver, new IntegrityMessageEvent(severity, text));
}

// Must be called inside the try block of run. The steps call it per form, rule or field, so a
// cancel takes effect at the next of these.
void IntegrityCheckStruct::cancelPoint() const {
  if (cancelled || (cancelledBy && *cancelledBy)) throw CancelException();
}

bool IntegrityCheckStruct::run() {
  // The busy display belongs to the GUI thread; the wizard's worker shows its own progress.
  std::optional<gui_util::BusyScope> busy;
  if (QThread::currentThread() == QCoreApplication::instance()->thread())
    busy.emplace(QCoreApplication::translate("IntegrityCheckStruct", "Checking integrity"), kWaitCursor);
  // Declared outside the try block so that the cancel path can clear it too.
  FieldMap map;
  try {
    QString missing;
    if (!DokuListView::checkEntries(missing)) post(missing, 2);
    MainWindow* window = MainWindow::of(context);
    QTreeWidgetItem* contract = window ? window->rootItems().item(1) : nullptr;
    // Has to come first, because it fills the map the two rule steps read. The later steps run
    // even after errors, so one run reports all their findings.
    int errors = checkForms(map);
    errors += checkGaebAndQa(contract, 0);
    errors += applyFormRules(map);
    errors += applyPackageRules(map);
    if (errors == 0) {
      post(tmrk_integrity::tr("The integrity check was successful"), 0);
      post("\n" + tmrk_integrity::tr("(Bidder responsibility)."), -1);
    }
    // Drops the last references to the form records, whose destructors write the states and post
    // the repaints.
    map.clear();
    return errors == 0;
  } catch (const CancelException&) {
    map.clear();
    return true;
  }
}

int IntegrityCheckStruct::checkForms(FieldMap& map) {
  std::vector<ProxyRef> forms;
  if (MainWindow* window = MainWindow::of(context)) collectForms(window->rootItems().item(1), forms);
  int count = 0;
  for (const ProxyRef& proxy : forms) {
    cancelPoint();
    QByteArray bytes;
    const QString path = proxy->path();
    if (!TenMarkFile::instance().readFile(context, path.toUtf8().constData(), bytes, false)) continue;
    // From here on, leaving the iteration writes the form's state unless a field in the map keeps
    // the record. A form whose fields cannot be read therefore gets 0, while one whose bytes
    // cannot be read keeps its old state.
    auto document = std::make_shared<DocumentCheck>(proxy);
    if (const FormPriceCheck& differs = formPriceCheck(); differs && differs(context, bytes, path)) {
      ++count;
      post(QCoreApplication::translate(
               "MainWindow",
               "The sum of the final bid does not match the amount calculated in the GAEB file."),
           2);
    }
    PdfFormReader reader;
    if (!reader.read(toBytes(bytes))) continue;
    // A form with this field is judged by it alone: "1" passes and other values count one error.
    // Its fields stay out of the map, so the rules see them as absent.
    if (const auto flag = reader.fields.find("an_pruefung"); flag != reader.fields.end()) {
      if (!(flag->second.value == pelmo::ByteString("1"))) {
        ++count;
        post(tmrk_integrity::tr("form not completely filled."), 2);
      }
      continue;
    }
    // A field name that occurs in two forms keeps the value and record of the later one.
    for (const auto& [name, field] : reader.fields)
      map[name] = FieldValue{field.appearanceText(), document};
  }
  return count;
}

// Errors inside a batch folder only make that batch count as failed. With three batches of which
// two fail, nothing is added, as one is complete; if all three fail, errors grows by 3 and one
// summary is posted. Bills and catalogues outside a batch count directly.
int IntegrityCheckStruct::checkGaebAndQa(QTreeWidgetItem* item, int depth) {
  if (!item) return 0;
  int errors = 0, folders = 0, failedFolders = 0;
  for (int i = 0; i < item->childCount(); ++i) {
    DokuListViewItem* child = DokuListViewItem::fromItem(item->child(i));
    if (!child || !child->proxy()) continue;
    DokuItemProxy& proxy = *child->proxy();
    ContentEntry& entry = proxy.entry();
    if (isBatchFolder(entry)) {
      ++folders;
      if (checkGaebAndQa(child, depth + 1) > 0) ++failedFolders;
    } else if (entry_kind::isGaeb(entry)) {
      const int n = checkGaebDocument(proxy);
      errors += n;
      // A bill has no DocumentCheck, so its state is written here at once, with the same values: 2
      // without findings, 1 with some.
      entry.visitState = n == 0 ? 2 : 1;
      postItemRepaint(proxy.treeItem());
    } else if (dynamic_cast<QAItemProxy*>(&proxy)) {
      if (catalogueOpen(context, proxy)) {
        post(tmrk_gaeb::tr("%1 is not fully completed.").arg(proxy.caption()), 1);
        errors += 1;
      }
    }
  }
  if (depth == 0) {
    // Sets the level of the summary messages, not the error count.
    const int severity = TenMarkFile::instance().allowIncompleteGaeb ? 1 : 2;
    if (folders == 0 && errors > 0)
      post(tmrk_gaeb::tr("GAEB file and/or QA file not completed."), severity);
    if (folders > 0 && failedFolders == folders) {
      errors += failedFolders;
      post(tmrk_gaeb::tr("Not at least one batch completed."), severity);
    }
  }
  return errors;
}

// Returns the number of findings, not of open items: with 4 open items, no VAT text and a currency
// the result is 2, or 1 when dontCheckVat is set. Without a result there is nothing more to read,
// so it stops at 1.
int IntegrityCheckStruct::checkGaebDocument(DokuItemProxy& proxy) {
  const QString title = proxy.caption();
  const GaebResultQuery& query = gaebResultQuery();
  // Calling an empty std::function throws, so a missing query is replaced by a default result with
  // present false.
  const GaebResultInfo result = query ? query(context, proxy) : GaebResultInfo{};
  if (!result.present) {
    post(tmrk_gaeb::tr("%1 is not fully completed.").arg(title), 1);
    return 1;
  }
  int n = 0;
  if (result.openItems > 0) {
    ++n;
    post(tmrk_gaeb::tr("%1 is not fully completed.").arg(title), 1);
  }
  if (!TenMarkFile::instance().dontCheckVat && result.vatText.isEmpty()) {
    ++n;
    post(tmrk_gaeb::tr("%1 the value for the income tax has not been entered. ").arg(title), 1);
  }
  if (result.currency.isEmpty()) {
    ++n;
    post(tmrk_gaeb::tr("%1 the currency has not been entered.").arg(title), 1);
  }
  return n;
}

int IntegrityCheckStruct::applyFormRules(FieldMap& map) {
  // Built anew for each run, because removeFields below changes the rules.
  BuiltInRuleList rules;
  addFormRuleTables(rules);
  if (const RuleList* packageRules = TenMarkFile::instance().ruleList.get()) {
    // Fields named by the package's own rules are taken out of the built-in ones, so the package
    // decides about them. A rule left without fields is dropped; a conditional one would otherwise
    // still mark its trigger's form examined.
    const QStringList names = packageRules->fieldNames();
    std::erase_if(rules, [&](const std::shared_ptr<BuiltInRule>& rule) {
      rule->removeFields(names);
      return rule->isEmpty();
    });
  }
  int count = 0;
  for (const auto& rule : rules) {
    cancelPoint();
    QString message;
    if (!rule->check(map, message)) {
      ++count;
      post(message, 2);
    }
  }
  return count;
}

int IntegrityCheckStruct::applyPackageRules(FieldMap& map) {
  RuleList* rules = TenMarkFile::instance().ruleList.get();
  if (!rules) return 0;
  FieldValues values;
  for (const auto& [name, field] : map) {
    cancelPoint();
    values.insert(latin1(name), latin1(field.value));
  }
  int errors = 0;
  for (const auto& rule : *rules) {
    cancelPoint();
    // The sense is the reverse of BuiltInRule::check: a satisfied rule is the one that acts and
    // may report an error. hasActions must be asked before actions is dereferenced.
    if (rule->isSatisfied(values) && rule->hasActions()) {
      for (const auto& action : *rule->actions()) {
        if (action->isMessage()) {
          // The cast relies on isMessage being true only for an ErrorMsgAction.
          const auto& shown = static_cast<const ErrorMsgAction&>(*action);
          const RuleMessage message(shown.text(), shown.level());
          // A message of level 1 is posted but does not keep the run from succeeding.
          if (message.level >= 2) ++errors;
          post(message.text, message.level);
        }
        action->execute();
      }
    }
    for (const QString& name : rule->fieldNames()) {
      const auto it = map.find(pelmo::ByteString(name.toLatin1().constData()));
      // Names that no form in the map has are passed over, as there is no record to mark.
      if (it == map.end() || !it->second.document) continue;
      DocumentCheck& document = *it->second.document;
      document.examined = true;
      if (errors > 0) document.failed = true;
    }
  }
  return errors;
}

void IntegrityCheckStruct::listUnopenedDocuments(QTreeWidgetItem* item) {
  if (!item) return;
  for (int i = 0; i < item->childCount(); ++i) {
    DokuListViewItem* child = DokuListViewItem::fromItem(item->child(i));
    if (!child || !child->proxy()) continue;
    const DokuItemProxy& proxy = *child->proxy();
    const ContentEntry& entry = proxy.entry();
    // A folder of type 16 is not entered, so nothing below it is reported.
    if (proxy.isFolder() && entry.dattyp != 16) listUnopenedDocuments(child);
    const bool document = !proxy.isFolder() && !entry_kind::isSignature(entry);
    // Signatures, bills and the three listed types are left out even when unvisited. With a null
    // receiver the tree is walked but nothing is posted.
    if (document && !entry_kind::isGaeb(entry) && entry.dattyp != 107 && entry.dattyp != 108 &&
        entry.dattyp != 102 && !entry.visited && receiver)
      QApplication::postEvent(receiver, new UnopenedDocumentEvent(child));
  }
}

}  // namespace tenmark
