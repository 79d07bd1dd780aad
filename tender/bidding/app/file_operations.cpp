/*
 * Runs the file work of the bidding application: the start from an exchange file and the results
 * written back, the settings, the open dialogs, export and import. The exchange start, the export
 * and the import share the controller's one TX_FileState, so what one of them changes there is
 * what the next one reads or writes. Reading, checking and showing protocols go through m_files.
 * writeExchangeResult needs an exchange file path set by startFromExchange, and importD84 can fill
 * in a missing bidder address only from settings that loadSettings has read before.
 */
#include "tender/bidding/app/file_operations.h"

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSplitter>
#include <QWidget>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/file_kind.h"
#include "platform/gaeb/gaeb_model.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/labels.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/files/bid_check_2000.h"
#include "tender/bidding/files/bid_check_xml.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/files/export.h"
#include "tender/bidding/files/export_dialog.h"
#include "tender/bidding/files/library_run.h"
#include "tender/bidding/files/message_box.h"
#include "tender/bidding/files/message_protocol.h"

namespace tendrix {
namespace {

// The source text is the lookup key in this context: changing a literal loses its translation, and
// without an installed translation the literal itself is shown.
QString txt(const char* text) { return QCoreApplication::translate("TX_DateiOperationen", text); }

}  // namespace

TX_DateiOperationen::TX_DateiOperationen(TenDrix& controller)
    : m_controller(controller), m_files(controller) {}

// m_exchangeFile is set before the load, so it stays set when the start fails; clearExchangeFile()
// is what empties it. False means that the exchange file or the documents it names could not be
// loaded.
bool TX_DateiOperationen::startFromExchange(const QString& path) {
  m_exchangeFile = path;
  TX_TenmarkExchange& exchange = m_controller.exchange();
  if (!exchange.load(path)) return false;
  m_exchangeTenderPath = exchange.tenderFilePath();
  m_exchangeBidPath = exchange.bidFilePath();
  m_bidFileNew = exchange.isBidFileNew();
  m_controller.storeNulIsEmpty(exchange.nullIsEmpty());
  // The switches of the exchange file are set before openFile, so they are already in place while
  // the documents are loaded.
  TX_FileState& state = m_controller.fileState();
  m_controller.noTotalDiscount = exchange.noTotalDiscount();
  state.noVat = exchange.noVat();
  m_controller.showCsvExport = exchange.showCsvExport();
  state.calc.unitPriceDigits = exchange.unitPriceDigits();
  // The comparison is exact and case-sensitive: "Framework" or an empty contract type gives false.
  state.calc.framework = exchange.contractType() == QLatin1String("framework");
  const bool opened = openFile(m_exchangeBidPath, m_exchangeTenderPath);
  if (!opened) return false;
  // These questions need the loaded document, so they follow openFile; a document without bidder
  // texts skips both.
  if (TX_Completion::hasBidderTexts(state.document.Root())) {
    state.calc.acceptClientDefaults = exchange.acceptClientDefaults(m_controller.mainWindow());
    m_controller.askCompanyData();
  }
  // A new bid file gets its path only after the open succeeded. For an existing one the path stays
  // as it is after openFile.
  if (m_bidFileNew) state.bidPath = m_exchangeBidPath;
  return true;
}

// m_exchangeFile only decides whether anything is written: empty means stand-alone, and the result
// is false with nothing touched. The path to save under comes from the exchange object.
bool TX_DateiOperationen::writeExchangeResult() {
  if (m_exchangeFile.isEmpty()) return false;
  TX_FileState& state = m_controller.fileState();
  TX_Completion completion(state.calc);
  // Notices raised while the totals are computed appear as warnings over the main window; the
  // lambda uses this object, so totals must not outlive it.
  TX_Totals totals(state.calc, [this](TX_NoticeKind, const QString& text) {
    showWarning("currency", m_controller.mainWindow(), QStringLiteral("Tendrix"), text);
  });
  TX_TenmarkExchange& exchange = m_controller.exchange();
  exchange.writeResults(state.document, completion, totals);
  return exchange.save(exchange.path());
}

// The path is kept even when the load fails, so a later saveSettings writes to the place that was
// looked at here.
bool TX_DateiOperationen::loadSettings() {
  m_settingsFile = settingsFilePath();
  return loadSettingsFile(m_settingsFile, m_settings);
}

bool TX_DateiOperationen::saveSettings() {
  // Covers a save without an earlier loadSettings.
  if (m_settingsFile.isEmpty()) m_settingsFile = settingsFilePath();
  if (QWidget* window = m_controller.mainWindow()) {
    // geometry() leaves out the window frame, and QRect::right() is left + width - 1: a window at
    // left 100 with width 800 is stored as left 100, right 899. Without a window the values
    // already in m_settings are saved again.
    const QRect frame = window->geometry();
    m_settings.left = frame.left();
    m_settings.top = frame.top();
    m_settings.right = frame.right();
    m_settings.bottom = frame.bottom();
  }
  // With exactly two panes both widget() calls return a pane; in any other layout the remembered
  // sizes stay. The main splitter contributes heights, the top and bottom ones widths.
  if (QSplitter* main = m_controller.mainSplitter(); main && main->count() == 2) {
    m_settings.mainSize = main->widget(0)->height();
    m_settings.mainSize1 = main->widget(1)->height();
  }
  if (QSplitter* top = m_controller.topSplitter(); top && top->count() == 2) {
    m_settings.topSize = top->widget(0)->width();
    m_settings.topSize1 = top->widget(1)->width();
  }
  // The tree's first column as the user left it; without a tree the remembered width stays.
  if (TX_TreeView* tree = m_controller.tree()) m_settings.tableSize = tree->navigationColumnWidth();
  if (QSplitter* bottom = m_controller.bottomSplitter(); bottom && bottom->count() == 2) {
    m_settings.bottomSize0 = bottom->widget(0)->width();
    m_settings.bottomSize1 = bottom->widget(1)->width();
  }
  return saveSettingsFile(m_settingsFile, m_settings);
}

namespace {

// ExistingFile allows a single file that is there, so first() is the whole choice. The result is
// empty on cancel, and both callers then open nothing.
QString chooseExistingFile(QWidget* parent, const QString& caption, const QString& filters) {
  QFileDialog dialog(parent, caption, QString(), filters);
  dialog.setObjectName(QStringLiteral("open file"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

QString TX_DateiOperationen::openD83Dialog() {
  const QString path = chooseExistingFile(m_controller.mainWindow(), txt("D83 Öffnen der Ausschreibungsdatei"),
                                          QStringLiteral("GAEB90 (*.d83);;GAEB2000 (*.p83);;GAEB-XML (*.x83)"));
  // openFile takes the bid path first, so here only the tender is given. The returned path tells
  // what was chosen, not whether it could be opened.
  if (!path.isEmpty()) openFile(QString(), path);
  return path;
}

QString TX_DateiOperationen::openD84Dialog() {
  const QString path = chooseExistingFile(m_controller.mainWindow(), txt("D84 Öffnen der Angebotsdatei"),
                                          QStringLiteral("GAEB90 (*.d84);;GAEB2000 (*.p84);;GAEB-XML (*.x84)"));
  // The mirror case of openD83Dialog: only the bid path is given and the tender path stays empty.
  if (!path.isEmpty()) openFile(path, QString());
  return path;
}

// Bid "C:/a/offer.x84" with tender "C:/b/bill.x83" gives "offer.x84 - bill.x83 - Tendrix"; without
// the bid it is "bill.x83 - Tendrix", and with neither just "Tendrix".
void TX_DateiOperationen::setCaption(const QString& bidPath, const QString& tenderPath) {
  const auto name = [](const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).fileName(); };
  // The names that are there, then the program's: no part without a name.
  QStringList parts;
  for (const QString& part : {name(bidPath), name(tenderPath)})
    if (!part.isEmpty()) parts << part;
  parts << QCoreApplication::translate("TX_DateiOperationen", "Tendrix");
  if (QWidget* window = m_controller.mainWindow()) window->setWindowTitle(parts.join(QStringLiteral(" - ")));
}

bool TX_DateiOperationen::confirmOverwrite(const QString& path) {
  QFile file(path);
  // Opening for reading serves as the existence test, so a path that cannot be opened, such as
  // that of a new file, passes without a question.
  if (!file.open(QIODevice::ReadOnly)) return false;
  const auto answer =
      showBox("overwrite", m_controller.mainWindow(), QMessageBox::Warning, txt("Tendrix Export"),
              txt("Die Datei '%1' ist bereist vorhanden.\n\nSoll die Datei überschrieben werden?")
                  .arg(path),
              {{QMessageBox::Yes, txt("Ja")}, {QMessageBox::No, txt("Nein")}}, QMessageBox::Yes,
              QMessageBox::No);
  return answer == QMessageBox::No;
}

// True does not mean that a file was written: cancelling the file dialog or refusing to overwrite
// also ends with true. False comes from a missing Award when no section is given, from a code
// without an export kind and from a failed write.
bool TX_DateiOperationen::exportFile(GaebElement* section, int chosenCode, const QString& chosenPath) {
  // Must come first: everything below reads the document, which pending edits have to reach
  // before.
  m_controller.flushEdits();
  TX_FileState& state = m_controller.fileState();
  TX_Export dialog(m_controller.showCsvExport, m_controller.mainWindow(), "Export", true);
  if (!section && !state.document.Find("Award")) return false;
  const QString range = exportRangeName(state.document, section);
  int code = chosenCode;
  // kExportCancelled as the argument means that no code was given, and only then is the export
  // dialog run. Cancelled there, the code has no export kind and the method ends below.
  if (code == kExportCancelled) {
    dialog.setRangeText((section ? txt("Bereich: ") : txt("LV: ")) + range);
    code = dialog.exec();
  }
  const TX_ExportKind* kind = exportKind(code);
  if (!kind) return false;
  QString path = chosenPath;
  if (path.isEmpty()) {
    QFileDialog files(m_controller.mainWindow(), QCoreApplication::translate("TX_DateiOperationen", kind->caption),
                      exportFileName(range, code), QString::fromLatin1(kind->filter));
    files.setObjectName(txt("Export"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.selectFile(exportFileName(range, code));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return true;
    path = files.selectedFiles().first();
    if (path.isEmpty()) return true;
  }
  // The program name goes into the open document itself, not into a copy, and before the overwrite
  // question, so it stays there whatever the answer is.
  if (GaebElement* info = state.document.Find("GAEBInfo")) storeText(*info, "ProgName", "Tendrix");
  if (confirmOverwrite(path)) return true;
  std::unique_ptr<QProgressDialog> progress(makeProgressDialog(txt("Exportiere GAEB Datei")));
  // Lets the progress dialog paint before the export occupies this thread.
  processPendingEvents();
  // The sink refers to the dialog, so it must not be used after progress.reset() below.
  TX_ProgressSink sink(*progress);
  QString protocol;
  bool written = false;
  // The two ways report differently: for CSV the protocol is taken from the document's messages,
  // and only after a failure, while exportGaeb fills protocol and written itself.
  if (code == kExportCsv) {
    written = exportCsv(state.document, path, &sink);
    if (!written) protocol = messageProtocol(&state.document.Messages());
  } else {
    // Handed to exportGaeb as its question about an item whose reference has no target in the
    // exported file; only Yes lets the export go on.
    const auto ask = [this](const GaebElement& item) {
      return showBox("danglingReference", m_controller.mainWindow(), QMessageBox::Warning, QStringLiteral("Tendrix"),
                     txt("Die Position OZ='%1' enthält einen Bezug,\nder in der zu exportierenden Datei nicht mehr "
                         "existiert.\n\nSoll der Export durchgeführt werden?")
                         .arg(TX_Labels::ordinalNumber(&item)),
                     {{QMessageBox::Yes, txt("Ja")}, {QMessageBox::No, txt("Nein")}}, QMessageBox::Yes,
                     QMessageBox::No) == QMessageBox::Yes;
    };
    // The return value and written are separate answers. True with nothing written ends quietly
    // here; false with nothing written goes on to the failure box.
    if (exportGaeb(state.document, code, section, path, ask, protocol, written, &sink) && !written) return true;
  }
  // Takes the progress dialog off the screen before the protocol box can open.
  progress.reset();
  if (written) return true;
  TX_MessageBox box(m_controller.mainWindow(), "Protokoll", true);
  box.showText(QStringLiteral("<html><body><b>") + txt("Auswertung der Speicherung") + QStringLiteral(": ") + path +
               QStringLiteral("</b><br>") + protocolToHtml(protocol) + QStringLiteral("<p><b>") +
               txt("Der Export wurde nicht durchgeführt.") + QStringLiteral("</b>"));
  return false;
}

// True means that a file was chosen and its protocol shown, not that the import worked. Two flags
// steer the rest: read says that the bid file could be loaded, ok that the comparison with the
// tender accepted it; ok can be true only after read.
bool TX_DateiOperationen::importD84(const QString& chosen) {
  // Asked before the file dialog, because a successful import changes the open document.
  if (m_controller.askSave(true) == kSaveCancelled) return false;
  QString path = chosen;
  if (path.isEmpty()) {
    const QStringList filters{txt("alle DA84 (*.d84 *.p84 *.x84)"), QStringLiteral("GAEB90 (*.d84)"),
                              QStringLiteral("GAEB2000 (*.p84)"), QStringLiteral("GAEB-XML (*.x84)"), txt("alle (*.*)")};
    QFileDialog dialog(m_controller.mainWindow(), txt("DA84-Angebotsdatei importieren"), QString(),
                       filters.join(QStringLiteral(";;")));
    dialog.setObjectName(QStringLiteral("import file"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().first();
  }
  if (path.isEmpty()) return false;
  TX_FileState& state = m_controller.fileState();
  platform::gaeb::GXML_GAEB& document = state.document;
  // This result alone selects the reader; the filter picked in the dialog plays no part.
  const std::string kind = platform::gaeb::DetectFileKind(QFile::encodeName(path).toStdString());
  bool read = false;
  bool ok = false;
  QString protocol, report;
  if (kind == "GAEBDAXML") {
    platform::gaeb::GXML_GAEB bid;
    read = m_files.loadXml(bid, path, {}, txt("Lesen der GAEB XML Datei"));
    if (read) {
      // The check runs before the messages are fetched, so that its findings are part of the
      // protocol.
      m_files.checkXml(bid);
      protocol = messageProtocol(&bid.Messages());
      // This checker works on the open document directly, so unlike the branch below nothing has
      // to be converted back.
      TX_AngebotsAbgleichXml checker(document, bid);
      ok = checker.check(state.tenderPath, path);
      report = checker.report();
    } else {
      protocol = messageProtocol(&bid.Messages());
    }
  } else {
    // The order of declaration matters: the callback on bid refers to tender, and locals are
    // destroyed in reverse, so tender outlives bid. The callback is set before the load so that
    // the reader can already ask for the tender.
    platform::gaeb::GAEB_GAEB tender, bid;
    tender.TakeFromXml(document);
    bid.SetTenderDocumentCallback([&tender] { return &tender; });
    read = m_files.loadGaeb90(bid, path, txt("Laden der GAEB Datei"));
    // Fetched here for the case that the load failed; after a successful one it is replaced by the
    // messages including the check's.
    protocol = messageProtocol(&bid.Messages());
    if (read) {
      m_files.checkGaeb2000(bid);
      protocol = messageProtocol(&bid.Messages());
      TX_AngebotsAbgleich2000 checker(tender, bid);
      ok = checker.check(state.tenderPath, path, false);
      report = checker.report();
      // Only an accepted bid replaces the document's content with the converted tender.
      if (ok) {
        // The tender's breakdown of the item numbers survives the conversion there and back.
        std::vector<std::unique_ptr<platform::gaeb::GaebElement>> breakdown;
        // Clones are needed because Clear() below destroys the elements of the document.
        if (platform::gaeb::GaebElement* info = document.Find("Award/BoQ/BoQInfo"))
          for (platform::gaeb::GaebElement* level = childOf(info, "BoQBkdn"); level; level = level->NextSibling())
            breakdown.push_back(level->Clone());
        document.Clear();
        m_files.transferToXml(tender, document);
        // Looked up again, since the earlier pointer went with Clear(). The levels made by the
        // conversion are removed before the kept ones go in, otherwise both sets would stand side
        // by side.
        if (platform::gaeb::GaebElement* info = document.Find("Award/BoQ/BoQInfo")) {
          while (platform::gaeb::GaebElement* level = childOf(info, "BoQBkdn")) info->Remove(level);
          // The schema place of the breakdown, found through a scratch element.
          platform::gaeb::GaebElement* scratch = info->GetOrCreate("BoQBkdn");
          // If scratch is the third child, at becomes 2. Once it is removed, three kept levels go
          // in at 2, 3 and 4 in their old order, and the children that followed move behind them.
          std::size_t at = 0;
          while (info->Children()[at].get() != scratch) ++at;
          info->Remove(scratch);
          for (auto& level : breakdown) info->Insert(at++, std::move(level));
        }
      }
    }
  }
  const QString head = QStringLiteral("<html><body><b>") + txt("Auswertung der D84 Datei") + QStringLiteral(": ") + path +
                       QStringLiteral("</b><br>") + protocolToHtml(protocol);
  if (read) {
    if (ok) {
      // Totals come after the takeover, so they include the imported entries. No notice callback
      // is given here, unlike in writeExchangeResult.
      TX_Totals totals(state.calc);
      if (platform::gaeb::GaebElement* boq = document.Find("Award/BoQ")) {
        totals.boqNetTotal(*boq, false);
        totals.boqNetTotal(*boq, true);
      }
      state.modified = true;
      m_controller.askCompanyData();
    }
    m_files.showProtocol(head + QStringLiteral("<p><b>") + txt("Auswertung der Datenübernahme") +
                         QStringLiteral(": </b><br>") + protocolToHtml(report) + QStringLiteral("<p><b>") +
                         (ok ? txt("Der Import wurde durchgeführt.") : txt("Der Import wurde abgebrochen.")) +
                         QStringLiteral("</b>"));
    if (ok) {
      // A tender marked as without VAT gets no warning about a missing rate.
      if (!state.noVat && !TX_Completion::isVatEntered(document.Root()))
        showWarning("vat", m_controller.mainWindow(), txt("Tendrix"), txt("Die Umsatzsteuer ist nicht eingetragen!"));
      // An address in the document takes precedence; the one from the settings only fills a gap,
      // and the user is told so.
      if (readBidderAddress(document.Root()).isEmpty() && !m_settings.bidder.isEmpty()) {
        writeBidderAddress(document.Root(), m_settings.bidder);
        state.modified = true;
        showInformation("bidderData", m_controller.mainWindow(), QStringLiteral("Tendrix"),
                        txt("Bieterdaten wurden aus den Einstellungen übernommen."));
      }
    }
  } else {
    // No comparison ran, so there is only the protocol of the reading and no takeover report.
    m_files.showProtocol(head + QStringLiteral("<p><b>") + txt("Der Import wurde nicht durchgeführt.") +
                         QStringLiteral("</b>"));
  }
  return true;
}

}  // namespace tendrix
