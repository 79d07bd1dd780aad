// The signing application's client of the offer-upload service: one proxy over gSOAP's curl
// transport, its time-outs, TLS, proxy and credentials, the five operations and their failures.
#pragma once

#include <cstddef>
#include <memory>

#include <QByteArray>
#include <QString>

#include "tender/signer/exe/tenmark/upload/upload_exceptions.h"

class QIODevice;
class QSettings;
struct soap;

namespace offer_upload {
class upload__OfferUploadReport;
class upload__OfferUploadStatus;
}
using OfferUploadReport = offer_upload::upload__OfferUploadReport;

// Seconds; 0 or less leaves the transport's own time-out.
struct UploadTimeouts {
  int connect = 60;
  int send = 60;
  int receive = 60;

  // Group "biddingwizard": "connectTimeout", "sendTimeout", "receiveTimeout"; 60 for a missing
  // key or a text that is no number.
  static UploadTimeouts fromSettings(QSettings& settings);
};

struct UploadRequest {
  int tenderId = 0;
  QIODevice* device = nullptr;  // not opened yet, not owned
  QString fileName;             // without folders
};

// Used by one thread at a time. Every operation throws SoapException or upload::UploadException
// on failure. What the operations hand back belongs to the adapter and lives as long as it.
class UploadAdapter {
 public:
  // The runtime's send step: (context, bytes, length) -> 0 or an error number.
  using SendStep = int (*)(struct soap*, const char*, std::size_t);
  enum Operation { Authenticate = 0, Withdraw = 1, Status = 2, Upload = 3, Report = 4 };

  // The endpoint must be an https URL: any other scheme is refused by the transport, so nothing
  // leaves the machine unencrypted. The transport's own send step is stored in *savedSend and
  // replacement (may be null) is installed in its place. CA file: "cacerts.pem" in appDir (the
  // program's folder when empty) when it exists, else the system's bundle; the server's chain and
  // host name are always verified. The proxy is the one of the user's Internet settings.
  UploadAdapter(const QString& endpoint, SendStep* savedSend, SendStep replacement,
                const UploadTimeouts& timeouts = {}, const QString& appDir = {});
  virtual ~UploadAdapter();
  UploadAdapter(const UploadAdapter&) = delete;
  UploadAdapter& operator=(const UploadAdapter&) = delete;

  // From the next request on, Basic "Proxy-Authorization" with these credentials.
  void setProxyCredentials(const QString& user, const QString& password);

  void authenticate(const QString& user, const QString& password);
  void withdraw(int tenderId);
  void checkStatus(int tenderId, int versionNr);
  // Reads the whole device first: a device that cannot be opened or read fails with
  // SoapException (SOAP_EOF) before anything is sent.
  void upload(const UploadRequest& request);
  // Only the transport and SOAP error number is checked; report may be left null.
  void getReport(int tenderId, OfferUploadReport*& report, bool withAttachment);

  // The operation of the running (or last) call, for the send step.
  int operation() const { return m_operation; }
  // The counted length of the request being sent.
  std::size_t requestLength() const;
  // The runtime context; its user pointer is free for the owner of the send step.
  struct soap* context();
  // Lower-case hex SHA-256 of the bytes the last upload sent.
  const QByteArray& sentHash() const { return m_sentHash; }
  // The transport's text for its last failure (empty when none).
  QString transportError() const;

 // The state behind the adapter, defined in its source (the transport's callbacks reach it).
  struct Impl;

 private:
  void checkResult(int error, const offer_upload::upload__OfferUploadStatus* status);

  std::unique_ptr<Impl> m_impl;
  int m_operation = Authenticate;
  QByteArray m_sentHash;
};
