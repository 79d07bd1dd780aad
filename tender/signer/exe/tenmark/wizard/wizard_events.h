// The events the bidding wizard's workers post to it (2000 to 2202); the wizard owns each once
// posted. 2100, 2101 and 2104 belong to the integrity check and the signing dialog: the wizard
// reads them through its services.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QEvent>
#include <QString>

#include <utility>

class QTreeWidgetItem;

namespace tenmark::wizard {

enum EventType : int {
  kWorkStarted = 2000,
  kWorkEnded = 2001,
  kIntegrityMessage = 2100,
  kUnopenedDocument = 2101,
  kTenderText = 2102,
  kTenderDocument = 2103,
  kSignatureEntry = 2104,
  kEncryptionResult = 2105,
  kUploadState = 2106,
  kUploadProgress = 2107,
  kUploadReport = 2108,
  kUploadTransportError = 2200,
  kUploadServiceError = 2201,
  kSummaryError = 2202,
};

inline QEvent::Type eventType(EventType type) { return static_cast<QEvent::Type>(type); }

// 2000, 2001: the worker that posted it (only compared, never used).
class WorkerEvent final : public QEvent {
 public:
  WorkerEvent(EventType type, const void* worker) : QEvent(eventType(type)), worker(worker) {}
  const void* const worker;
};

// 2102 (summary text), 2202 (summary error).
class TextEvent final : public QEvent {
 public:
  TextEvent(EventType type, QString text) : QEvent(eventType(type)), text(std::move(text)) {}
  const QString text;
};

// 2103: an item of the summary list.
class TenderDocumentEvent final : public QEvent {
 public:
  explicit TenderDocumentEvent(QTreeWidgetItem* item) : QEvent(eventType(kTenderDocument)), item(item) {}
  QTreeWidgetItem* const item;
};

// 2105: status 0 done, 1 cancelled by the user, 2 failed; message may be null.
class EncryptionResultEvent final : public QEvent {
 public:
  EncryptionResultEvent(int status, QString target, QString message)
      : QEvent(eventType(kEncryptionResult)), status(status), target(std::move(target)),
        message(std::move(message)) {}
  const int status;
  const QString target;
  const QString message;
};

// 2106: the operation number (0 authenticate, 1 withdraw, 2 status, 3 upload, 4 report).
class UploadStateEvent final : public QEvent {
 public:
  explicit UploadStateEvent(int operation) : QEvent(eventType(kUploadState)), operation(operation) {}
  const int operation;
};

// 2107: a piece of the request and the request's counted length.
class UploadProgressEvent final : public QEvent {
 public:
  UploadProgressEvent(int length, int total)
      : QEvent(eventType(kUploadProgress)), length(length), total(total) {}
  const int length;
  const int total;
};

// 2108: the receipt report.
class UploadReportEvent final : public QEvent {
 public:
  UploadReportEvent() : QEvent(eventType(kUploadReport)) {}
  QString affirmationName;
  QByteArray affirmation;
  QDateTime uploadTime;  // local time
  QString userName;
  QString firstName;
  QString surname;
  QString offerName;
  QString offerHash;
  QString offerHashAlgorithm;
};

// 2200 (transport or SOAP failure), 2201 (the service refused).
class UploadErrorEvent final : public QEvent {
 public:
  UploadErrorEvent(EventType type, int code, QString message, QString detail)
      : QEvent(eventType(type)), code(code), message(std::move(message)), detail(std::move(detail)) {}
  const int code;
  const QString message;
  const QString detail;
};

// Codes of 2200 events the upload worker raises itself (beside the SOAP runtime's numbers).
inline constexpr int kUploadCancelledCode = 10;       // the send step refused: user abort
inline constexpr int kProxyAuthenticationCode = 407;  // the proxy wants credentials
inline constexpr int kIncompleteReportCode = 1001;    // no offer, affirmation or uploader
inline constexpr int kFingerprintMismatchCode = 1002; // the service's hash is not the file's

}  // namespace tenmark::wizard
