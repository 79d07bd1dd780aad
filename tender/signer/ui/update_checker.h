// The update check: fetches the release information over https, compares its version with the
// program's, downloads a newer setup and reports it once its signature is verified.
#pragma once

#include <memory>

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "tender/signer/lib/util/version_number.h"

// Release information: lines "key: value" (key compared at the line's start, any case; value
// stripped; the last line of a key wins): "version", "url" (the download folder) and
// "filename" (resolved against it). Only https addresses are fetched. The setup is a CMS
// SignedData with the program inside, signed with the key of the build's setup-signing
// certificate; the program goes, under its plain file name, into a folder of the user's own
// (mode 0700) made for it in the home folder, and only then newVersionAvailable reports it.
// A failure at any step (no answer, no version, an older or equal version, a name that is not a
// plain file name, a broken or foreign signature, a write that fails) reports nothing and leaves
// nothing behind; an explicit check still says upToDate() when the version is not newer.
class UpdateChecker : public QNetworkAccessManager {
  Q_OBJECT

 public:
  UpdateChecker(const QString& releaseInfoUrl, const tenmark::VersionNumber& programVersion,
                QObject* parent = nullptr);
  ~UpdateChecker() override;

  const QString& releaseInfoUrl() const { return m_releaseInfoUrl; }
  const tenmark::VersionNumber& releaseVersion() const { return m_releaseVersion; }
  // The certificates TLS peers are checked against besides the system's (tests: the test PKI).
  void addCaCertificates(const QList<QSslCertificate>& certificates);
  // The setup-signing certificate (DER); the build's by default.
  void setSigningCertificate(const QByteArray& der) { m_signingCertificate = der; }
  // Downloads larger than this are dropped (default 512 MiB).
  void setMaximumSetupSize(qint64 bytes) { m_maximumSetupSize = bytes; }

 signals:
  void pending(QUrl* setup, const tenmark::VersionNumber& version);
  void upToDate();
  void newVersionAvailable(QFileInfo* setup, const tenmark::VersionNumber version);
  // Bytes done and in total of the download.
  void dataTransferProgress(int done, int total, QNetworkReply* reply);

 public slots:
  void check();
  void check(bool notify);

 private slots:
  void append(const QByteArray& data, QNetworkReply* reply);
  void parseReleaseInfo(QNetworkReply* reply);
  void download(QUrl* setup);
  void downloadFinished(QNetworkReply* reply);

 private:
  QNetworkReply* fetch(const QUrl& url);
  bool storeSetup(const QByteArray& program, const QString& fileName);

  QString m_releaseInfoUrl;
  tenmark::VersionNumber m_programVersion;
  QString m_received;
  tenmark::VersionNumber m_releaseVersion;
  bool m_notify = false;
  std::unique_ptr<QFileInfo> m_setupFile;
  std::unique_ptr<QUrl> m_setupUrl;
  QByteArray m_download;
  QByteArray m_signingCertificate;
  QList<QSslCertificate> m_extraCertificates;
  qint64 m_maximumSetupSize = 512LL * 1024 * 1024;
};

// True for a file name without a folder part that is neither "." nor "..".
bool isPlainFileName(const QString& name);
