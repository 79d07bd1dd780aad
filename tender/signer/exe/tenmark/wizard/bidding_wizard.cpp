// The bidding wizard's pages, their flow and the handling of the workers' events.
#include "tender/signer/exe/tenmark/wizard/bidding_wizard.h"

#include "tender/signer/exe/tenmark/wizard/upload_worker.h"
#include "tender/signer/exe/tenmark/wizard/wizard_events.h"
#include "tender/signer/exe/tenmark/wizard/wizard_services.h"
#include "tender/signer/exe/tenmark/wizard/wizard_worker.h"
#include "tender/signer/gui_util/credentials_dialog.h"
#include "platform/os/library.h"
#include "platform/ui/qt/dialog_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QVBoxLayout>

#include <log4cxx/logger.h>

namespace tenmark::wizard {

// A page whose Next the wizard switches on and off itself.
class WizardPageBase : public QWizardPage {
 public:
  using QWizardPage::QWizardPage;
  // QWizard asks this whenever it updates its buttons: false keeps Next, or Finish on the last
  // page, disabled.
  bool isComplete() const override { return m_complete; }
  // The flag is stored before the signal goes out, because QWizard calls isComplete() again while
  // it handles completeChanged(). In the other order the buttons would follow the old value.
  void setComplete(bool complete) {
    m_complete = complete;
    emit completeChanged();
  }

 private:
  bool m_complete = false;
};

namespace {

// The function-local static fetches the logger on the first call and keeps it for later ones; its
// initialisation is thread-safe in C++11 and later.
log4cxx::LoggerPtr wizardLogger() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("wizard");
  return logger;
}

QString caption() { return QCoreApplication::translate("MainWindow", "Bidding wizard"); }

// Indexed by page id for the debug log in initializePage(), so the order must stay that of the ids
// and of kPageTexts.
constexpr const char* kPageNames[] = {"PAGE_INTEGRITY", "PAGE_NOTICE", "PAGE_SUMMARY",
                                      "PAGE_SIGNTYPE",  "PAGE_SIGN",   "PAGE_ENCRYPT",
                                      "PAGE_UPLOAD",    "PAGE_FINISH"};

// One row for each page. The texts are literals merely marked for translation here; buildPages()
// passes them through tr() at run time, when a translator can be installed.
struct PageText {
  const char* object;
  const char* title;
  const char* icon;
  const char* prefix;  // of the info, icon and frame names
  const char* info;
};

// The row number is the page id: buildPages() registers row n with setPage(n), and m_pages,
// m_icons, m_titles and m_applies use the same index. A new page therefore needs its row, its id
// and its name in kPageNames at the same position. In the titles %1 becomes the step and %2 the
// total.
const PageText kPageTexts[] = {
    {"WizardPage", QT_TRANSLATE_NOOP("BiddingWizard", "Step %1 of %2: <b>Integrity</b>"),
     "wiz_integrity.png", "integrity",
     QT_TRANSLATE_NOOP(
         "BiddingWizard",
         "<p>Your tender is being checked for integrity:</p>\n<p>\n&nbsp;&nbsp;-&nbsp;Bidding "
         "sum<br>\n"
         "&nbsp;&nbsp;-&nbsp;PDF form fields<br>\n&nbsp;&nbsp;-&nbsp;GAEB and Q/A files\n</p>")},
    {"WizardPage_2", QT_TRANSLATE_NOOP("BiddingWizard", "Step %1 of %2: <b>Notice</b>"),
     "wiz_notice.png", "notice",
     QT_TRANSLATE_NOOP("BiddingWizard",
                       "<p>The listed documents are part of the tender, but have not been opened "
                       "yet.</p>\n<p>It is "
                       "strongly recommended that you take notice of all documents before you file "
                       "the tender.</p>")},
    {"WizardPage_3", QT_TRANSLATE_NOOP("BiddingWizard", "Step %1 of %2: <b>Summary</b>"),
     "wiz_summary.png", "summary",
     QT_TRANSLATE_NOOP("BiddingWizard",
                       "<p>This is a summary of the tender you are about to file.</p>\n<p>Both the "
                       "tender text and "
                       "documents constitute your offer.</p>")},
    {"WizardPage_4", QT_TRANSLATE_NOOP("BiddingWizard", "Step %1 of %2: <b>Signature Type</b>"),
     "wiz_sign.png", "signtype",
     QT_TRANSLATE_NOOP("BiddingWizard",
                       "<p>Choose <i>digital signature</i> if you want to sign by "
                       "smartcard.</p>\n<p>Choose <i>cover "
                       "sheet</i> if you want to post a signed cover sheet.\nYou can download the "
                       "generated cover "
                       "sheet after your tender has been uploaded.</p>")},
    {"WizardPage_5", QT_TRANSLATE_NOOP("BiddingWizard", "Step %1 of %2: <b>Sign</b>"),
     "wiz_sign.png", "sign",
     QT_TRANSLATE_NOOP("BiddingWizard",
                       "<p>By signing your tender you confirm it as legally binding.</p>\n<p>There "
                       "must be at least "
                       "one signature attached to the tender.</p>")},
    {"WizardPage_6", QT_TRANSLATE_NOOP("BiddingWizard", "Step %1 of %2: <b>Encrypt</b>"),
     "wiz_encrypt_open.png", "encrypt",
     QT_TRANSLATE_NOOP("BiddingWizard", "<p>Encrypt your tender.</p>")},
    {"WizardPage_7", QT_TRANSLATE_NOOP("BiddingWizard", "Step %1 of %2: <b>Upload</b>"),
     "wiz_upload.png", "upload",
     QT_TRANSLATE_NOOP(
         "BiddingWizard",
         "<p>Upload your tender to the platform.</p>\n<p>You need to give your platform "
         "credentials.</p>")},
    {"WizardPage_8", QT_TRANSLATE_NOOP("BiddingWizard", "Step %1 of %2: <b>Finish</b>"),
     "wiz_finish.png", "finish",
     QT_TRANSLATE_NOOP("BiddingWizard",
                       "<p>Perform the final steps in the process of filing your tender.</p>")},
};

// Returns the widget with its own type, so that a creation can be named inside an addWidget() call
// or an assignment without a separate statement.
template <class T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A range of 0 to 0 is Qt's indeterminate mode: the bar shows movement instead of a percentage, so
// the text is switched off.
QProgressBar* busyBar(QWidget* parent, const char* name) {
  auto* bar = named(new QProgressBar(parent), name);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  return bar;
}

// Strips white space at both ends; a fallback for an empty result.
QString failureText(const QString& message, const QString& detail, const QString& fallback) {
  // Trimming also removes the separator when one part is missing: message "A" with an empty detail
  // gives "A", and two empty parts leave only the line breaks, which trim to nothing and select
  // the fallback.
  const QString text = (message + "\n\n" + detail).trimmed();
  return text.isEmpty() ? fallback : text;
}

}  // namespace

}  // namespace tenmark::wizard

using namespace tenmark::wizard;

qint64 BiddingWizard::uploadSizeLimit(int megabytes) {
  // The factor is widened before the multiplication. 50 gives 52,428,800 bytes, and 2048 gives
  // 2^31, which would no longer fit a 32-bit int.
  return static_cast<qint64>(megabytes) * (qint64{1} << 20);
}

// The order of the calls matters: buildPages() creates the widgets, loadSettings() records the
// starting package, and setupPages() needs both, since it fills the notice list and measures the
// package.
BiddingWizard::BiddingWizard(WizardServices& services, QWidget* parent)
    : QWizard(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_services(services) {
  setObjectName("wizard");
  // Driven page by page: a dialog script answers the dialogs the wizard opens, never the wizard.
  setProperty(platform::ui::kTakesNoAnswerProperty, true);
  setWindowTitle(tr("Ten-mark Bidding Wizard"));
  // The page titles contain <b> tags, which would show up as plain characters without rich text.
  setTitleFormat(Qt::RichText);
  setOption(QWizard::HaveHelpButton, true);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  // The layout has no Back button, so the bidder moves forwards only. initializePage() depends on
  // this, because it raises the step number each time a page is entered.
  setButtonLayout({QWizard::Stretch, QWizard::NextButton, QWizard::FinishButton,
                   QWizard::CancelButton, QWizard::HelpButton});
  setButtonText(QWizard::NextButton, tr("&Next >"));
  setButtonText(QWizard::CancelButton, tr("&Cancel"));
  setButtonText(QWizard::FinishButton, tr("&Finish"));
  setButtonText(QWizard::HelpButton, tr("&Help"));
  connect(this, &QWizard::helpRequested, this, &BiddingWizard::help);
  buildPages();
  // Comes after buildPages() so that sizeHint() takes the finished pages into account; 554 by 464
  // is the lower bound. A stored size replaces it in loadSettings().
  resize(QSize(554, 464).expandedTo(sizeHint()));

  LOG4CXX_DEBUG(wizardLogger(), "init()");
  m_services.setOperation("BiddingWizard");
  loadSettings();
  setupPages();
}

// The workers were built with this wizard and its services, so each one is cancelled and waited
// for before the members go away. Destroying a QThread that still runs ends the program. Waiting
// blocks this thread until the worker has noticed the cancel flag.
BiddingWizard::~BiddingWizard() {
  for (WizardWorker* worker : std::initializer_list<WizardWorker*>{
           m_integrityWorker.get(), m_noticeWorker.get(), m_summaryWorker.get(),
           m_entryListWorker.get(), m_encryptWorker.get(), m_uploadWorker.get()})
    if (worker) {
      worker->setCancelled(true);
      worker->wait();
    }
  // Clears the operation name set in the constructor, once no worker is running any more.
  m_services.setOperation(nullptr);
}

// Builds each page from its table row: explanation and icon on the left, the page's own controls
// in a frame on the right. Qt's parent links own the widgets; the members filled here are plain
// pointers for the event handlers.
void BiddingWizard::buildPages() {
  for (int index = 0; index < PageCount; ++index) {
    const PageText& text = kPageTexts[index];
    auto* page = named(new WizardPageBase(this), text.object);
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout();
    // The temporary std::string lives until the end of the full statement, so the pointer from
    // c_str() stays valid while named() copies it into a QString.
    auto* info = named(new QLabel(tr(text.info), page), (std::string(text.prefix) + "Info").c_str());
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    info->setMinimumSize(150, 150);
    auto* icon = named(new QLabel(page), (std::string(text.prefix) + "Icon").c_str());
    icon->setAlignment(Qt::AlignCenter);
    icon->setMinimumSize(150, 144);
    left->addWidget(info);
    left->addWidget(icon);
    layout->addLayout(left);
    QWidget* frame = nullptr;
    // The finish page has a stack instead of a frame, holding the upload report and the manual
    // instructions; showFinishPage() picks one of them.
    if (index == PageFinish) {
      frame = finishStack = named(new QStackedWidget(page), "finishStack");
    } else {
      frame = named(new QFrame(page), (std::string(text.prefix) + "Frame").c_str());
    }
    layout->addWidget(frame, 1);
    m_pages[index] = page;
    m_icons[index] = icon;
    m_titles[index] = tr(text.title);
    setPage(index, page);

    // The stacked widget brings its own layout, so the finish page gets no box; its case below
    // must not use the pointer, which is null there.
    auto* box = index == PageFinish ? nullptr : new QVBoxLayout(frame);
    switch (index) {
      case PageIntegrity:
        box->addWidget(named(new QLabel(tr("<b>Check result:</b>"), frame), "integrityLogLabel"));
        box->addWidget(integrityBusyIndicator = busyBar(frame, "integrityBusyIndicator"));
        integrityLog = named(new QTextEdit(frame), "integrityLog");
        integrityLog->setReadOnly(true);
        integrityLog->setMinimumSize(350, 250);
        box->addWidget(integrityLog);
        break;
      case PageNotice:
        box->addWidget(named(new QLabel(tr("<b>Unopened documents:</b>"), frame), "noticeLogLabel"));
        noticeLog = named(new QListWidget(frame), "noticeLog");
        noticeLog->setMinimumSize(350, 250);
        box->addWidget(noticeLog);
        // The row number links the list with m_noticeItems, so both have to be changed together;
        // see onUnopenedDocument() and openUnreadDoc().
        connect(noticeLog, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { openUnreadDoc(noticeLog->row(item)); });
        break;
      case PageSummary:
        box->addWidget(named(new QLabel(tr("<b>Tender text:</b>"), frame), "tenderTextLabel"));
        tenderTextBox = named(new QTextEdit(frame), "tenderTextBox");
        tenderTextBox->setReadOnly(true);
        tenderTextBox->setMinimumSize(350, 165);
        box->addWidget(tenderTextBox);
        box->addWidget(named(new QLabel(tr("<b>Tender documents (appendix):</b>"), frame),
                             "tenderDocumentsLabel"));
        tenderDocumentsList = named(new QListWidget(frame), "tenderDocumentsList");
        tenderDocumentsList->setMinimumSize(350, 50);
        box->addWidget(tenderDocumentsList);
        connect(tenderDocumentsList, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { openTenderDoc(tenderDocumentsList->row(item)); });
        break;
      case PageSigntype: {
        box->addWidget(named(new QLabel(tr("Signature type:"), frame), "signtypeLabel"));
        signtypeGroup = new QButtonGroup(frame);
        signtypeGroup->setObjectName("signtypeGroup");
        auto* digital = named(new QRadioButton(tr("&Digital signature"), frame), "signtypeDigital");
        auto* cover = named(new QRadioButton(tr("Co&ver sheet"), frame), "signtypeCoversheet");
        // These ids reach signtypeSelected(), which takes 0 as the digital signature and any other
        // id as the cover sheet.
        signtypeGroup->addButton(digital, 0);
        signtypeGroup->addButton(cover, 1);
        box->addWidget(digital);
        box->addWidget(cover);
        box->addStretch();
        connect(signtypeGroup, &QButtonGroup::idClicked, this, &BiddingWizard::signtypeSelected);
        break;
      }
      case PageSign:
        box->addWidget(named(new QLabel(tr("<b>List of Signatures:</b>"), frame), "signersLabel"));
        signersList = named(new QListWidget(frame), "signersList");
        signersList->setMinimumSize(350, 250);
        box->addWidget(signersList);
        signButton = named(new QPushButton(tr("&Sign..."), frame), "signButton");
        box->addWidget(signButton);
        connect(signButton, &QPushButton::clicked, this, &BiddingWizard::sign);
        break;
      case PageEncrypt:
        box->addWidget(encryptLabel = named(new QLabel(tr("Encryption progress:"), frame), "encryptLabel"));
        box->addWidget(encryptBusyIndicator = busyBar(frame, "encryptBusyIndicator"));
        encryptButton = named(new QPushButton(tr("&Encrypt"), frame), "encryptButton");
        box->addWidget(encryptButton);
        box->addStretch();
        connect(encryptButton, &QPushButton::clicked, this, &BiddingWizard::encrypt);
        break;
      case PageUpload: {
        // A widget can hold one layout only. The box made for the frame above has to go before the
        // grid can be installed on it.
        delete box;
        auto* grid = new QGridLayout(frame);
        grid->addWidget(named(new QLabel(tr("<b>Username:</b>"), frame), "uploadUsernameLabel"), 0, 0);
        grid->addWidget(uploadUsername = named(new QLineEdit(frame), "uploadUsername"), 0, 1);
        grid->addWidget(named(new QLabel(tr("<b>Password:</b>"), frame), "uploadPasswordLabel"), 1, 0);
        grid->addWidget(uploadPassword = named(new QLineEdit(frame), "uploadPassword"), 1, 1);
        uploadPassword->setEchoMode(QLineEdit::Password);
        grid->addWidget(uploadProgressLabel = named(new QLabel(tr("Upload progress:"), frame),
                                                    "uploadProgressLabel"), 2, 0, 1, 2);
        grid->addWidget(uploadProgressBar = named(new QProgressBar(frame), "uploadProgressBar"), 3, 0, 1, 2);
        uploadButton = named(new QPushButton(tr("&Upload"), frame), "uploadButton");
        // Disabled until checkCredentials() sees text in both fields; it runs on each change of
        // either one.
        uploadButton->setEnabled(false);
        grid->addWidget(uploadButton, 4, 1);
        connect(uploadButton, &QPushButton::clicked, this, &BiddingWizard::upload);
        connect(uploadUsername, &QLineEdit::textChanged, this, &BiddingWizard::checkCredentials);
        connect(uploadPassword, &QLineEdit::textChanged, this, &BiddingWizard::checkCredentials);
        break;
      }
      case PageFinish: {
        finishWebservice = named(new QWidget(finishStack), "finishWebservice");
        auto* web = new QVBoxLayout(finishWebservice);
        web->addWidget(named(new QLabel(tr("<p>Your tender has been filed successfully.</p>"),
                                        finishWebservice), "finishWebserviceGeneralLabel"));
        auto* report = named(new QGroupBox(tr("Upload Report"), finishWebservice), "uploadReport");
        auto* rows = new QGridLayout(report);
        // Adds one caption and value pair and returns both labels. Most callers keep just the
        // value; the fingerprint row needs the caption too, because its %1 is replaced by the hash
        // algorithm when the report arrives.
        const auto row = [&](int at, const char* labelName, const char* label, const char* valueName) {
          auto* caption = named(new QLabel(tr(label), report), labelName);
          auto* value = named(new QLabel(report), valueName);
          rows->addWidget(caption, at, 0);
          rows->addWidget(value, at, 1);
          return std::pair{caption, value};
        };
        reportTenderId = row(0, "reportTenderIdLabel",
                             QT_TRANSLATE_NOOP("BiddingWizard", "Tender ID:"), "reportTenderId")
                             .second;
        reportFilename = row(1, "reportFilenameLabel",
                             QT_TRANSLATE_NOOP("BiddingWizard", "File name:"), "reportFilename")
                             .second;
        reportFilesize = row(2, "reportFilesizeLabel",
                             QT_TRANSLATE_NOOP("BiddingWizard", "File size:"), "reportFilesize")
                             .second;
        reportUser = row(3, "reportUserLabel", QT_TRANSLATE_NOOP("BiddingWizard", "Uploaded by:"),
                         "reportUser")
                         .second;
        reportTimestamp = row(4, "reportTimestampLabel",
                              QT_TRANSLATE_NOOP("BiddingWizard", "Uploaded on:"), "reportTimestamp")
                              .second;
        std::tie(reportFingerprintLabel, reportFingerprint) =
            row(5, "reportFingerprintLabel",
                QT_TRANSLATE_NOOP("BiddingWizard", "Fingerprint (%1):"), "reportFingerprint");
        web->addWidget(report);
        openButton = named(new QPushButton(tr("&Open"), finishWebservice), "openButton");
        web->addWidget(openButton);
        connect(openButton, &QPushButton::clicked, this, &BiddingWizard::openFile);
        finishStack->addWidget(finishWebservice);
        finishManual = named(new QWidget(finishStack), "finishManual");
        auto* manual = new QVBoxLayout(finishManual);
        finishInstructions = named(new QTextBrowser(finishManual), "finishInstructions");
        // Clicked links, the platform address and the package folder, are handed to the desktop
        // instead of being loaded into this text browser.
        finishInstructions->setOpenExternalLinks(true);
        manual->addWidget(finishInstructions);
        finishStack->addWidget(finishManual);
        break;
      }
      default:
        break;
    }
  }
  m_pages[PageNotice]->setComplete(true);
  // One timer serves whichever bar startBusy() chose. With a tick of 10 ms and 2 units per tick
  // the value grows by about 200 a second; a bar whose range is 0 to 0 accepts any value, so it
  // needs no wrap-around.
  connect(&m_busyTimer, &QTimer::timeout, this, [this] {
    if (m_busyBar) m_busyBar->setValue(m_busyBar->value() + 2);
  });
}

void BiddingWizard::loadSettings() {
  // Holds x, y, width and height as written by storeGeometry(). Only the size is restored, and a
  // list of any other length, such as that of a missing key, leaves the default size.
  const QStringList xywh = m_services.setting("biddingwizard/xywh", QVariant()).toStringList();
  if (xywh.size() == 4) resize(xywh[2].toInt(), xywh[3].toInt());
  // Remembers the package that is open when the wizard starts. reject() goes back to it, and its
  // folder receives the finished package and the downloaded file.
  m_startingPackage = m_services.packageFileInfo();
  m_workFolder = m_services.workFolder();
}

// Creates the workers and decides which pages this package needs. The decisions live in m_applies,
// which nextId() and stepCount() read; signtypeSelected() may still change two of them later.
void BiddingWizard::setupPages() {
  m_integrityOk = true;
  m_integrityWorker = std::make_unique<IntegrityWorker>(this, m_services);
  m_noticeWorker = std::make_unique<NoticeWorker>(this, m_services);
  // Runs to its end here, because whether the notice page is needed depends on its findings. The
  // findings arrive as posted events, so sendPostedEvents() must deliver them to customEvent()
  // before the list is counted; otherwise the count would be 0 and the page would be skipped.
  m_noticeWorker->start(QThread::HighPriority);
  m_noticeWorker->wait();
  QCoreApplication::sendPostedEvents(this);
  m_applies.fill(false);
  m_applies[PageIntegrity] = m_applies[PageSummary] = m_applies[PageFinish] = true;
  m_applies[PageNotice] = noticeLog->count() > 0;
  m_summaryWorker = std::make_unique<SummaryWorker>(this, m_services);
  m_entryListWorker = std::make_unique<EntryListWorker>(this, m_services);
  const PackageFacts facts = m_services.packageFacts();
  // With exactly one kind of signature there is nothing to choose and the page is left out; any
  // other count, 0 included, keeps it.
  m_applies[PageSigntype] = facts.signatureKinds() != 1;
  m_applies[PageSign] = facts.digitalSignature;
  m_applies[PageEncrypt] = facts.encrypt;
  m_encryptWorker = std::make_unique<EncryptWorker>(this, m_services);
  m_encrypted = false;
  m_uploadSizeLimit =
      uploadSizeLimit(m_services.setting("uploadSizeLimitMB", 50).toInt());
  // Only an https endpoint takes the offer: anything else leaves the bidder the manual way.
  const QUrl endpoint(facts.uploadEndpoint, QUrl::StrictMode);
  const bool httpsEndpoint = endpoint.isValid() && endpoint.scheme() == "https" && !endpoint.host().isEmpty();
  // Compared as unsigned numbers: with the default of 50 a package of 52,428,800 bytes still
  // passes and one byte more does not. A negative setting turns into a huge unsigned value and so
  // sets no practical limit.
  m_applies[PageUpload] = static_cast<quint64>(QFileInfo(m_startingPackage.absoluteFilePath()).size()) <=
                              static_cast<quint64>(m_uploadSizeLimit) &&
                          httpsEndpoint;
  m_uploadWorker = std::make_unique<UploadWorker>(this, m_services, facts.uploadEndpoint);
  m_uploadFailureCode = 0;
  // A maximum of 0 marks the bar as indeterminate. upload() and processThreadStopEvent() test for
  // exactly this value to decide whether the busy timer drives the bar.
  uploadProgressBar->setRange(0, 0);
  m_pages[PageFinish]->setFinalPage(true);
  m_step = 1;
  // Comes after the last assignment to m_applies, since the total is a count of its set entries.
  m_stepTotal = stepCount();
}

// For example, a package with signing, encryption and upload but no unopened documents and no
// choice of signature type has Integrity, Summary, Sign, Encrypt, Upload and Finish: 6 steps.
int BiddingWizard::stepCount() const {
  int count = 0;
  for (bool page : m_applies) count += page ? 1 : 0;
  return count;
}

// Returns the next page that applies, skipping the others; with no unopened documents Integrity
// leads straight to Summary. The flags are read anew on each call, so a choice made on the
// signature type page takes effect at once. After the finish page the loop finds nothing, and -1
// tells QWizard that the page is the last.
int BiddingWizard::nextId() const {
  for (int page = currentId() + 1; page < PageCount; ++page)
    if (m_applies[static_cast<std::size_t>(page)]) return page;
  return -1;
}

void BiddingWizard::setComplete(bool complete) {
  // currentId() is -1 while no page is shown; the lower bound of 0 keeps the index inside the
  // array.
  if (auto* page = m_pages[static_cast<std::size_t>(std::max(currentId(), 0))]) page->setComplete(complete);
}

void BiddingWizard::setTitle() {
  const int id = std::max(currentId(), 0);
  // Each arg() replaces the lowest marker left, so the step must come before the total: step 3 of
  // 6 yields "Step 3 of 6".
  m_pages[id]->setTitle(m_titles[id].arg(m_step).arg(m_stepTotal));
}

// The immediate repaint shows the new icon even when the caller goes on to block the event loop,
// as onEncryptionResult() does by closing and opening packages. An image that cannot be loaded
// leaves the label empty.
void BiddingWizard::setPageIcon(QLabel* label, const QString& image) {
  label->setPixmap(QPixmap(QDir(m_services.applicationFolder()).filePath("icons/" + image)));
  label->repaint();
}

// There is one current bar; starting another replaces it, and the former one simply stops moving.
void BiddingWizard::startBusy(QProgressBar* bar) {
  m_busyBar = bar;
  m_busyTimer.start(10);
}

// Clearing the pointer as well means that a late timer tick finds no bar to move.
void BiddingWizard::stopBusy() {
  m_busyTimer.stop();
  m_busyBar = nullptr;
}

// Called by QWizard as a page is entered. It renumbers the title, switches Next off until the
// page's work reports back, and starts that work; results come later through customEvent().
void BiddingWizard::initializePage(int id) {
  // setupPages() has already set the step to 1 for the integrity page, so just the later pages
  // count up.
  if (id != PageIntegrity) ++m_step;
  LOG4CXX_DEBUG(wizardLogger(), "showPage() " << m_step << " of " << m_stepTotal);
  LOG4CXX_DEBUG(wizardLogger(), kPageNames[id]);
  setPageIcon(m_icons[id], kPageTexts[id].icon);
  // The notice page may be left at once; the finish page is left with Finish, whatever came before.
  for (WizardPageBase* page : m_pages)
    page->setComplete(page == m_pages[PageNotice] || page == m_pages[PageFinish]);
  m_pages[id]->setTitle(m_titles[id].arg(m_step).arg(m_stepTotal));
  switch (id) {
    case PageIntegrity:
      integrityBusyIndicator->reset();
      startBusy(integrityBusyIndicator);
      m_integrityWorker->start();
      break;
    case PageSummary:
      // Cancel stays off while strip() swaps the open package and the summary is collected;
      // processThreadStopEvent() switches it on again when the worker ends. If strip() fails no
      // worker starts, and the queued reject() closes the wizard.
      button(QWizard::CancelButton)->setEnabled(false);
      if (strip()) m_summaryWorker->start();
      break;
    case PageSign:
      m_entryListWorker->start();
      break;
    case PageEncrypt:
      encryptLabel->clear();
      encryptBusyIndicator->reset();
      encryptButton->setFocus();
      m_services.prepareEncryption();
      break;
    case PageUpload:
      uploadUsername->setFocus();
      uploadButton->setDefault(true);
      break;
    case PageFinish:
      button(QWizard::CancelButton)->setEnabled(false);
      // The wording follows the same test as onUploadReport() and openFile(): with a signing page
      // the downloaded file is a receipt, without one it is the cover sheet.
      openButton->setText(applies(PageSign) ? tr("&Open Receipt") : tr("&Open Cover Sheet"));
      showFinishPage();
      break;
    default:
      break;
  }
  QWizard::initializePage(id);
}

// Saves the contract into the work folder and makes that copy the open package, so the later steps
// change the copy and reject() can return to the starting file. Returns false when saving did not
// succeed.
bool BiddingWizard::strip() {
  LOG4CXX_DEBUG(wizardLogger(), "strip()");
  QFileInfo target(QDir(m_workFolder).filePath("dummy"));
  if (m_services.saveContract(this, target)) {
    m_contractPackage = target;
    // When the starting file is not on disk, its details are read again after saving and before
    // the package is closed, since afterwards the services have another file open.
    if (!m_startingPackage.exists()) m_startingPackage = m_services.packageFileInfo();
    m_services.closeFileDontSave();
    m_services.openFile(m_contractPackage.absoluteFilePath());
    m_services.updatePdfForms();
    return true;
  }
  m_contractPackage = QFileInfo();
  // Queued because strip() runs inside initializePage(): closing the wizard directly would
  // re-enter QWizard in the middle of a page change.
  QMetaObject::invokeMethod(this, &BiddingWizard::reject, Qt::QueuedConnection);
  return false;
}

// Brings the open package from the work folder back to the starting folder, keeping its file name,
// and then chooses the closing text.
void BiddingWizard::showFinishPage() {
  LOG4CXX_DEBUG(wizardLogger(), "showFinishPage()");
  const QFileInfo current = m_services.packageFileInfo();
  QString destination = m_startingPackage.absoluteDir().filePath(current.fileName());
  // The package is closed before the move and opened again on either branch: from the new place
  // after a successful move, from the old one when the paths are equal or the move failed.
  m_services.closeFile();
  if (current.absoluteFilePath() != QFileInfo(destination).absoluteFilePath() &&
      m_services.moveFile(this, current.absoluteFilePath(), destination)) {
    m_services.openFile(destination);
    // The test for an empty path is essential: strip() leaves an empty QFileInfo on failure, and
    // its folder would resolve to the current directory, whose files the loop would then delete.
    // Clearing happens only after the move succeeded, so the package itself is no longer in the
    // folder.
    if (!m_contractPackage.filePath().isEmpty() && m_contractPackage.absoluteDir().exists()) {
      QDir folder = m_contractPackage.absoluteDir();
      for (const QString& name : folder.entryList(QDir::Files)) folder.remove(name);
    }
  } else {
    m_services.openFile(current.absoluteFilePath());
  }
  // The report page needs both an upload page and no recorded failure code; in any other case the
  // bidder gets the steps for uploading by hand.
  if (applies(PageUpload) && m_uploadFailureCode == 0) {
    finishStack->setCurrentWidget(finishWebservice);
  } else {
    showManualInstructions();
    finishStack->setCurrentWidget(finishManual);
  }
}

void BiddingWizard::showManualInstructions() {
  const PackageFacts facts = m_services.packageFacts();
  QUrl platform;
  platform.setScheme("https");
  platform.setHost(facts.httpHost);
  const QFileInfo package = m_services.packageFileInfo();
  // Values from the package are escaped because the text is set as HTML. Passing two values to a
  // single arg() replaces both markers in one pass, so a "%2" inside the first value is not
  // mistaken for a marker.
  const QStringList items = {
      tr("Browse to <a href=\"%1\">%2</a>").arg(platform.toString().toHtmlEscaped(), platform.toString().toHtmlEscaped()),
      tr("Log in to the platform"),
      // Without a type of service the award number stands alone, not beside empty quotes.
      facts.serviceType.trimmed().isEmpty()
          ? tr("Select award no. %1").arg(facts.awardNumber.toHtmlEscaped())
          : tr("Select award no. %1 '%2'").arg(facts.awardNumber.toHtmlEscaped(), facts.serviceType.toHtmlEscaped()),
      tr("Navigate to Bidding/Tender"),
      tr("Upload <a href=\"%1\">%2</a>")
          .arg(QUrl::fromLocalFile(package.absolutePath()).toString().toHtmlEscaped(),
               package.fileName().toHtmlEscaped())};
  finishInstructions->setHtml(tr("In order to submit your bid follow these steps:") + "<ol><li>" +
                              items.join("</li><li>") + "</li></ol>");
}

// Used for comparing identities, hence the untyped pointer. The notice page has no entry, as its
// worker has finished before the first page appears; its end event therefore matches nothing and
// is ignored.
const void* BiddingWizard::pageWorker(int page) const {
  switch (page) {
    case PageIntegrity: return m_integrityWorker.get();
    case PageSummary: return m_summaryWorker.get();
    case PageSign: return m_entryListWorker.get();
    case PageEncrypt: return m_encryptWorker.get();
    case PageUpload: return m_uploadWorker.get();
    default: return nullptr;
  }
}

// Drops the first folder of the path: "a/b/c.pdf" becomes "b/c.pdf", while "c.pdf" has no slash
// and stays as it is.
QString BiddingWizard::rowText(QTreeWidgetItem* item) const {
  const QString path = m_services.documentPath(item);
  const int slash = path.indexOf('/');
  return slash < 0 ? path : path.mid(slash + 1);
}

// The workers' events are handled here, in the thread that owns the wizard, so the workers need
// not touch widgets. The casts rely on the event number alone: an event posted under one of these
// numbers must be of the matching class.
void BiddingWizard::customEvent(QEvent* event) {
  switch (static_cast<int>(event->type())) {
    case kWorkStarted:
      break;
    case kWorkEnded:
      // A worker of an earlier page may end after Next: only the page's own worker counts.
      if (static_cast<WorkerEvent*>(event)->worker == pageWorker(currentId())) processThreadStopEvent();
      break;
    case kIntegrityMessage:
      integrityBusyIndicator->hide();
      stopBusy();
      onIntegrityMessage(*event);
      break;
    case kUnopenedDocument:
      onUnopenedDocument(*event);
      break;
    case kTenderText:
      // Set as plain text, so that markup characters in the tender text appear literally.
      tenderTextBox->setPlainText(static_cast<TextEvent*>(event)->text);
      break;
    case kTenderDocument:
      onTenderDocument(static_cast<TenderDocumentEvent*>(event)->item);
      break;
    case kSignatureEntry:
      signersList->addItem(m_services.signatureText(*event));
      // One listed signature is enough to let the bidder go on.
      setComplete(true);
      button(QWizard::NextButton)->setFocus();
      break;
    case kEncryptionResult: {
      const auto* result = static_cast<EncryptionResultEvent*>(event);
      onEncryptionResult(result->status, result->target, result->message);
      break;
    }
    case kUploadState:
      onUploadState(static_cast<UploadStateEvent*>(event)->operation);
      break;
    case kUploadProgress: {
      const auto* progress = static_cast<UploadProgressEvent*>(event);
      // A bar in indeterminate mode is left to the busy timer. Otherwise the event's length is
      // added to the value and capped: 900 plus 200 of 1000 gives 1000. The maximum is set first
      // because QProgressBar ignores values outside its range.
      if (uploadProgressBar->maximum() > 0) {
        uploadProgressBar->setMaximum(progress->total);
        uploadProgressBar->setValue(std::min(uploadProgressBar->value() + progress->length, progress->total));
      }
      break;
    }
    case kUploadReport:
      onUploadReport(*static_cast<UploadReportEvent*>(event));
      break;
    case kUploadTransportError:
      onUploadTransportError(*static_cast<UploadErrorEvent*>(event));
      break;
    case kUploadServiceError:
      onUploadServiceError(*static_cast<UploadErrorEvent*>(event));
      break;
    case kSummaryError:
      QMessageBox::warning(this, caption(), static_cast<TextEvent*>(event)->text);
      break;
    default:
      QWizard::customEvent(event);
  }
}

// Reached when the current page's own worker has ended. It first assumes success, switching on
// Next and Cancel, and the cases below take Next back where the result does not allow it.
void BiddingWizard::processThreadStopEvent() {
  LOG4CXX_DEBUG(wizardLogger(), "processThreadStopEvent()");
  setComplete(true);
  button(QWizard::CancelButton)->setEnabled(true);
  switch (currentId()) {
    case PageIntegrity:
      // After a failed check Next stays off, which leaves the bidder with Cancel; the failure icon
      // was already set by onIntegrityMessage().
      if (m_integrityOk)
        setPageIcon(m_icons[PageIntegrity], "wiz_integrity_ok.png");
      else
        setComplete(false);
      break;
    case PageSign:
      if (signersList->count() == 0) {
        setComplete(false);
        signButton->setFocus();
      }
      break;
    case PageEncrypt:
      // The end event can arrive while the thread is still winding down. Waiting makes sure that
      // it has finished, because start() on a thread that still runs does nothing and a second
      // attempt would be lost.
      m_encryptWorker->wait();
      stopBusy();
      encryptBusyIndicator->reset();
      // Without the envelope the next page would upload the offer in the clear: the bidder may
      // encrypt again or cancel.
      if (!m_encrypted) {
        setComplete(false);
        encryptButton->setEnabled(true);
        encryptButton->setFocus();
      }
      activateWindow();
      break;
    case PageUpload:
      m_uploadWorker->wait();
      if (uploadProgressBar->maximum() == 0) {
        stopBusy();
        uploadProgressBar->reset();
      }
      // When the worker is neither done nor cancelled, the label keeps the text that an error
      // handler put there.
      if (m_uploadWorker->done()) {
        uploadProgressLabel->setText(tr("Upload finished."));
        uploadProgressBar->reset();
      } else if (m_uploadWorker->isCancelled()) {
        uploadButton->setEnabled(true);
        uploadProgressLabel->clear();
        uploadProgressBar->reset();
      }
      break;
    default:
      break;
  }
  // Qt ignores setFocus() on a disabled button, so where Next was taken back above, the focus
  // stays on Sign or Encrypt.
  button(QWizard::NextButton)->setFocus();
}

void BiddingWizard::onIntegrityMessage(const QEvent& event) {
  const int severity = m_services.integritySeverity(event);
  // The verdict sticks: severities 0, 1, 2, 0 make it false at the third message, and the last one
  // cannot restore it.
  m_integrityOk = m_integrityOk && severity < 2;
  if (!m_integrityOk) {
    setPageIcon(m_icons[PageIntegrity], "wiz_integrity_fail.png");
    button(QWizard::CancelButton)->setFocus();
  }
  // Severity 1 is dark yellow, 2 and -1 are red, the rest black. A -1 is coloured like a failure
  // but does not change the verdict, which looks for 2 and above.
  const QColor colour = severity == 1 ? QColor(Qt::darkYellow)
                        : (severity == 2 || severity == -1) ? QColor(Qt::red)
                                                             : QColor(Qt::black);
  // The colour applies to text inserted afterwards, so it has to be set before append().
  integrityLog->setTextColor(colour);
  integrityLog->append(m_services.integrityText(event));
}

// List row and item are appended together, which keeps row n of the list and entry n of
// m_noticeItems the same document.
void BiddingWizard::onUnopenedDocument(const QEvent& event) {
  QTreeWidgetItem* item = m_services.unopenedDocument(event);
  noticeLog->addItem(rowText(item));
  m_noticeItems.append(item);
}

void BiddingWizard::onTenderDocument(QTreeWidgetItem* item) {
  constexpr int kCertificateEntry = 102;  // certificates and receipts are no part of the offer
  // Returns before either list is touched, so the rows still match m_summaryItems.
  if (m_services.dataTypeCode(item) == kCertificateEntry) return;
  tenderDocumentsList->addItem(rowText(item));
  m_summaryItems.append(item);
}

void BiddingWizard::openUnreadDoc(int row) {
  // QListWidget::row() gives -1 for an item that it does not hold; the check keeps that out of the
  // item list.
  if (row < 0 || row >= m_noticeItems.size()) return;
  // takeItem() hands ownership to the caller, hence the delete. The entry in m_noticeItems is
  // taken out in the next step, so that the rows after it still match.
  delete noticeLog->takeItem(row);
  m_services.openDocument(m_noticeItems.takeAt(row));
}

void BiddingWizard::openTenderDoc(int row) {
  if (row >= 0 && row < m_summaryItems.size()) m_services.openDocument(m_summaryItems.at(row));
}

void BiddingWizard::signtypeSelected(int id) {
  // A digital signature brings the signing and encryption pages, a cover sheet drops both. With
  // Integrity, Summary, Signature Type, Upload and Finish the total is 5 for the cover sheet and 7
  // for the digital signature, so the title is rewritten straight away.
  m_applies[PageSign] = m_applies[PageEncrypt] = id == 0;
  m_stepTotal = stepCount();
  setTitle();
  setComplete(true);
  button(QWizard::NextButton)->setFocus();
}

void BiddingWizard::sign() {
  LOG4CXX_DEBUG(wizardLogger(), "sign()");
  // Cancel is off while signing runs, so that a nested event loop cannot start reject() and close
  // the package in the middle of it.
  button(QWizard::CancelButton)->setEnabled(false);
  m_services.sign(this);
  button(QWizard::CancelButton)->setEnabled(true);
}

// Both buttons go off before the worker starts, so it is neither started twice nor cancelled from
// here. They come back through onEncryptionResult() and processThreadStopEvent().
void BiddingWizard::encrypt() {
  LOG4CXX_DEBUG(wizardLogger(), "encrypt()");
  encryptLabel->setText(tr("Encrypting..."));
  encryptButton->setEnabled(false);
  button(QWizard::CancelButton)->setEnabled(false);
  startBusy(encryptBusyIndicator);
  m_encryptWorker->start();
}

// Status 0 is success, 1 a cancelled choice, and the rest count as failures. The success branch
// must run before the worker's end event is handled, because processThreadStopEvent() reads
// m_encrypted to decide about Next.
void BiddingWizard::onEncryptionResult(int status, const QString& target, const QString& message) {
  if (status != 0) {
    // A choice the bidder cancelled is no failure.
    encryptLabel->setText(status == 1 ? tr("Encryption cancelled!") : tr("Encryption failed!"));
    button(QWizard::CancelButton)->setEnabled(true);
  } else {
    m_encrypted = true;
    setPageIcon(m_icons[PageEncrypt], "wiz_encrypt_close.png");
    // Replaces the open package with the encrypted one, so that the following pages work on the
    // envelope.
    m_services.closeFile();
    m_services.openFile(target);
    encryptLabel->setText(tr("Encryption successful!"));
    setComplete(true);
    button(QWizard::NextButton)->setFocus();
  }
  if (!message.isEmpty()) {
    QMessageBox box(status == 2 ? QMessageBox::Warning : QMessageBox::Information, caption(),
                    message, QMessageBox::Ok, this);
    // exec() runs its own event loop, in which the worker's end event may already be handled; that
    // is why the flag and the package are settled before the box opens.
    box.exec();
  }
}

void BiddingWizard::checkCredentials() {
  uploadButton->setEnabled(!uploadUsername->text().isEmpty() && !uploadPassword->text().isEmpty());
}

void BiddingWizard::upload() {
  LOG4CXX_DEBUG(wizardLogger(), "upload()");
  uploadButton->setEnabled(false);
  QAbstractButton* cancel = button(QWizard::CancelButton);
  cancel->setEnabled(true);
  // While the upload runs Cancel is the default button, so the Enter key stops the upload.
  if (auto* push = qobject_cast<QPushButton*>(cancel)) push->setDefault(true);
  cancel->setFocus();
  if (uploadProgressBar->maximum() == 0) startBusy(uploadProgressBar);
  // Credentials are handed over before start(), while the worker's thread is not yet using them.
  m_uploadWorker->setCredentials(uploadUsername->text(), uploadPassword->text());
  m_uploadWorker->start();
}

void BiddingWizard::restartUpload(int mode) {
  // An error event may arrive before the thread has ended. Waiting first keeps the change of mode
  // from racing with the old run and lets start() take effect.
  m_uploadWorker->wait();
  m_uploadWorker->mode = mode;
  m_uploadWorker->start();
  startBusy(uploadProgressBar);
}

void BiddingWizard::onUploadState(int operation) {
  // The order follows UploadAdapter::Operation, from Authenticate = 0 to Report = 4. A number
  // outside that range leaves the label unchanged.
  static const char* const kStates[] = {"Authenticating...", "Withdrawing...", "Checking status...",
                                        "Uploading tender...", "Downloading report..."};
  if (operation >= 0 && operation < 5) uploadProgressLabel->setText(tr(kStates[operation]));
}

void BiddingWizard::onUploadReport(const UploadReportEvent& event) {
  // The service names the file; only its base name is used, inside the starting folder.
  QString name = QFileInfo(QString(event.affirmationName).replace('\\', '/')).fileName();
  // Names that would mean no file or a folder are replaced. "a\receipt.pdf" has been cut to
  // "receipt.pdf", whereas "a/.." has been cut to ".." and ends up here.
  if (name.isEmpty() || name == "." || name == "..") name = "affirmation.pdf";
  if (!applies(PageSign)) {
    QString base = m_startingPackage.fileName();
    // Cuts at the last dot only: a package "offer.v2.zip" gives "Mantelbogen_offer.v2.pdf". A name
    // without a dot is used whole.
    const int dot = base.lastIndexOf('.');
    if (dot >= 0) base.truncate(dot);
    name = "Mantelbogen_" + base + ".pdf";
  }
  m_receivedFile = QFileInfo(m_startingPackage.absoluteDir().filePath(name));
  LOG4CXX_INFO(wizardLogger(), "write file " << m_receivedFile.absoluteFilePath().toStdString());
  // QSaveFile writes to a temporary file and replaces the target at commit(). After a short write
  // commit() is not reached, so an existing file of that name stays as it was.
  QSaveFile file(m_receivedFile.absoluteFilePath());
  if (!file.open(QIODevice::WriteOnly) || file.write(event.affirmation) != event.affirmation.size() ||
      !file.commit())
    LOG4CXX_ERROR(wizardLogger(), "cannot write " << m_receivedFile.absoluteFilePath().toStdString());
  const qint64 size = event.affirmation.size();
  reportFilesize->setText(tr("%1 MB (%2 Byte)")
                              .arg(static_cast<double>(size) / (1 << 20), 0, 'f', 1)
                              .arg(size));
  reportTenderId->setText(m_services.packageFacts().tenderId);
  reportFilename->setText(event.offerName);
  // The caption still holds its %1 from buildPages(), so the whole text is set again with the
  // algorithm's name.
  reportFingerprintLabel->setText(tr("Fingerprint (%1):").arg(event.offerHashAlgorithm));
  reportFingerprint->setText(event.offerHash);
  reportFingerprint->setToolTip(event.offerHash);
  reportTimestamp->setText(QLocale().toString(event.uploadTime, QLocale::ShortFormat));
  reportUser->setText(event.firstName + " " + event.surname);
}

// The recorded code decides the finish page: left non-zero it leads to the manual instructions.
// Cancelling and a proxy's request for credentials are no final failures, so both set it back to
// 0.
void BiddingWizard::onUploadTransportError(const UploadErrorEvent& event) {
  m_uploadFailureCode = event.code;
  if (event.code == kUploadCancelledCode) {
    m_uploadFailureCode = 0;
    uploadProgressLabel->setText(tr("Upload cancelled."));
  } else if (event.code == kProxyAuthenticationCode) {
    m_uploadFailureCode = 0;
    CredentialsDialog dialog(this, nullptr, false);
    dialog.setWindowTitle(tr("Proxy Authentication"));
    dialog.descriptionLabel->setText(
        tr("There is a proxy configured on this computer that requires authentication.\n\n"
           "Please enter username and password required by the proxy."));
    dialog.adjustSize();
    if (dialog.exec() == QDialog::Accepted) {
      // The worker must have ended before its proxy credentials change, since its thread may still
      // be using them. The restart keeps the mode, so a withdrawal that was stopped by the proxy
      // is tried again as a withdrawal.
      m_uploadWorker->wait();
      m_uploadWorker->setProxyCredentials(dialog.username->text(), dialog.password->text());
      restartUpload(m_uploadWorker->mode);
    }
  } else {
    uploadProgressLabel->setText(tr("Upload error!"));
    QMessageBox::warning(this, caption(),
                         failureText(event.message, event.detail, tr("Unknown SOAP error.")));
  }
  uploadProgressBar->reset();
  uploadButton->setEnabled(true);
}

void BiddingWizard::onUploadServiceError(const UploadErrorEvent& event) {
  m_uploadFailureCode = event.code;
  // Code 1 means that an offer is already committed, and code 10 that the version is not up to
  // date. Both ask the bidder and clear the failure code; any other code stays recorded and is
  // reported as an error.
  if (event.code == 1) {
    m_uploadFailureCode = 0;
    QMessageBox box(QMessageBox::Information, caption(),
                    tr("For this tender an offer has already\nbeen committed.") + "\n\n" +
                        tr("Do you want to withdraw the committed\noffer and commit this one instead?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.button(QMessageBox::Yes)->setText(tr("&Yes"));
    box.button(QMessageBox::No)->setText(tr("&No"));
    if (box.exec() == QMessageBox::Yes) restartUpload(UploadWorker::ModeWithdraw);
  } else if (event.code == 10) {
    m_uploadFailureCode = 0;
    QMessageBox box(QMessageBox::Warning, caption(),
                    failureText(event.message, event.detail, tr("Version not up to date.")),
                    QMessageBox::NoButton, this);
    QPushButton* go = box.addButton(tr("&Upload"), QMessageBox::AcceptRole);
    go->setObjectName("upload");
    QPushButton* stop = box.addButton(tr("&Cancel"), QMessageBox::RejectRole);
    stop->setObjectName("cancel");
    // Cancel is both the default and the escape button, so Enter, Esc or closing the box does not
    // send an outdated version.
    box.setDefaultButton(stop);
    box.setEscapeButton(stop);
    box.exec();
    // Refusing ends the whole wizard. The call is queued so that this handler can finish its
    // remaining steps before reject() closes things down.
    if (box.clickedButton() == go)
      restartUpload(UploadWorker::ModeUploadOnly);
    else
      QMetaObject::invokeMethod(this, &BiddingWizard::reject, Qt::QueuedConnection);
  } else {
    uploadProgressLabel->setText(tr("Upload error!"));
    QMessageBox::warning(this, caption(),
                         failureText(event.message, event.detail, tr("Unknown server error.")));
  }
  uploadProgressBar->reset();
  uploadButton->setEnabled(true);
}

void BiddingWizard::reject() {
  LOG4CXX_DEBUG(wizardLogger(), "reject()");
  // The buttons are disabled first, because the waiting and the change of package below must not
  // be joined by a second action.
  for (auto which : {QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton, QWizard::HelpButton})
    if (QAbstractButton* b = button(which)) b->setEnabled(false);
  for (WizardWorker* worker : std::initializer_list<WizardWorker*>{
           m_summaryWorker.get(), m_integrityWorker.get(), m_uploadWorker.get()})
    if (worker && worker->isRunning()) {
      // Running workers are stopped before the package is closed, as they work with the same
      // services.
      worker->setCancelled(true);
      worker->wait();
    }
  const QFileInfo open = m_services.packageFileInfo();
  // Puts the starting package back and deletes the working copy. Equal paths mean that no copy was
  // made, and the test then protects the starting file from being removed. On the finish page the
  // open package is the result and stays.
  if (currentId() != PageFinish &&
      open.absoluteFilePath() != m_startingPackage.absoluteFilePath()) {
    // The copy is closed before its file is removed, and its changes are dropped, since the file
    // is about to be deleted.
    m_services.closeFileDontSave();
    m_services.openFile(m_startingPackage.absoluteFilePath());
    QFile::remove(open.absoluteFilePath());
  }
  QWizard::reject();
}

void BiddingWizard::help() {
  const int id = std::max(currentId(), 0);
  QString suffix;
  if (id == PageFinish) suffix = finishStack->currentWidget() == finishWebservice ? "_up" : "_man";
  const QString viewer = QString::fromStdString(platform::ProgramFile("hh.exe"));
  const QString folder = QDir(m_services.applicationFolder()).filePath("help");
  // Topics count from 1: the notice page opens "Schritt_2.htm". The finish page has two,
  // "Schritt_8_up.htm" beside the report and "Schritt_8_man.htm" beside the manual instructions.
  const QString topic = QString("tenmark_help_de.chm::/Schritt_%1%2.htm").arg(id + 1).arg(suffix);
  // The help folder is passed as working directory because the topic names the help file without a
  // path. An empty or unusable viewer path and a failed start end in the same warning.
  if (viewer.isEmpty() || !QFileInfo(viewer).isExecutable() ||
      !QProcess::startDetached(viewer, {topic}, folder))
    QMessageBox::warning(this, caption(), tr("Could not launch help."));
}

void BiddingWizard::openFile() {
  LOG4CXX_DEBUG(wizardLogger(), "openFile()");
  // A receipt is opened in this program through the services; a cover sheet goes to the separate
  // PDF application, and just that start is checked here.
  if (applies(PageSign)) {
    m_services.openFile(m_receivedFile.absoluteFilePath());
    return;
  }
  if (!QProcess::startDetached(m_services.pdfApp(), {"-NoRegister", m_receivedFile.absoluteFilePath()}))
    QMessageBox::warning(this, caption(), tr("Cannot open file\n%1!").arg(m_receivedFile.fileName()));
}

// Writes four strings in the order that loadSettings() expects; changing their number or order
// would make it ignore or misread the stored size.
void BiddingWizard::storeGeometry() {
  const QRect frame = geometry();
  m_services.storeSetting("biddingwizard/xywh",
                          QStringList{QString::number(frame.x()), QString::number(frame.y()),
                                      QString::number(frame.width()), QString::number(frame.height())});
}

// Stored on each move and resize rather than on closing, so the last geometry is kept however the
// wizard ends.
void BiddingWizard::moveEvent(QMoveEvent* event) {
  QWizard::moveEvent(event);
  storeGeometry();
}

void BiddingWizard::resizeEvent(QResizeEvent* event) {
  QWizard::resizeEvent(event);
  storeGeometry();
}
