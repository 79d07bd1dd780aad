/*
 * Runs the support dialog and its two worker threads. The analysis thread goes through its steps
 * in a fixed order and hands status texts and the finished report to the dialog's thread as queued
 * calls, because Qt widgets may be touched only there; the progress thread moves the bar the same
 * way. Both threads start together on the check button. The analysis object is shared: the thread
 * fills it, then the dialog builds the report from it for showing, saving and sending. Each way of
 * closing asks the threads to stop first.
 */
#include "tender/tools/diagkit/diagkit_dlg.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <chrono>
#include <thread>

#include "tender/tools/diagkit/support_page.h"

namespace diagkit {

namespace {

// Exit code of an analysis that was stopped between two steps; a completed run gives 0.
constexpr std::uint32_t kStopped = 0x1000000Du;
constexpr std::uint32_t kStepPauseMs = 750;
constexpr std::uint32_t kLastPauseMs = 1000;
constexpr std::uint32_t kTickMs = 500;
constexpr std::uint32_t kCloseLimitMs = 5000;

// Dialog units of "MS Sans Serif" 8 point: 6 x 13 pixels per 4 x 8 units.
QRect units(int x, int y, int width, int height) {
  // Multiplied before dividing, since 6 / 4 alone would be 1 in integers. Fractions are dropped:
  // units(25, 223, 463, 48) gives x 37, y 362, width 694 and height 78.
  return QRect(x * 6 / 4, y * 13 / 8, width * 6 / 4, height * 13 / 8);
}

const char kInformation[] =
    "Um einen effektiven Support leisten zu k\xC3\xB6nnen, werden wichtige Informationen durch dieses "
    "Tool gesammelt und k\xC3\xB6nnen an den Support der pelmoware GmbH weitergeleitet werden. Die "
    "pelmoware GmbH nutzt diese Daten ausschlie\xC3\x9flich zur Bearbeitung der Support-Anfrage. Die "
    "ermittelten Daten werden nicht an Dritte weitergegeben.\n\n\n"
    "Folgende Informationen werden ermittelt: \n\n"
    "- Informationen zum verwendeten Betriebssystem\n"
    "- Versionsinformationen zum verwendeten Internet-Explorer\n"
    "- Versionsinformationen der installierten CT-API Schnittstelle\n"
    "- Versionsinformationen zu den installierten CT-API Chip-Kartenlesern\n"
    "- Versionsinformationen zu den installierten PCSC Chip-Kartenlesern\n"
    "- Informationen zu verwendeten Signatur-Karte\n"
    "- Dll-Abh\xC3\xA4ngigkeiten zu der pelmoware Produktreihe\n\n\n\n"
    "Um die Daten an den Support der pelmoware GmbH zu senden, bet\xC3\xA4tigen Sie nach der Analyse "
    "des Systems den \"Online-Support\" - Button.";

// The parent owns the button and deletes it, so callers keep a plain pointer.
QPushButton* button(QWidget* parent, const char* id, const QString& text, QRect place) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(id);
  b->setGeometry(place);
  return b;
}

}  // namespace

std::uint32_t CProgressThread::run() {
  int counter = 0;
  while (!stopRequested()) {
    // Runs 2, 4, ... 98, 0 and round again, about 25 seconds a sweep. It shows only that work goes
    // on, not how far the analysis is.
    counter = (counter + 2) % 100;
    // The counter is captured by value because the call runs later, on the bar's thread. With the
    // bar as context object, Qt drops the call if the bar is gone by then.
    if (m_bar) QMetaObject::invokeMethod(m_bar, [bar = m_bar, counter] { bar->setValue(counter); },
                                         Qt::QueuedConnection);
    // A stop request is noticed only after this sleep, so up to half a second late.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
  }
  return 0;
}

// Both pointers have to be set before the thread starts; without them run() ends at once and does
// nothing.
void CAnalysisThread::attach(CSystemAnalysis* analysis, CDiagKitDlg* dialog) {
  m_analysis = analysis;
  m_dialog = dialog;
  dialog->postStatus(QStringLiteral("Zum Starten der Analyse \"System pr\u00FCfen\" bet\u00E4tigen!"));
}

// The stop flag is read after each step, never within one, so a stop takes effect once the current
// pause and step are over. After the third check the run goes on to the report. The four pauses
// alone take 3.25 seconds (3 x 750 ms + 1000 ms).
std::uint32_t CAnalysisThread::run() {
  if (!m_analysis || !m_dialog) return 0;
  const auto pauseFor = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  m_dialog->postStatus(QStringLiteral("Untersuche CT-API Schnittstelle!"));
  pauseFor(kStepPauseMs);
  m_analysis->probeDrivers();
  if (stopRequested()) return kStopped;
  m_dialog->postStatus(QStringLiteral("Untersuche Betriebssystemversion!"));
  pauseFor(kStepPauseMs);
  // The inputs come as a copy of values that the dialog's constructor gathered, so no screen or
  // application call is made on this thread.
  m_analysis->collectSystemData(m_dialog->collectInputs());
  if (stopRequested()) return kStopped;
  m_dialog->postStatus(QStringLiteral("Untersuche alle angeschlossenen Kartenleser!"));
  pauseFor(kStepPauseMs);
  m_analysis->listReaders();
  if (stopRequested()) return kStopped;
  m_dialog->postStatus(QStringLiteral("Alle Informationen wurden ermittelt..."));
  pauseFor(kLastPauseMs);
  // Posted only after the last step, so the dialog's thread builds the report from data that this
  // thread no longer changes.
  m_dialog->postReport();
  (void)m_dialog->progressThread().stop(0);
  return 0;
}

CDiagKitDlg::CDiagKitDlg(const std::string& cardLibraryPath, QWidget* parent)
    : QDialog(parent), m_analysis(std::make_unique<CSystemAnalysis>(cardLibraryPath, false)) {
  setObjectName("102");
  setWindowTitle(QStringLiteral("pelmoware Support-Tool"));
  setFixedSize(units(0, 0, 500, 320).size());
  // QRect::right() is the last column inside the rectangle, so a screen 1920 wide that starts at 0
  // gives 1919 + 1. Without a primary screen the inputs keep their initial sizes.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect g = screen->geometry();
    m_inputs.screenWidth = g.right() + 1;
    m_inputs.screenHeight = g.bottom() + 1;
  }
  m_inputs.programPath = QCoreApplication::applicationFilePath().toStdString();

  auto* status = new QGroupBox(QStringLiteral("Status"), this);
  status->setGeometry(units(25, 223, 463, 48));
  m_bar = new QProgressBar(this);
  m_bar->setObjectName("1000");
  m_bar->setGeometry(units(31, 237, 450, 14));
  m_bar->setRange(0, 100);
  m_bar->setTextVisible(false);
  m_infoFrame = new QGroupBox(QStringLiteral("Information"), this);
  m_infoFrame->setObjectName("1003");
  m_infoFrame->setGeometry(units(25, 12, 464, 210));
  m_info = new QLabel(QString::fromUtf8(kInformation), this);
  m_info->setObjectName("1001");
  m_info->setGeometry(units(34, 37, 391, 152));
  m_info->setWordWrap(true);
  m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_status = new QLabel(this);
  m_status->setObjectName("1002");
  m_status->setGeometry(units(31, 255, 344, 13));
  // Lies over the information frame, so the two are shown in turn: showReport() brings this one up
  // and onCheck() puts the information back.
  m_report = new QPlainTextEdit(this);
  m_report->setObjectName("1004");
  m_report->setGeometry(units(25, 18, 463, 200));
  QFont courier(QStringLiteral("Courier"));
  courier.setStyleHint(QFont::TypeWriter);
  courier.setPixelSize(10);
  m_report->setFont(courier);
  m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_report->hide();
  m_check = button(this, "1", QStringLiteral("System pr\u00FCfen"), units(334, 277, 71, 16));
  m_close = button(this, "2", QStringLiteral("Beenden"), units(417, 277, 71, 16));
  m_save = button(this, "1005", QStringLiteral("Speichern"), units(110, 277, 71, 16));
  m_support = button(this, "1006", QStringLiteral("Online-Support"), units(26, 277, 71, 16));
  m_check->setDefault(true);
  m_save->hide();
  m_support->hide();
  (new QLabel(this))->setObjectName("1007");  // the maker's notice: no text here
  connect(m_check, &QPushButton::clicked, this, &CDiagKitDlg::onCheck);
  connect(m_close, &QPushButton::clicked, this, &CDiagKitDlg::reject);
  connect(m_save, &QPushButton::clicked, this, &CDiagKitDlg::onSave);
  connect(m_support, &QPushButton::clicked, this, &CDiagKitDlg::onSupport);

  // The threads get their pointers here but do not run before onCheck().
  m_progress.attach(m_bar);
  m_analysisThread.attach(m_analysis.get(), this);
}

// The destructor's body runs before any member is destroyed, so the threads are told to stop while
// the analysis and the widgets still exist.
CDiagKitDlg::~CDiagKitDlg() { stopWorkers(0); }

void CDiagKitDlg::postStatus(const QString& text) {
  // The text is captured by value: the caller's string may be gone when the queued call runs.
  QMetaObject::invokeMethod(this, [this, text] { m_status->setText(text); }, Qt::QueuedConnection);
}

void CDiagKitDlg::postReport() {
  QMetaObject::invokeMethod(this, [this] { showReport(); }, Qt::QueuedConnection);
}

// Runs on the dialog's thread, from the queue. Saving and sending are offered only from here on,
// when the collected data is complete.
void CDiagKitDlg::showReport() {
  m_report->show();
  m_info->hide();
  m_infoFrame->hide();
  m_report->setPlainText(QString::fromStdString(m_analysis->buildReport()));
  m_save->show();
  m_support->show();
  m_bar->setValue(0);
}

// The threads may already be working while the widgets below change. What they post waits until
// this slot has returned, so the report cannot be shown first and then hidden again.
void CDiagKitDlg::onCheck() {
  m_progress.start();
  m_analysisThread.start();
  m_save->hide();
  m_support->hide();
  m_report->hide();
  m_infoFrame->show();
  m_info->show();
  // Once per start: the analysis runs at most once.
  m_check->hide();
}

void CDiagKitDlg::onSave() {
  QFileDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Speichern unter"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an ending gets this one: "bericht" becomes "bericht.txt".
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setNameFilter(QStringLiteral("*.txt"));
  dialog.selectFile(QStringLiteral("supportinfo.txt"));
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // Built afresh from the collected data: what the user typed into the field does not count.
  (void)saveReport(dialog.selectedFiles().front().toStdString(), m_analysis->buildReport());
}

void CDiagKitDlg::onSupport() {
  const SupportSettings settings = SupportSettings::forEdition(m_analysis->morvaneEdition());
  int handler = 0;
  // An empty page means that it could not be written; otherwise the handler's answer tells whether
  // a browser took it. browserFailureText() needs both to choose its message and gives an empty
  // text on success.
  const std::string page = openSupportPage(m_analysis->buildReport(), settings, &handler);
  // Without a browser the user learns where the page is, and the tool stays open with its report
  // (to save it, or to try again); the box only informs.
  if (const std::string failure = browserFailureText(page, handler, settings); !failure.empty()) {
    QMessageBox::warning(this, QStringLiteral("Online-Support"), QString::fromStdString(failure));
    return;
  }
  // The base class closes the dialog here, as our own reject() would stop the threads a second
  // time.
  stopWorkers(0);
  QDialog::reject();
}

// Qt also calls this for the Escape key and the window's close box, so those stop the threads just
// as the button does.
void CDiagKitDlg::reject() {
  if (m_progress.isRunning() && m_analysisThread.isRunning()) {
    m_status->setText(QStringLiteral("Vorgang wird abgebrochen warte auf Kartenleser..."));
    // Painted at once, because the event loop does not run again until the stop calls below have
    // returned.
    m_status->repaint();
  }
  // A step under way ends first; the analysis thread looks at the flag between its steps.
  (void)m_progress.stop(kCloseLimitMs);
  (void)m_analysisThread.stop(kCloseLimitMs);
  QDialog::reject();
}

void CDiagKitDlg::stopWorkers(std::uint32_t limitMs) {
  (void)m_progress.stop(limitMs);
  (void)m_analysisThread.stop(limitMs);
}

}  // namespace diagkit
