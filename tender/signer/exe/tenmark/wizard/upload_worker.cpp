// The upload worker. The service's report is checked before it is posted: all its parts must be
// there, and the fingerprint it gives must be that of the file sent.
#include "tender/signer/exe/tenmark/wizard/upload_worker.h"

#include "offer_uploadH.h"
#include "tender/signer/exe/tenmark/wizard/wizard_events.h"
#include "tender/signer/exe/tenmark/wizard/wizard_services.h"
#include "tender/signer/lib/util/base64_codec.h"

#include <QCoreApplication>
#include <QFile>

#include <log4cxx/logger.h>

namespace tenmark::wizard {

namespace {

// Its tr() translates in the context the texts are filed under.
class UploadWorkerTexts {
  Q_DECLARE_TR_FUNCTIONS(BiddingWizard)
};

}  // namespace

// The adapter gets the address of m_savedSend along with the hook, which forwards each piece
// through that pointer.
UploadWorker::UploadWorker(QObject* receiver, WizardServices& services, const QString& endpoint)
    : WizardWorker(receiver, services),
      m_adapter(std::make_unique<UploadAdapter>(endpoint, &m_savedSend, &UploadWorker::sendHook,
                                                services.uploadTimeouts(),
                                                services.applicationFolder())) {
  // The hook is a static function that is handed only the soap context, so it finds its worker
  // through this pointer.
  m_adapter->context()->user = this;
}

// The thread uses m_adapter and m_savedSend, so it must end before they are destroyed. This waits
// without cancelling, and can block until the running request is over.
UploadWorker::~UploadWorker() { wait(); }

// The worker thread reads both values without a lock, so set them while it is not running.
void UploadWorker::setCredentials(const QString& user, const QString& password) {
  m_user = user;
  m_password = password;
}

void UploadWorker::setProxyCredentials(const QString& user, const QString& password) {
  m_adapter->setProxyCredentials(user, password);
}

int UploadWorker::sendHook(struct soap* soap, const char* bytes, std::size_t length) {
  auto* worker = static_cast<UploadWorker*>(soap->user);
  // Checked before sending, so a refused piece neither leaves nor posts an event. A cancel while
  // an answer is awaited is noticed at the next piece sent.
  if (worker->isCancelled()) return SOAP_USER_ERROR;
  const int result = worker->m_savedSend(soap, bytes, length);
  if (result != SOAP_OK) return result;
  worker->post(new UploadStateEvent(worker->m_adapter->operation()));
  if (worker->m_uploading)
    worker->post(new UploadProgressEvent(static_cast<int>(length),
                                         static_cast<int>(worker->m_adapter->requestLength())));
  return SOAP_OK;
}

void UploadWorker::work() {
  // Reset at each start, since a worker can run more than once.
  m_done = false;
  m_uploading = false;
  // The first call that throws ends the sequence. Both exception types become events here, because
  // an exception must not leave the thread's function.
  try {
    sequence();
  } catch (const SoapException& e) {
    post(new UploadErrorEvent(kUploadTransportError, e.code, e.message, e.detail));
  } catch (const upload::UploadException& e) {
    post(new UploadErrorEvent(kUploadServiceError, e.code, e.message, e.detail));
  }
}

void UploadWorker::sequence() {
  const PackageFacts facts = m_services.packageFacts();
  // toInt() gives 0 for a text that is not a number.
  const int tenderId = facts.tenderId.toInt();
  const int versionNr = facts.versionNr.toInt();
  if (mode == ModeAuthenticate) {
    m_adapter->authenticate(m_user, m_password);
    m_adapter->checkStatus(tenderId, versionNr);
  } else if (mode == ModeWithdraw) {
    m_adapter->withdraw(tenderId);
    m_adapter->checkStatus(tenderId, versionNr);
  }
  const QFileInfo package = m_services.packageFileInfo();
  QFile file(package.absoluteFilePath());
  m_uploading = true;
  m_adapter->upload({tenderId, &file, package.fileName()});
  OfferUploadReport* report = nullptr;
  m_adapter->getReport(tenderId, report, true);

  // Each of these pointers is dereferenced below. By now the offer is with the service, which is
  // why the error text says that only the receipt is missing.
  if (!report || !report->offer || !report->affirmation || !report->uploadBy) {
    post(new UploadErrorEvent(
        kUploadTransportError, kIncompleteReportCode,
        UploadWorkerTexts::tr("The platform's upload report is incomplete."),
        UploadWorkerTexts::tr("The offer has been uploaded; its receipt is missing.")));
    return;
  }
  // Spaces and letter case do not count as a difference: " 00FF" is compared as "00ff". The report
  // event further down carries the hash as the service wrote it.
  const QByteArray hash = QByteArray::fromStdString(report->offer->hash).trimmed().toLower();
  if (hash != m_adapter->sentHash()) {
    post(new UploadErrorEvent(
        kUploadTransportError, kFingerprintMismatchCode,
        UploadWorkerTexts::tr(
            "The platform's fingerprint of the offer differs from the file sent."),
        UploadWorkerTexts::tr("Sent: %1\nReported: %2")
            .arg(QString::fromLatin1(m_adapter->sentHash()), QString::fromLatin1(hash))));
    return;
  }

  auto* event = new UploadReportEvent;
  event->affirmationName = QString::fromLatin1(report->affirmation->filename.c_str());
  tenmark::Base64Codec codec;
  codec.decode(report->affirmation->data.c_str(), report->affirmation->data.size());
  // QByteArray copies the bytes here, so the event does not depend on the local codec.
  event->affirmation = QByteArray(reinterpret_cast<const char*>(codec.data()),
                                  static_cast<qsizetype>(codec.dataLength()));
  // The service reports seconds since 1970 in UTC; the event carries local time.
  event->uploadTime = QDateTime::fromSecsSinceEpoch(report->uploadAt, Qt::UTC).toLocalTime();
  event->userName = QString::fromLatin1(report->uploadBy->username.c_str());
  event->firstName = QString::fromLatin1(report->uploadBy->firstname.c_str());
  event->surname = QString::fromLatin1(report->uploadBy->surname.c_str());
  event->offerName = QString::fromLatin1(report->offer->filename.c_str());
  event->offerHash = QString::fromLatin1(report->offer->hash.c_str());
  event->offerHashAlgorithm = QString::fromLatin1(report->offer->hashAlgorithm.c_str());
  post(event);
  // Reached only after both checks, so done() stays false after a refusal, a cancel or a rejected
  // report, even if the upload went through.
  m_done = true;
}

}  // namespace tenmark::wizard
