// The update check on QNetworkAccessManager: release information, version comparison, the
// signed setup's download into a private folder.
#include "tender/signer/ui/update_checker.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringList>

#include "platform/os/descriptor_io.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/setup_signature.h"
#include "tender/signer/ui/update_settings.h"

namespace {

// A few lines of text; anything longer is not release information.
constexpr qsizetype kMaximumReleaseInfoSize = 64 * 1024;

bool isHttps(const QUrl& url) {
  return url.isValid() && url.scheme().compare("https", Qt::CaseInsensitive) == 0;
}

// The value of a "key: value" line: after the first ":", stripped; the whole line without one.
QString valueOf(const QString& line) {
  // Only the first colon separates, so "key: a:b" gives "a:b" and an address keeps its own colon.
  const qsizetype colon = line.indexOf(':');
  return (colon < 0 ? line : line.mid(colon + 1)).trimmed();
}

// A new folder of the user's own in the home folder: mkdtemp makes it with mode 0700 and fails
// rather than reuse anything that exists there.
QString makePrivateFolder() {
  // mkdtemp replaces the six X in this buffer, which therefore holds the folder's real name
  // afterwards.
  QByteArray pattern = QFile::encodeName(QDir::homePath() + "/.tenmark-setup-XXXXXX");
  if (!mkdtemp(pattern.data())) return QString();
  return QFile::decodeName(pattern);
}

}  // namespace

// Both kinds of separator are refused, and a zero character, which would cut the path short in the
// C calls. "setup.bin" passes; "../setup.bin" does not.
bool isPlainFileName(const QString& name) {
  return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
         !name.contains('\\') && !name.contains(QChar(0));
}

UpdateChecker::UpdateChecker(const QString& releaseInfoUrl,
                             const tenmark::VersionNumber& programVersion, QObject* parent)
    : QNetworkAccessManager(parent),
      m_releaseInfoUrl(releaseInfoUrl),
      m_programVersion(programVersion),
      m_signingCertificate(reinterpret_cast<const char*>(tenmark::kSetupSigningCertificate),
                           sizeof tenmark::kSetupSigningCertificate) {
  setObjectName("UpdateChecker");
  // parseReleaseInfo starts the download through this connection: within one thread, download()
  // runs inside the emit.
  connect(this, &UpdateChecker::pending, this, &UpdateChecker::download);
}

UpdateChecker::~UpdateChecker() {
  // Replies still running end with the manager's base; none may call back into this object then.
  for (QNetworkReply* reply : findChildren<QNetworkReply*>()) {
    // abort() emits finished() at once, so the disconnect has to come first.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
  }
}

void UpdateChecker::addCaCertificates(const QList<QSslCertificate>& certificates) {
  m_extraCertificates += certificates;
}

QNetworkReply* UpdateChecker::fetch(const QUrl& url) {
  QNetworkRequest request(url);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // Adding to the default configuration keeps the system's authorities. The list is read for each
  // request, so certificates added later count from the next fetch on.
  if (!m_extraCertificates.isEmpty()) tls.addCaCertificates(m_extraCertificates);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  // A redirect may not leave https.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  // Returns before any data arrives, which leaves the caller time to connect its handlers. The
  // caller also releases the reply with deleteLater().
  return get(request);
}

void UpdateChecker::check() { check(true); }

void UpdateChecker::check(bool notify) {
  // Kept until the answer arrives, where it decides whether a version that is not newer is
  // reported by upToDate().
  m_notify = notify;
  m_received.clear();
  m_releaseVersion = tenmark::VersionNumber();
  const QUrl url(m_releaseInfoUrl);
  if (!isHttps(url)) {
    LOG4CXX_WARN(tenmark::mainLogger(),
                 "update check: not an https address: " << m_releaseInfoUrl.toStdString());
    return;
  }
  QNetworkReply* reply = fetch(url);
  connect(reply, &QNetworkReply::readyRead, this,
          [this, reply] { append(reply->readAll(), reply); });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    // Takes what came after the last readyRead. An aborted reply is closed and is not read;
    // parseReleaseInfo then stops at its error.
    if (reply->isOpen()) append(reply->readAll(), reply);
    parseReleaseInfo(reply);
    reply->deleteLater();
  });
}

void UpdateChecker::append(const QByteArray& data, QNetworkReply* reply) {
  // A piece counts up to its first zero byte: "AB", zero, "CD" adds "AB". Latin-1 turns each byte
  // into one character, so the size below is a count of bytes.
  const qsizetype zero = data.indexOf('\0');
  m_received += QString::fromLatin1(zero < 0 ? data : data.left(zero));
  // 65536 characters still pass, one more aborts. The handler of finished() passes a reply that no
  // longer runs, so there is nothing to abort then.
  if (m_received.size() > kMaximumReleaseInfoSize && reply && reply->isRunning()) {
    LOG4CXX_WARN(tenmark::mainLogger(),
                 "update check: the release information is larger than allowed");
    reply->abort();
  }
}

void UpdateChecker::parseReleaseInfo(QNetworkReply* reply) {
  if (reply->error() != QNetworkReply::NoError) {
    LOG4CXX_INFO(tenmark::mainLogger(),
                 "update check: no release information: " << reply->errorString().toStdString());
    return;
  }
  QString folder;
  QString fileName;
  // Lines ending in CR LF work too, since valueOf strips the CR.
  for (const QString& line : m_received.split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith("version", Qt::CaseInsensitive))
      m_releaseVersion = tenmark::VersionNumber(valueOf(line).toLatin1().toStdString());
    if (line.startsWith("url", Qt::CaseInsensitive)) folder = valueOf(line);
    if (line.startsWith("filename", Qt::CaseInsensitive)) fileName = valueOf(line);
  }
  if (m_releaseVersion > m_programVersion) {
    if (!isPlainFileName(fileName)) {
      LOG4CXX_WARN(tenmark::mainLogger(),
                   "update check: the setup's name is not a file name: " << fileName.toStdString());
      return;
    }
    // Encoding keeps "#", "?" or ":" part of the name: "a#1" becomes "a%231" instead of gaining a
    // fragment. By the rules of relative addresses the folder needs its final slash: "/a/b/" with
    // "s" gives "/a/b/s", but "/a/b" gives "/a/s".
    const QUrl setup = QUrl(folder).resolved(QUrl::fromEncoded(QUrl::toPercentEncoding(fileName)));
    // Tested after resolving, so a missing or relative "url" line, which leaves no scheme, is
    // refused here as well.
    if (!isHttps(setup)) {
      LOG4CXX_WARN(tenmark::mainLogger(), "update check: the setup is not at an https address: "
                                              << setup.toString().toStdString());
      return;
    }
    // The signal carries a bare pointer; the member keeps the address alive after the emit, until
    // the next newer version replaces it.
    m_setupUrl = std::make_unique<QUrl>(setup);
    emit pending(m_setupUrl.get(), m_releaseVersion);
  } else if (m_notify) {
    emit upToDate();
  }
}

void UpdateChecker::download(QUrl* setup) {
  if (!setup) return;
  m_download.clear();
  // Ends the QFileInfo an earlier newVersionAvailable handed out; receivers must not keep that
  // pointer beyond the next download.
  m_setupFile.reset();
  QNetworkReply* reply = fetch(*setup);
  // Copied into the finished handler, because the address behind `setup` may be replaced while the
  // download runs. A redirect does not change the name.
  const QString fileName = setup->fileName();
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 done, qint64 total) {
    // The total is -1 while the server gives no size, so the bytes done are tested as well.
    if (done > m_maximumSetupSize || total > m_maximumSetupSize) {
      LOG4CXX_WARN(tenmark::mainLogger(), "update check: the setup is larger than allowed");
      reply->abort();
      return;
    }
    // The limit above keeps both numbers within int as long as it is itself at most INT_MAX; the
    // default is 536870912.
    emit dataTransferProgress(static_cast<int>(done), static_cast<int>(total), reply);
  });
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    m_download += reply->readAll();
    // Counts the bytes really held in memory, whatever size was announced.
    if (m_download.size() > m_maximumSetupSize) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, fileName] {
    if (reply->error() == QNetworkReply::NoError) m_download += reply->readAll();
    // Only the bare name for now; storeSetup replaces it with the full path once the file is
    // written.
    m_setupFile = std::make_unique<QFileInfo>(fileName);
    downloadFinished(reply);
    reply->deleteLater();
  });
}

void UpdateChecker::downloadFinished(QNetworkReply* reply) {
  // Empties the member on every path out, so a failed download does not hold its memory.
  const QByteArray signedSetup = std::exchange(m_download, QByteArray());
  // The size is tested again because the finished handler may have added a last piece after the
  // check in readyRead.
  if (reply->error() != QNetworkReply::NoError || signedSetup.size() > m_maximumSetupSize ||
      !m_setupFile) {
    LOG4CXX_INFO(tenmark::mainLogger(),
                 "update check: the download failed: " << reply->errorString().toStdString());
    return;
  }
  QByteArray program;
  if (!verifySignedSetup(signedSetup, m_signingCertificate, &program)) {
    LOG4CXX_WARN(tenmark::mainLogger(),
                 "update check: the setup's signature does not verify; it is dropped");
    return;
  }
  // What is stored is the program taken out of the signed data, not the downloaded wrapper.
  // Storing comes before the signal, whose QFileInfo must name the finished file.
  if (!storeSetup(program, m_setupFile->fileName())) return;
  emit newVersionAvailable(m_setupFile.get(), m_releaseVersion);
}

bool UpdateChecker::storeSetup(const QByteArray& program, const QString& fileName) {
  if (!isPlainFileName(fileName)) return false;
  const QString folder = makePrivateFolder();
  if (folder.isEmpty()) {
    LOG4CXX_WARN(tenmark::mainLogger(), "update check: no private folder in the home folder");
    return false;
  }
  const QString path = folder + "/" + fileName;
  const QByteArray nativePath = QFile::encodeName(path);
  // A new file, never through a link; executable by its owner only.
  const int fd = platform::CreateNewFile(nativePath.toStdString(), 0700);
  bool written =
      fd >= 0 && platform::WriteAll(fd, std::string_view(program.constData(), static_cast<std::size_t>(program.size())));
  // Closed even after a failed write; a failing close counts as a failed write, since some errors
  // show only then.
  if (fd >= 0 && !platform::CloseDescriptor(fd)) written = false;
  if (!written) {
    LOG4CXX_WARN(tenmark::mainLogger(), "update check: cannot write " << path.toStdString());
    // The file goes first: std::remove takes a folder only when it is empty.
    std::remove(nativePath.constData());
    std::remove(QFile::encodeName(folder).constData());  // the folder, now empty
    return false;
  }
  m_setupFile = std::make_unique<QFileInfo>(path);
  return true;
}
