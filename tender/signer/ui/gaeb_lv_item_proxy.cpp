// The bill-of-quantities item: the exchange with the bidding application and printing through
// the print tool.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/embedded_images.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/gaeb_exchange.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/outside_program.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

// The types come in pairs: when a result is taken over, afterImport() turns 1 into 14 and 105 into
// 106.
constexpr int kGaebRequest = 1;
constexpr int kGaebRequestAlt = 105;
constexpr int kGaebBid = 14;
constexpr int kGaebBidAlt = 106;
// The bidding application had nothing to take over.
constexpr int kNothingToImport = 1;
// The package's QR-code print flags: the print tool prints the code.
constexpr uint32_t kPrintQrCodeFlag = 2;
// How long one round of the print tool's wait may keep the events waiting.
constexpr int kPrintEventSliceMs = 1000;

bool isRequestType(int dattyp) { return dattyp == kGaebRequest || dattyp == kGaebRequestAlt; }

// Replaces the last character only, so "lot.d83" becomes "lot.d84" and "LOT.X83" becomes
// "LOT.X84". An empty name stays empty, which also keeps the index valid.
QString bidNameOf(const QString& name) {
  if (name.isEmpty()) return name;
  QString bid = name;
  bid[bid.size() - 1] = QLatin1Char('4');
  return bid;
}

void critical(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, applicationName(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void warning(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, applicationName(), text, QMessageBox::Ok, QMessageBox::Ok);
}

}  // namespace

// Both names are fixed here whichever kind the entry is: a request derives the bid's name from its
// own, and a bid takes the request's name from name_83. The later steps use the two names without
// asking again where they came from.
GaebLvItemProxy::GaebLvItemProxy(const ContentEntry& entry)
    : AbstractLvItemProxy(entry),
      m_requestName(isRequestType(entry.dattyp) ? entry.name : entry.name_83),
      m_bidName(entry.dattyp == kGaebBid || entry.dattyp == kGaebBidAlt ? entry.name
                                                                         : bidNameOf(entry.name)) {
  // start() does not wait for the program, so a failed start is reported through this signal.
  connect(m_process, &QProcess::errorOccurred, this, &GaebLvItemProxy::startFailed);
}

GaebLvItemProxy::~GaebLvItemProxy() = default;

QPixmap GaebLvItemProxy::icon() const { return gui_util::gaebImage(); }

QString GaebLvItemProxy::mustEditText() const { return tmrk::tr("GAEB-file must be edited!"); }

bool GaebLvItemProxy::isRequest() const { return isRequestType(entry().dattyp); }

// Writes the request, an existing bid and the exchange file into the working folder, then starts
// the bidding application and returns without waiting for it. import() deals with what the program
// leaves behind.
void GaebLvItemProxy::open(ALock& operation) {
  // Tendrix already runs on this bill: its files stay as they are, and it is not started twice.
  if (m_process->state() != QProcess::NotRunning) {
    LOG4CXX_DEBUG(mainLogger(), "GaebLvItemProxy::open: Tendrix runs on this bill already");
    return;
  }
  // Kept because startFailed() has no operation of its own and needs one to find the window for
  // its message.
  m_operation = operation;
  const QString requestPath = workDir() + m_requestName;
  const QString bidPath = workDir() + m_bidName;
  QDir().mkpath(workDir());
  // A request has no bid file yet, so only a bid entry has to extract one. The chain stops at the
  // first failure, and the program is not started with an incomplete set of files.
  const bool written = extract(operation, requestPath) && (isRequest() || extract(operation, bidPath)) &&
                       writeExchangeFile(requestPath, bidPath);
  MainWindow* const window = MainWindow::of(operation);
  if (!written) {
    critical(window, tr("Error writing data to file system.") + "\n" + tr("Cannot start Tendrix."));
    return;
  }
  if (window && window->hasKindEntries())
    warning(window, tr("The package is signed.") + "\n" + tr("The file will be opened read-only."));
  // The exchange file is passed by its bare name, so the working folder has to be set before the
  // start.
  m_process->setWorkingDirectory(workDir());
  m_process->setProgram(outsideProgram("tendrix.exe"));
  m_process->setArguments({QStringLiteral("-tenmark"), m_exchangeFileName});
  LOG4CXX_DEBUG(mainLogger(), "GaebLvItemProxy::open: " << m_process->program().toStdString() << " -tenmark "
                                                        << m_exchangeFileName.toStdString());
  m_process->start();
  markVisited();
}

void GaebLvItemProxy::startFailed(QProcess::ProcessError error) {
  // Other process errors are left to import(), which recognises a crash by the exit status.
  if (error != QProcess::FailedToStart) return;
  LOG4CXX_WARN(mainLogger(), "GaebLvItemProxy: " << m_process->program().toStdString() << " did not start");
  critical(MainWindow::of(m_operation), tr("Cannot start Tendrix."));
}

bool GaebLvItemProxy::writeExchangeFile(const QString& requestPath, const QString& bidPath) {
  QFile file(exchangeFilePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // For a request the bid file is marked as new, matching open(), which extracts no bid in that
  // case.
  const QByteArray bytes = GaebExchange::latin1Bytes(GaebExchange::write(requestPath, bidPath, isRequest()));
  // Fewer bytes written than asked for counts as failure, and open() then does not start the
  // program.
  const bool complete = file.write(bytes) == bytes.size();
  file.close();
  return complete && file.error() == QFileDevice::NoError;
}

// Filters out every case with nothing to take over before the base class does the import: no
// writable window, an error, status 1, a signed package, a missing result. The messages appear
// only for an error and for a signed package.
void GaebLvItemProxy::import() {
  // The window the entry is shown in; the import's own steps are that window's.
  MainWindow* window = MainWindow::of(treeItem() ? treeItem()->treeWidget() : nullptr);
  m_operation.window = window;
  if (!window || !window->isWritable()) return;
  // A crash counts as failure; the status is the low byte read as signed.
  const int status = m_process->exitStatus() == QProcess::CrashExit
                         ? -1
                         : signedExitStatus(m_process->exitCode());
  // An exit code of 255 is read as -1 and so lands here together with a crash.
  if (status < 0) {
    critical(window, tr("Tendrix finished with errors.") + "\n" + tr("No data imported."));
    return;
  }
  if (status == kNothingToImport) return;
  // Asked again although open() has already warned, since the package may have been signed while
  // the program was running.
  if (window->hasKindEntries()) {
    warning(window, tr("The package is signed.") + "\n" + tr("No data imported."));
    return;
  }
  // For a request the bid is new, so a missing result file means that none was made, and the entry
  // stays a request.
  if (isRequest() && !QFileInfo::exists(resultFilePath())) return;
  AbstractLvItemProxy::import();
}

// Turns a request entry into a bid entry after its first import. The changed type makes
// isRequest() false, so a further import leaves the entry alone and the next open() extracts the
// bid as well.
void GaebLvItemProxy::afterImport() {
  if (!isRequest()) return;
  ContentEntry& e = entry();
  e.name = m_bidName;
  e.name_83 = m_requestName;
  e.name_infoxml = exchangeFileName(m_bidName);
  e.dattyp = e.dattyp == kGaebRequest ? kGaebBid : kGaebBidAlt;
  if (treeItem()) treeItem()->setText(0, m_bidName);
}

// Runs the print tool on freshly extracted files and waits for its end. The PDF's path is returned
// in every case, also when the tool did not start, so the path alone does not show that a file was
// made.
QString GaebLvItemProxy::printToPdf(bool interactive) {
  TenMarkFile& file = TenMarkFile::instance();
  const QString folder = file.tempDir() + folderPath();
  QDir().mkpath(folder);
  const QString requestFile = folder + m_requestName;
  const QString bidFile = folder + m_bidName;
  // Cuts at the first dot, so "lot.1.d83" gives "lot.pdf".
  const QString pdf = QFileInfo(folder + m_requestName.section('.', 0, 0) + ".pdf").absoluteFilePath();
  QFile::remove(pdf);  // an earlier run's PDF must not stand in for this one

  QStringList arguments;
  // A file that cannot be extracted is left out together with its switch. The paths are made
  // absolute because the tool runs in the application's folder, where a relative path would point
  // elsewhere.
  if (extract(m_operation, requestFile))
    arguments << QStringLiteral("-d83") << QFileInfo(requestFile).absoluteFilePath();
  if (!isRequest() && extract(m_operation, bidFile))
    arguments << QStringLiteral("-d84") << QFileInfo(bidFile).absoluteFilePath();
  arguments << QStringLiteral("-outpdf") << pdf;
  if (isRequest()) arguments << QStringLiteral("-blankett");
  arguments << QStringLiteral("-deckblatt") << QStringLiteral("-term");
  if (!interactive) arguments << QStringLiteral("-nogui");
  // Only this one bit is tested: a value of 3 gives 3 & 2 = 2 and the code is printed, while 1
  // gives 0 and adds "-noqrcode".
  if (!(file.printQrCode & kPrintQrCodeFlag)) arguments << QStringLiteral("-noqrcode");

  QProcess process;
  process.setWorkingDirectory(QCoreApplication::applicationDirPath());
  process.start(outsideProgram("lvprint.exe"), arguments);
  if (!process.waitForStarted()) {
    LOG4CXX_WARN(mainLogger(), "printToPdf: the print tool did not start");
    return pdf;
  }
  // Events are handled during the wait so that the windows keep responding. The short wait for the
  // process stops the loop from spinning when there are no events.
  while (process.state() != QProcess::NotRunning) {
    QApplication::processEvents(QEventLoop::AllEvents, kPrintEventSliceMs);
    process.waitForFinished(20);
  }
  return pdf;
}

void GaebLvItemProxy::print() { printToPdf(true); }

// Runs the tool without its own windows. The path is appended whatever the outcome, and the answer
// is true in every case.
bool GaebLvItemProxy::collectForPrint(ALock& operation, QStringList& pdfFiles, QStringList&) {
  m_operation = operation;
  pdfFiles.append(QDir::toNativeSeparators(printToPdf(false)));
  return true;
}

}  // namespace tenmark
