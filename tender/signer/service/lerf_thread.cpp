// A worker's SOAP context (gSOAP's own HTTP over OpenSSL) and the steps every request takes.
#include "tender/signer/service/lerf_thread.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include <openssl/x509.h>

#include "lerflerfProxy.h"
#include "tender/signer/service/lerf_namespaces.h"
#include "tender/signer/service/lerf_state.h"
#include "tender/signer/service/proxy_settings.h"

namespace tenmark {
namespace {

// Wraps one gSOAP proxy object per worker and runs a request through it. The constructor prepares
// TLS once and remembers a failure instead of throwing. Each runRequest then frees the previous
// call's data, takes the current endpoint and proxy from the shared state, and calls the worker's
// request(), which comes back to the context through LerfCall. Errors end up in the fault fields,
// and the change to Finished tells the other thread that the results can be read.
constexpr int kConnectTimeoutSeconds = 30;
constexpr int kTransferTimeoutSeconds = 300;

// The system's trusted roots, as OpenSSL finds them (SSL_CERT_FILE overrides the built-in file).
std::string systemCaFile() {
  // A variable set to an empty string falls back to the built-in path, just like an unset one.
  const char* set = std::getenv(X509_get_default_cert_file_env());
  return set && *set ? set : X509_get_default_cert_file();
}

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

}  // namespace

// Each LerfCall operation writes its output arguments only on SOAP_OK, so after an error they keep
// what the caller put in them.
struct LerfThread::Context final : LerfCall {
  lerfProxy proxy;
  bool tlsReady = false;
  std::string tlsError;  // the context keeps a pointer to the fault detail
  // Kept alive while the context points at them.
  std::string endpoint, proxyHost, proxyUser, proxyPassword;

  Context() {
    // OpenSSL's set-up is process-wide while every worker builds a context of its own, hence the
    // once flag.
    static std::once_flag sslInit;
    std::call_once(sslInit, [] { soap_ssl_init(); });
    soap_set_namespaces(&proxy, lerfNamespaces());
    proxy.connect_timeout = kConnectTimeoutSeconds;
    proxy.send_timeout = kTransferTimeoutSeconds;
    proxy.recv_timeout = kTransferTimeoutSeconds;
    const std::string caFile = systemCaFile();
    // SOAP_SSL_DEFAULT asks for the server's certificate; gSOAP then checks its chain and host.
    if (soap_ssl_client_context(&proxy, SOAP_SSL_DEFAULT, nullptr, nullptr, caFile.c_str(), nullptr,
                                nullptr) == SOAP_OK) {
      tlsReady = true;
    } else {
      // The text is saved here because runRequest clears the context's error before each request;
      // it is reported from there as the fault detail.
      char buffer[1024] = {};
      soap_sprint_fault(&proxy, buffer, sizeof buffer);
      tlsError = buffer;
    }
  }

  // Needs endpoint to be set already, as its scheme decides the proxy. It runs for each request,
  // so changed settings or credentials take effect on the next one.
  void applyProxy() {
    const LerfProxySettings settings = lerfProxySettings();
    const auto chosen = proxyForEndpoint(settings, QString::fromStdString(endpoint));
    // The string is assigned before its c_str() is taken, since an assignment may move the buffer.
    // A null host makes gSOAP connect directly.
    proxyHost = chosen ? chosen->host.toStdString() : std::string();
    proxy.proxy_host = chosen ? proxyHost.c_str() : nullptr;
    proxy.proxy_port = chosen ? chosen->port : 8080;
    const QString user = lerfProxyUser();
    const QString password = lerfProxyPassword();
    proxyUser = user.toLocal8Bit().toStdString();
    proxyPassword = password.toLocal8Bit().toStdString();
    // Null is tested on the QString because a std::string can't tell null from empty: credentials
    // never given become null pointers, while an empty password is still passed on.
    proxy.proxy_userid = user.isNull() ? nullptr : proxyUser.c_str();
    proxy.proxy_passwd = password.isNull() ? nullptr : proxyPassword.c_str();
  }

  const char* where() const { return endpoint.c_str(); }

  int login(const QByteArray& user, const QByteArray& password, QString& sessionId) override {
    std::string id;
    const int error = proxy.login(where(), nullptr, user.toStdString(), password.toStdString(), id);
    if (error == SOAP_OK) sessionId = QString::fromStdString(id);
    return error;
  }
  int checkUpdate(const QByteArray& sessionId, const QString& importId, QString& newImportId) override {
    std::string answer;
    const int error = proxy.checkUpdate(where(), nullptr, sessionId.toStdString(), importId.toStdString(), answer);
    if (error == SOAP_OK) newImportId = QString::fromStdString(answer);
    return error;
  }
  int getFile(const QByteArray& sessionId, const QString& importId, QString& filename, QByteArray& fileText) override {
    lerf__getFileResponse answer;
    const int error = proxy.getFile(where(), nullptr, sessionId.toStdString(), importId.toStdString(), answer);
    if (error == SOAP_OK) {
      // Both parts are copied into Qt types, so they stay valid when the next request clears the
      // context.
      filename = QString::fromStdString(answer.filename);
      fileText = QByteArray::fromStdString(answer.file);
    }
    return error;
  }
  int putLeb(const QByteArray& sessionId, const QString& importId, const QByteArray& lebText,
             QString& lebNumber) override {
    std::string answer;
    const int error = proxy.putLeb(where(), nullptr, sessionId.toStdString(), importId.toStdString(),
                                   lebText.toStdString(), answer);
    if (error == SOAP_OK) lebNumber = QString::fromStdString(answer);
    return error;
  }
};

LerfThread::LerfThread() : m_context(std::make_unique<Context>()) {}

LerfThread::~LerfThread() { wait(); }

QString LerfThread::faultCode() const { return m_faultCode; }
QString LerfThread::faultString() const { return m_faultString; }
QString LerfThread::errorText() const { return m_errorText; }
QString LerfThread::resultText() const { return m_resultText; }
void LerfThread::setResultText(const QString& text) { m_resultText = text; }

void LerfThread::run() { runRequest(); }

void LerfThread::runRequest() {
  setState(Running);
  m_faultCode.clear();
  m_faultString.clear();
  m_errorText.clear();
  m_httpStatus = 0;
  Context& c = *m_context;
  soap* s = &c.proxy;
  // C++ objects go first, then the remaining memory of the previous call; gSOAP expects this
  // order.
  soap_destroy(s);
  soap_end(s);
  // A request() that returns -1 before any call leaves this value alone. Without the reset, the
  // previous run's error would be reported as a fault of this one.
  s->error = SOAP_OK;
  s->status = 0;
  c.endpoint = lerfEffectiveEntryPoint().toStdString();
  c.applyProxy();

  // Only https: the request carries the password or the session. A context without TLS fails
  // the request rather than sending in the clear.
  if (QUrl(QString::fromStdString(c.endpoint)).scheme().toLower() != QLatin1String("https")) {
    // Local refusals are raised as gSOAP sender faults, so the code below extracts them in the
    // same way as a fault sent by the service.
    m_resultCode = soap_set_sender_error(s, "The service address must be an https address",
                                         c.endpoint.c_str(), SOAP_SSL_ERROR);
  } else if (!c.tlsReady) {
    m_resultCode = soap_set_sender_error(s, "TLS could not be set up", c.tlsError.c_str(),
                                         SOAP_SSL_ERROR);
  } else {
    m_resultCode = request(c);
  }

  if (s->error != SOAP_OK) {
    // Fills in a fault code and string for errors, such as a failed connection, that arrive
    // without a fault message.
    soap_set_fault(s);
    const char** code = soap_faultcode(s);
    const char** string = soap_faultstring(s);
    const char** detail = soap_faultdetail(s);
    m_faultCode = text(code ? *code : nullptr).mid(3);
    m_faultString = text(string ? *string : nullptr);
    m_errorText = text(detail ? *detail : nullptr);
    // A code that is missing or no longer than three characters is empty after mid(3); the numeric
    // error then stands in, so a failed call still has a code.
    if (m_faultCode.isEmpty()) m_faultCode = QString::number(s->error);
  }
  // An HTTP error answer leaves its status as the error; a proxy's refusal of the tunnel too.
  if (s->error >= 100 && s->error < 600) m_httpStatus = s->error;
  else if (s->status >= 100 && s->status < 600) m_httpStatus = s->status;
  // With fault code 3 the shared session is dropped, so later requests of the other workers find a
  // null session and return -1 until a login succeeds.
  if (m_faultCode == QLatin1String("3")) setLerfSessionId(QString());
  // Must stay last: the atomic store makes the result fields written above visible to a thread
  // that then reads Finished.
  setState(Finished);
}

}  // namespace tenmark
