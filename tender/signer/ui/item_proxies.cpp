// Proxies of entries edited by outside programs, of question catalogues and the classes the
// signature, SIA and service-entry items build on.
#include "tender/signer/ui/item_proxies.h"

#include <QDir>
#include <QFile>

#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/embedded_images.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/document_launcher.h"
#include "tender/signer/ui/gaeb_exchange.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"
#include "tender/signer/xml/file_overview_reader.h"

namespace tenmark {

namespace {

constexpr int kGaebBid = 14;
constexpr int kGaebBidAlt = 106;
constexpr int kCatalogue = 107;
constexpr int kCatalogueAlt = 108;

// False means the file could not be opened, and out is then untouched. An empty file gives true
// and empty bytes.
bool readDiskFile(const QString& path, QByteArray& out) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  out = file.readAll();
  return true;
}

}  // namespace

// Replaces only the part after the last dot: "lot.v2.x83" becomes "lot.v2.gaeb", and "lot" without
// a dot becomes "lot.gaeb".
QString exchangeFileName(const QString& entryName) {
  const qsizetype dot = entryName.lastIndexOf('.');
  return (dot < 0 ? entryName : entryName.left(dot)) + ".gaeb";
}

AbstractLvItemProxy::AbstractLvItemProxy(const ContentEntry& entry)
    : FileItemProxy(entry),
      m_exchangeFileName(exchangeFileName(entry.name)),
      m_process(new QProcess(this)),
      m_results(std::make_unique<GaebResultSummary>()) {
  m_editMode = true;
  // import runs whenever the process finishes, whatever its exit code; whether there is anything
  // to import is decided there by the files on disk.
  connect(m_process, &QProcess::finished, this, &AbstractLvItemProxy::import);
}

// The entry's own path comes first. Types 14 and 106 add two companion files, other types only a
// non-empty info file. Types 1 and 105 add none, the same exception that infoFileName makes.
QStringList AbstractLvItemProxy::packagePaths() const {
  QStringList paths{path()};
  const ContentEntry& e = entry();
  if (e.dattyp == kGaebBid || e.dattyp == kGaebBidAlt) {
    paths << folderPath() + e.name_83 << folderPath() + e.name_infoxml;
  } else if (!e.name_infoxml.isEmpty() && e.dattyp != 1 && e.dattyp != 105) {
    paths << folderPath() + e.name_infoxml;
  }
  return paths;
}

QString AbstractLvItemProxy::workDir() const {
  return TenMarkFile::instance().tempFolder() + folderPath();
}

// Only the file name is taken from filePath; the entry is looked up in this proxy's package
// folder. An existing copy on disk is overwritten, and a short write counts as failure.
bool AbstractLvItemProxy::extract(ALock& operation, const QString& filePath) {
  QByteArray bytes;
  const QString name = folderPath() + QFileInfo(filePath).fileName();
  if (!TenMarkFile::instance().readFile(&operation, name.toUtf8().constData(), bytes, true))
    return false;
  // QFile does not create missing folders, so the target folder has to exist before the file is
  // opened.
  QDir().mkpath(QFileInfo(filePath).absolutePath());
  QFile file(filePath);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Does nothing unless m_resultsPending is set, as import does. The results are loaded before the
// panel is told, because fillInfo reads m_results and loads nothing itself.
bool AbstractLvItemProxy::refresh(ALock& operation) {
  if (!m_resultsPending) return false;
  loadResults(operation);
  if (MainWindow* window = MainWindow::of(operation)) window->showItemInfo(operation, this, true);
  m_resultsPending = false;
  return true;
}

void AbstractLvItemProxy::loadResults(ALock& operation) {
  // Starts from "not finished": one open position and visitState 1. A missing or unreadable info
  // file leaves it that way, and only results without open positions raise the state to 2.
  m_results->markIncomplete();
  entry().visitState = 1;
  if (entry().name_infoxml.isEmpty()) return;
  QByteArray bytes;
  const QString name = folderPath() + entry().name_infoxml;
  if (!TenMarkFile::instance().readFile(&operation, name.toUtf8().constData(), bytes, false)) return;
  GaebExchange::readResults(*m_results, bytes);
  if (m_results->openItems() == 0) entry().visitState = 2;
}

QMap<QString, QString> AbstractLvItemProxy::values(ALock& operation) {
  if (m_resultsPending) refresh(operation);
  return m_results->attributes;
}

void AbstractLvItemProxy::fillInfo(ALock&, ItemInfo& info) {
  info.description = entry().description;
  info.help =
      editMode()
          ? tmrk_gaeb::tr(
                "Double-click (or mark and hit return) to start the application associated "
                "with this file type (e.g. %1). Data will be imported when you save and exit "
                "this external application.")
                .arg(applicationName())
          : tmrk_gaeb::tr("Go the the \"contract documents\" tab to open and edit the GAEB-file.");
  if (m_results->isEmpty()) {
    info.addRow(tmrk::tr("Status"), mustEditText());
    return;
  }
  info.addRow(tmrk::tr("Status"), m_results->amountText());
  info.addRow(tmrk::tr("Final amount incl. VAT (without discount)"), m_results->grossText());
  info.addRow(tmrk::tr("Discount"), m_results->discountText());
  info.addRow(tmrk::tr("Processing status"), m_results->progressText());
}

void AbstractLvItemProxy::import() {
  // The window the entry is shown in; the import's own steps are that window's.
  MainWindow* window = MainWindow::of(treeItem() ? treeItem()->treeWidget() : nullptr);
  m_operation.window = window;
  if (!window || !window->isWritable()) return;
  const QString exchange = exchangeFilePath();
  const QString result = resultFilePath();
  // Both files are needed. If one is missing, the import ends with the package and the results
  // unchanged.
  if (!QFileInfo::exists(exchange) || !QFileInfo::exists(result)) return;
  TenMarkFile& file = TenMarkFile::instance();
  // The results replace the entry's info file, which the panel, the integrity check and the
  // signature read; a copy under another name would leave the old totals in force.
  const QString infoName = infoFileName();
  for (const QString& disk : {exchange, result}) {
    QByteArray bytes;
    if (!readDiskFile(disk, bytes)) continue;
    if (disk == exchange) {
      // The results are read from the complete bytes first; what goes into the package is the
      // version returned by withoutFolders.
      GaebExchange::readResults(*m_results, bytes);
      bytes = GaebExchange::withoutFolders(bytes);
    }
    // The exchange file is stored under the info file's name, the result file under its own name
    // from disk.
    const QByteArray name = (folderPath() + (disk == exchange ? infoName : QFileInfo(disk).fileName())).toUtf8();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    file.addOrReplaceFile(&m_operation, name.constData(), data, data + bytes.size());
    // Removing the working copy keeps the next end of the process from importing the same data
    // again, since the existence test above then fails.
    QFile::remove(disk);
  }
  m_resultsPending = true;
  afterImport();
  // Must precede refresh, because loadResults finds the info file through this field. On a first
  // import the field could still be empty, and the new results would not be read back.
  entry().name_infoxml = infoName;
  refresh(m_operation);
  // The bid form takes the new totals with the bill, as its price rule promises the bidder.
  window->fillFormSilently(m_operation);
  // The changed entry goes into the key table with the files, and the status bar counts them.
  file.applyModifications(&m_operation);
}

// An existing info file keeps its name, except for types 1 and 105. For an entry "lot.x84" of type
// 14 whose info file is "lot.xml" the result is "lot.xml"; with no info file, or with type 1, it
// is "lot.gaeb".
QString AbstractLvItemProxy::infoFileName() const {
  const ContentEntry& e = entry();
  const bool request = e.dattyp == 1 || e.dattyp == 105;
  return !request && !e.name_infoxml.isEmpty() ? e.name_infoxml : m_exchangeFileName;
}

void ExcelLVItemProxy::open(ALock& operation) {
  const QString sheet = workDir() + m_sheetName;
  if (!extract(operation, sheet)) return;
  // No program is associated with spreadsheets here; the opening ends without a message.
  LOG4CXX_DEBUG(mainLogger(),
                "ExcelLVItemProxy::open(" << sheet.toStdString() << "): no associated program");
}

QString ExcelLVItemProxy::mustEditText() const { return tr("Excel price list must be edited!"); }

}  // namespace tenmark

QPixmap QAItemProxy::icon() const { return gui_util::questionCatalogueImage(); }

namespace {

// The context is the caller's QStringList. The length is passed on, so the text need not end in a
// null byte, and fromUtf8 makes a copy that outlives the reader's buffer.
int collectCatalogueText(void* context, const char* text, unsigned length) {
  static_cast<QStringList*>(context)->append(
      QString::fromUtf8(text, static_cast<qsizetype>(length)));
  return 0;
}

const tenmark::CatalogueTextCallback kCollectCatalogueTexts{&collectCatalogueText};

}  // namespace

void QAItemProxy::fillInfo(ALock& operation, ItemInfo& info) {
  QByteArray bytes;
  if (!readData(operation, bytes) || bytes.isEmpty()) return;
  QStringList texts;
  int state = 0;
  tenmark::readCatalogueFileOverview(bytes.constData(), static_cast<std::size_t>(bytes.size()),
                                     &texts, &kCollectCatalogueTexts, &state);
  if (texts.isEmpty()) return;
  info.description = texts.first();
  // The first text is the description, the rest are label and value pairs. Five texts give the
  // rows (1, 2) and (3, 4); with four, text 3 has no partner and is left out.
  for (qsizetype i = 1; i + 1 < texts.size(); i += 2) info.addRow(texts[i], texts[i + 1]);
}

// Returns whether the entry could be read, not whether it is complete; that is what stillOpen
// tells. On a read failure stillOpen is true and visitState keeps its old value.
bool QAItemProxy::checkCatalogue(ALock& operation, bool& stillOpen) {
  stillOpen = true;
  QByteArray bytes;
  if (!readData(operation, bytes)) return false;
  entry().visitState = 1;
  QStringList texts;
  int state = 0;
  tenmark::readCatalogueFileOverview(bytes.constData(), static_cast<std::size_t>(bytes.size()),
                                     &texts, &kCollectCatalogueTexts, &state);
  if (state == tenmark::FileOverviewReader::kAllAnswered) {
    entry().visitState = 2;
    stillOpen = false;
  }
  // visitState is set by plain assignment, which tells the view nothing, so a repaint is requested
  // here.
  if (treeItem() && treeItem()->treeWidget()) treeItem()->treeWidget()->viewport()->update();
  return true;
}

void QAItemProxy::open(ALock& operation) {
  if (launcher()) {
    // While the earlier launcher is running, another open does nothing. One that has ended is
    // dropped first, so the entry can be opened again.
    if (launcher()->running()) return;
    setLauncher(nullptr);
  }
  if (entry().dattyp != tenmark::kCatalogue && entry().dattyp != tenmark::kCatalogueAlt) return;
  auto rulecheck = std::make_unique<tenmark::QuestionCatalogueLauncher>(this, MainWindow::of(operation));
  // The launcher is kept only if both steps succeed. Otherwise it is destroyed on return, and the
  // next open starts with a new one.
  if (rulecheck->prepare(operation) && rulecheck->launch()) setLauncher(std::move(rulecheck));
}

