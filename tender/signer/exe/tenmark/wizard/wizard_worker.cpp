// The run frame and the five plain workers; the cursor and busy text reach the GUI thread queued.
#include "tender/signer/exe/tenmark/wizard/wizard_worker.h"

#include "tender/signer/exe/tenmark/wizard/wizard_events.h"
#include "tender/signer/exe/tenmark/wizard/wizard_services.h"
#include "tender/signer/gui_util/busy_scope.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTreeWidgetItem>

#include <memory>
#include "platform/contract/result_codes.h"

namespace tenmark::wizard {

namespace {

// The call returns at once and the GUI thread runs the function later, so whatever it captures
// must be held by value or shared. Calls queued from one worker run in the order they were queued.
void onGuiThread(std::function<void()> call) {
  QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

// Its tr() translates in the context the texts are filed under.
class WizardWorkerTexts {
  // Supplies the static tr() used below, so the workers' texts are looked up in the context
  // MainWindow without needing a class of that name here.
  Q_DECLARE_TR_FUNCTIONS(MainWindow)
};

}  // namespace

WizardWorker::WizardWorker(QObject* receiver, WizardServices& services)
    : m_receiver(receiver), m_services(services) {}

// Blocks until run() has returned, since a QThread must not be destroyed while its thread runs. It
// does not set the cancel flag, so an owner that wants a quick end calls setCancelled(true) first.
WizardWorker::~WizardWorker() { wait(); }

// postEvent() may be called from any thread and takes ownership, so the event must come from new
// and must not be touched after this call.
void WizardWorker::post(QEvent* event) const { QCoreApplication::postEvent(m_receiver, event); }

void WizardWorker::run() {
  // Held for the whole run, so the start and end events of one worker never interleave with those
  // of another run of it.
  QMutexLocker lock(&m_mutex);
  post(new WorkerEvent(kWorkStarted, this));
  onGuiThread([] { QApplication::setOverrideCursor(Qt::WaitCursor); });
  work();
  onGuiThread([] { QApplication::restoreOverrideCursor(); });
  // Posted last, after the events work() posted to the same receiver, so by the time 2001 is
  // handled those have been delivered and the worker's results are set.
  post(new WorkerEvent(kWorkEnded, this));
}

void IntegrityWorker::work() {
  m_services.setOperation("integrity check");
  // The result is stored before 2001 is posted, so passed() is settled once that event arrives.
  // The worker's own flag is passed by reference, which lets setCancelled() reach a check already
  // running.
  m_passed = m_services.runIntegrityCheck(m_receiver, m_cancelled);
  m_services.setOperation(nullptr);
}

void NoticeWorker::work() {
  m_services.setOperation("notice check");
  m_services.listUnopenedDocuments(m_receiver, m_cancelled);
  m_services.setOperation(nullptr);
}

void SummaryWorker::work() {
  m_services.setOperation("summary");
  QString text;
  QString error;
  // Either the text followed by one event per signable item goes out, or the error alone; a failed
  // summary lists no items.
  if (m_services.createBidSummary(text, error)) {
    post(new TextEvent(kTenderText, text));
    for (QTreeWidgetItem* item : m_services.signableItems()) post(new TenderDocumentEvent(item));
  } else {
    post(new TextEvent(kSummaryError, error));
  }
  m_services.setOperation(nullptr);
}

void EntryListWorker::work() {
  // The services build these events, because their class belongs to the signing dialog and not to
  // the wizard.
  for (const QString& text : m_services.signatureEntries()) m_services.postSignatureText(m_receiver, text);
}

QString EncryptWorker::targetPath(const QString& source) {
  const QFileInfo info(source);
  QString name = info.fileName();
  const int dot = name.lastIndexOf('.');
  // Only the last extension goes: "bid.v2.zip" becomes "bid.v2.psp7" and "bid" becomes "bid.psp7".
  // A name starting with its only dot, such as ".bid", leaves just ".psp7".
  if (dot >= 0) name.truncate(dot);
  return info.absoluteDir().filePath(name + ".psp7");
}

EncryptWorker::Outcome EncryptWorker::outcome(std::uint32_t result, int count, int preselected) {
  switch (result) {
    case QEM_S_OK:
      // Still status 0, but with a warning: 3 encrypted of 5 preselected gives "only 3 of 5". With
      // count equal to or above preselected the message is empty.
      if (count < preselected)
        return {0, WizardWorkerTexts::tr(
                       "Due to technical reasons, only %1 of %2\npreselected recipients "
                       "has been encrypted for.")
                       .arg(count)
                       .arg(preselected)};
      return {0, QString("")};
    // With this result, count is read as the number of certificates that may still be chosen, not
    // as the number encrypted for.
    case QEM_E_NOT_INITIALIZED:
      return {2, WizardWorkerTexts::tr("Please select no more than %1 certificates\nto allow for "
                                       "preselected recipients.")
                     .arg(count)};
    case QEM_E_CANCELLED:
      return {1, QString()};
    default:
      return {2, WizardWorkerTexts::tr("Encryption failed.")};
  }
}

EncryptWorker::Outcome EncryptWorker::outcome(std::uint32_t result, int count, int preselected,
                                              const QStringList& refused) {
  Outcome out = outcome(result, count, preselected);
  // Replaces the message of either failure case, the certificate limit included. Success and
  // cancellation keep theirs, even if the list is not empty.
  if (out.status == 2 && !refused.isEmpty())
    out.message =
        WizardWorkerTexts::tr(
            "The package names authorised openers whose certificates cannot be used:\n\n%1")
            .arg(refused.join('\n'));
  return out;
}

void EncryptWorker::work() {
  m_services.setOperation("encrypt");
  // The busy text lives on the GUI thread, from the start of the work to its end.
  auto busy = std::make_shared<std::unique_ptr<gui_util::BusyScope>>();
  // The scope is created and destroyed on the GUI thread, while this thread only holds the shared
  // slot for it. The shared pointer keeps the slot alive until both queued calls have run and
  // makes the lambdas copyable, as std::function requires.
  onGuiThread([busy] {
    *busy = std::make_unique<gui_util::BusyScope>(WizardWorkerTexts::tr("Preparing encryption"),
                                                  Qt::WaitCursor);
  });
  const QString source = m_services.packageFileInfo().absoluteFilePath();
  const QString target = targetPath(source);
  const int preselected = m_services.preselectedRecipients();
  int count = 0;
  const std::uint32_t result = m_services.encryptFile(source, target, count);
  // The refused openers are those of the last encryption, so they are read only after
  // encryptFile() has returned.
  const Outcome result2 = outcome(result, count, preselected, m_services.refusedRecipients());
  post(new EncryptionResultEvent(result2.status, target, result2.message));
  // Queued after the call that filled the slot and before run() queues its own cursor restore, so
  // the two override cursors come off in reverse order.
  onGuiThread([busy] { busy->reset(); });
  m_services.setOperation(nullptr);
}

}  // namespace tenmark::wizard
