// The upload adapter: gSOAP's curl plug-in on a CURL handle prepared here, a namespace table of
// its own whose service URI is the endpoint, and the one place where failures become exceptions.
#include "tender/signer/exe/tenmark/upload/upload_adapter.h"

#include "offer_uploadOfferUploadProxy.h"
#include "platform/net/internet.h"
#include "platform/net/late_curl.h"
#include "platform/os/ascii_case.h"
#include "tender/signer/exe/tenmark/upload/vector_appender.h"
#include "tender/signer/lib/util/base64_codec.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QSettings>
#include <QUrl>

#include <curl/curl.h>
#include <log4cxx/logger.h>
#include <plugin/curlapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

log4cxx::LoggerPtr uploadLogger() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("wizard.upload");
  return logger;
}

const char kAdapterPluginId[] = "tenmark-upload-adapter";

// Case-blind match where '*' stands for any run of characters (bypass list patterns).
bool wildcardMatch(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() &&
               platform::LowerAscii(pattern[p]) == platform::LowerAscii(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  for (char c : list) {
    if (c == ';' || c == ' ' || c == '\t') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

// "host:port" of the user's Internet settings for an https request to host, or empty.
std::string systemProxyFor(const std::string& host, int port) {
  DWORD size = 0;
  InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, nullptr, &size);
  if (size < sizeof(INTERNET_PROXY_INFO)) return {};
  std::vector<char> block(size);
  if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, block.data(), &size)) return {};
  const auto* record = reinterpret_cast<const INTERNET_PROXY_INFO*>(block.data());
  if (record->dwAccessType != INTERNET_OPEN_TYPE_PROXY || !record->lpszProxy) return {};
  const std::string bypass = record->lpszProxyBypass ? record->lpszProxyBypass : "";
  for (const std::string& pattern : splitList(bypass)) {
    if (pattern == "<local>" ? host.find('.') == std::string::npos
                             : wildcardMatch(pattern, host) ||
                                   wildcardMatch(pattern, host + ":" + std::to_string(port)))
      return {};
  }
  std::string chosen;
  for (const std::string& entry : splitList(record->lpszProxy)) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos) {
      if (chosen.empty()) chosen = entry;
    } else if (entry.compare(0, equals, "https") == 0) {
      return entry.substr(equals + 1);
    }
  }
  return chosen;
}

char* duplicate(const char* text) { return text ? strdup(text) : nullptr; }

}  // namespace

struct UploadAdapter::Impl {
  struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  };
  struct NamespaceTable {
    std::vector<Namespace> rows;
    ~NamespaceTable() {
      for (Namespace& row : rows) {
        std::free(const_cast<char*>(row.id));
        std::free(const_cast<char*>(row.ns));
        std::free(const_cast<char*>(row.in));
        std::free(row.out);
      }
    }
  };

  // Destroyed in reverse: the proxy (and with it the plug-ins) before the table and the handle.
  std::unique_ptr<CURL, CurlFree> curl{curl_easy_init()};
  NamespaceTable namespaces;
  std::string endpoint;
  std::string proxyHost;
  std::string proxyUser;
  std::string proxyPassword;
  std::string caFile;
  std::string transportError;
  int (*pluginPrepareInitRecv)(struct soap*) = nullptr;
  // The longest wait for the next bytes of a request or its answer (0: no limit).
  int stallSeconds = 0;
  curl_off_t lastBytes = -1;
  std::chrono::steady_clock::time_point lastMove;
  bool stalled = false;
  offer_upload::OfferUploadProxy proxy{0, 0};

  soap_curl_data* curlData() {
    return static_cast<soap_curl_data*>(soap_lookup_plugin(&proxy, soap_curl_id));
  }
};

namespace {

// The adapter's own plug-in only carries the way back from the context to the adapter.
int adapterPlugin(struct soap*, struct soap_plugin* plugin, void* arg) {
  plugin->id = kAdapterPluginId;
  plugin->data = arg;
  plugin->fdelete = [](struct soap*, struct soap_plugin*) {};
  return SOAP_OK;
}

// libcurl's progress callback, at least once a second: ends a transfer that moved no byte for
// longer than the send and receive time-outs allow.
int stallCheck(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* impl = static_cast<UploadAdapter::Impl*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (received + sent != impl->lastBytes) {
    impl->lastBytes = received + sent;
    impl->lastMove = now;
    return 0;
  }
  if (now - impl->lastMove < std::chrono::seconds(impl->stallSeconds)) return 0;
  impl->stalled = true;
  return 1;
}

// Wraps the curl plug-in's exchange: a failure of the transfer itself is error number 29 (or
// 407 when a proxy refused the tunnel), not a SOAP fault.
int prepareInitRecv(struct soap* soap) {
  auto* impl = static_cast<UploadAdapter::Impl*>(soap_lookup_plugin(soap, kAdapterPluginId));
  soap_curl_data* data = impl->curlData();
  if (data) data->buf[0] = '\0';
  impl->lastBytes = -1;
  impl->stalled = false;
  const int result = impl->pluginPrepareInitRecv(soap);
  if (!data || data->buf[0] == '\0') return result;
  long connectCode = 0;
  curl_easy_getinfo(impl->curl.get(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (connectCode == 407)
    return soap_set_receiver_error(soap, "HTTP Error", "Proxy Authentication Required", 407);
  impl->transportError = impl->stalled ? "No data for " + std::to_string(impl->stallSeconds) +
                                              " seconds: the connection timed out."
                                        : std::string(data->buf);
  return soap_set_receiver_error(soap, "HTTP transport failure", data->buf, SOAP_HTTP_ERROR);
}

}  // namespace

UploadTimeouts UploadTimeouts::fromSettings(QSettings& settings) {
  const auto read = [&](const char* key) {
    bool ok = false;
    const int value = settings.value(QStringLiteral("biddingwizard/") + key).toString().toInt(&ok);
    return ok ? value : 60;
  };
  return {read("connectTimeout"), read("sendTimeout"), read("receiveTimeout")};
}

UploadAdapter::UploadAdapter(const QString& endpoint, SendStep* savedSend, SendStep replacement,
                             const UploadTimeouts& timeouts, const QString& appDir)
    : m_impl(std::make_unique<Impl>()) {
  // A program that uploads can name the appender in its logging configuration.
  tenmark::VectorAppender::registerClass();
  Impl& impl = *m_impl;
  struct soap* soap = &impl.proxy;
  soap_register_plugin_arg(soap, adapterPlugin, &impl);
  // Answers are matched by local names: members may carry any prefix.
  soap_set_imode(soap, SOAP_XML_IGNORENS);

  LOG4CXX_TRACE(uploadLogger(), "init HTTP timeouts");
  // The curl plug-in would turn the send and receive time-outs into one limit for the whole
  // transfer, which a large offer on a slow line exceeds: they bound each wait for the next
  // bytes instead (stallCheck).
  soap->connect_timeout = timeouts.connect;
  soap->send_timeout = 0;
  soap->recv_timeout = 0;
  for (const auto& [name, value] : {std::pair{"connect_timeout", timeouts.connect},
                                    std::pair{"send_timeout", timeouts.send},
                                    std::pair{"recv_timeout", timeouts.receive}})
    LOG4CXX_TRACE(uploadLogger(), "set " << name << " to " << value << " seconds");

  LOG4CXX_TRACE(uploadLogger(), "register curl plugin");
  CURL* curl = impl.curl.get();
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the session's cookies, kept in memory
  curl_easy_setopt(curl, CURLOPT_PROXY, "");       // never the environment's proxy
  impl.stallSeconds = std::max(timeouts.send, timeouts.receive);
  if (impl.stallSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stallCheck);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &impl);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  const QString folder = appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir;
  const QFileInfo caFile(QDir(folder).absoluteFilePath(QStringLiteral("cacerts.pem")));
  if (caFile.isFile()) {
    impl.caFile = QFile::encodeName(caFile.absoluteFilePath()).toStdString();
    curl_easy_setopt(curl, CURLOPT_CAINFO, impl.caFile.c_str());
  }
  soap_register_plugin_arg(soap, soap_curl, curl);
  impl.pluginPrepareInitRecv = soap->fprepareinitrecv;
  soap->fprepareinitrecv = prepareInitRecv;

  impl.endpoint = endpoint.toLatin1().toStdString();
  impl.proxy.soap_endpoint = impl.endpoint.c_str();
  const QUrl url(endpoint);
  impl.proxyHost = systemProxyFor(url.host().toStdString(), url.port(443));
  if (!impl.proxyHost.empty()) {
    const auto colon = impl.proxyHost.rfind(':');
    soap->proxy_port = colon == std::string::npos ? 80 : std::atoi(impl.proxyHost.c_str() + colon + 1);
    if (colon != std::string::npos) impl.proxyHost.resize(colon);
    soap->proxy_host = impl.proxyHost.c_str();
  }

  for (const Namespace* row = soap->namespaces; row && row->id; ++row) {
    const bool service = std::strcmp(row->id, "upload") == 0;
    impl.namespaces.rows.push_back({duplicate(row->id),
                                    duplicate(service ? impl.endpoint.c_str() : row->ns),
                                    duplicate(row->in), duplicate(row->out)});
  }
  impl.namespaces.rows.push_back({nullptr, nullptr, nullptr, nullptr});
  soap_set_namespaces(soap, impl.namespaces.rows.data());

  if (savedSend) *savedSend = soap->fsend;
  if (replacement) soap->fsend = replacement;
}

UploadAdapter::~UploadAdapter() = default;

void UploadAdapter::setProxyCredentials(const QString& user, const QString& password) {
  LOG4CXX_TRACE(uploadLogger(), "enter UploadAdapter::setProxyCredentials()");
  m_impl->proxyUser = user.toLatin1().toStdString();
  m_impl->proxyPassword = password.toLatin1().toStdString();
  m_impl->proxy.proxy_userid = m_impl->proxyUser.c_str();
  m_impl->proxy.proxy_passwd = m_impl->proxyPassword.c_str();
}

void UploadAdapter::authenticate(const QString& user, const QString& password) {
  LOG4CXX_TRACE(uploadLogger(), "enter UploadAdapter::authenticate()");
  m_operation = Authenticate;
  offer_upload::upload__OfferUploadStatus* status = nullptr;
  const int error = m_impl->proxy.authenticate(user.toLatin1().toStdString(),
                                               password.toLatin1().toStdString(), status);
  checkResult(error, status);
}

void UploadAdapter::withdraw(int tenderId) {
  LOG4CXX_TRACE(uploadLogger(), "enter UploadAdapter::withdraw()");
  m_operation = Withdraw;
  offer_upload::upload__OfferUploadStatus* status = nullptr;
  const int error = m_impl->proxy.withdraw(tenderId, status);
  checkResult(error, status);
}

void UploadAdapter::checkStatus(int tenderId, int versionNr) {
  LOG4CXX_TRACE(uploadLogger(), "enter UploadAdapter::checkStatus()");
  m_operation = Status;
  offer_upload::upload__OfferUploadStatus* status = nullptr;
  const int error = m_impl->proxy.status(tenderId, versionNr, status);
  checkResult(error, status);
}

void UploadAdapter::upload(const UploadRequest& request) {
  LOG4CXX_TRACE(uploadLogger(), "enter UploadAdapter::upload()");
  m_operation = Upload;
  m_sentHash.clear();
  const bool opened = request.device && request.device->open(QIODevice::ReadOnly);
  LOG4CXX_DEBUG(uploadLogger(), "device->open() " << (opened ? "ok" : "failed"));
  // An offer that cannot be read is refused here: the service would otherwise store an empty one.
  if (!opened)
    throw SoapException(SOAP_EOF, QStringLiteral("Cannot read the file to upload."), request.fileName);
  const QByteArray bytes = request.device->readAll();
  const bool readFailed = !request.device->isSequential() && bytes.size() != request.device->size();
  request.device->close();
  LOG4CXX_DEBUG(uploadLogger(), "raw data size: " << bytes.size() << " bytes");
  if (readFailed)
    throw SoapException(SOAP_EOF, QStringLiteral("Cannot read the file to upload."), request.fileName);
  m_sentHash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();

  tenmark::Base64Codec codec;
  codec.encode(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  offer_upload::upload__OfferUploadFile file;
  file.soap_default(&m_impl->proxy);
  file.filename = request.fileName.toLatin1().toStdString();
  file.data.assign(codec.text(), codec.textLength());
  LOG4CXX_DEBUG(uploadLogger(), "base64 data size: " << file.data.size() << " bytes");
  LOG4CXX_DEBUG(uploadLogger(), "start upload");
  QElapsedTimer timer;
  timer.start();

  offer_upload::upload__OfferUploadStatus* status = nullptr;
  const int error = m_impl->proxy.upload(request.tenderId, &file, status);

  long osError = 0;
  curl_easy_getinfo(m_impl->curl.get(), CURLINFO_OS_ERRNO, &osError);
  LOG4CXX_DEBUG(uploadLogger(), "gSOAP error code: " << error);
  LOG4CXX_DEBUG(uploadLogger(), "transport error code: " << osError);
  const qint64 elapsed = timer.elapsed();
  LOG4CXX_DEBUG(uploadLogger(), "upload finished");
  LOG4CXX_DEBUG(uploadLogger(), "time elapsed: " << elapsed / 1000 << "s, " << elapsed << "ms");
  checkResult(error, status);
}

void UploadAdapter::getReport(int tenderId, OfferUploadReport*& report, bool withAttachment) {
  LOG4CXX_TRACE(uploadLogger(), "enter UploadAdapter::getReport()");
  m_operation = Report;
  report = nullptr;
  const int error = m_impl->proxy.report(tenderId, withAttachment, report);
  checkResult(error, nullptr);
}

std::size_t UploadAdapter::requestLength() const { return m_impl->proxy.count; }

struct soap* UploadAdapter::context() { return &m_impl->proxy; }

QString UploadAdapter::transportError() const {
  return QString::fromLocal8Bit(m_impl->transportError.c_str());
}

namespace {

// What the bidder reads first when the connection broke; the transport's own reason follows.
QString transportFailureText() {
  return QCoreApplication::translate("UploadAdapter", "The connection to the upload service failed.");
}

}  // namespace

void UploadAdapter::checkResult(int error, const offer_upload::upload__OfferUploadStatus* status) {
  if (error != SOAP_OK) {
    // A request that failed before the exchange leaves the plug-in's headers and buffered
    // pieces behind; the plug-in frees neither.
    if (soap_curl_data* data = m_impl->curlData(); data && data->hdr) {
      curl_slist_free_all(data->hdr);
      data->hdr = nullptr;
    }
    soap_curl_reset(&m_impl->proxy);
  }
  // libcurl could not be loaded (it is bound on first use): the loader's reason says why.
  if (error != SOAP_OK && !m_impl->curl) {
    const std::string reason = platform::net::LateCurlError();
    if (!reason.empty())
      throw SoapException(SOAP_HTTP_ERROR, transportFailureText(),
                          QString::fromStdString(reason));
  }
  if (error == SOAP_HTTP_ERROR) {
    const QString detail = transportError();
    m_impl->transportError.clear();
    throw SoapException(error, transportFailureText(), detail);
  }
  if (error != SOAP_OK) {
    const char* fault = m_impl->proxy.soap_fault_string();
    const char* detail = m_impl->proxy.soap_fault_detail();
    throw SoapException(error, QString::fromLatin1(fault ? fault : ""),
                        QString::fromLatin1(detail ? detail : ""));
  }
  if (status && status->code != 0)
    throw upload::UploadException(status->code, QString::fromLatin1(status->codeText.c_str()),
                                  QString::fromLatin1(status->message.c_str()));
}
