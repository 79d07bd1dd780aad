// One HTTP request on libcurl: send up to the final header, stream the body, answer queries.
#include "platform/net/internal/internet_objects.h"

#include "platform/net/internal/proxy_settings.h"
#include "platform/net/internal/tls_anchors.h"
#include "platform/net/late_curl.h"
#include "platform/os/ascii_case.h"
#include "platform/os/fault.h"
#include "platform/os/last_error.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace platform::net {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Body bytes held before the transfer pauses until the caller reads.
constexpr std::size_t kMaxBuffered = std::size_t{1} << 20;
// Longest sleep in one wait, so a closed flag is seen even if a wake-up were lost.
constexpr long long kPollSliceMs = 500;
// Longest time-out libcurl is given (a day): WinINet's "infinite" values stay finite.
constexpr DWORD kMaxTimeout = 86400000;

void GlobalInit() {
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)rc;
}

std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* user) {
  try {
    return static_cast<Request*>(user)->OnHeader(data, size * count);
  } catch (...) {
    return platform::Caught(__func__, 0);  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
}

std::size_t BodyCallback(char* data, std::size_t size, std::size_t count, void* user) {
  try {
    return static_cast<Request*>(user)->OnBody(data, size * count);
  } catch (...) {
    return platform::Caught(__func__, 0);
  }
}

CURLcode SslContextCallback(CURL*, void* sslContext, void*) {
  AddTrustAnchors(sslContext);
  return CURLE_OK;
}

// The value of a header in a raw header block, trimmed; nullopt when absent.
std::optional<std::string> HeaderValue(std::string_view raw, std::string_view name) {
  std::size_t pos = raw.find('\n');  // skip the status line
  while (pos != std::string_view::npos && pos + 1 < raw.size()) {
    const std::size_t start = pos + 1;
    const std::size_t end = raw.find('\n', start);
    std::string_view line =
        raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      return std::string(value);
    }
    pos = end;
  }
  return std::nullopt;
}

std::string StatusText(std::string_view raw) {
  std::string_view line = raw.substr(0, raw.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return {};
  const auto second = line.find(' ', first + 1);
  return second == std::string_view::npos ? std::string() : std::string(line.substr(second + 1));
}

// RAW_HEADERS: every line of the block with a zero byte in place of its line end, then one more.
std::string ZeroSeparated(std::string_view raw) {
  std::string out;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\n', start);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = raw.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      out.append(line);
      out.push_back('\0');
    }
    start = end + 1;
  }
  out.push_back('\0');
  return out;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

Request::Request(std::shared_ptr<Connection> connection, std::string verb, std::string path,
                 DWORD flags)
    : InternetObject(connection),
      m_connection(std::move(connection)),
      m_verb(std::move(verb)),
      m_path(std::move(path)),
      m_flags(flags) {}

Request::~Request() {
  CURLM* multi = m_multi.load();
  if (m_attached) curl_multi_remove_handle(multi, m_easy);
  if (m_easy) curl_easy_cleanup(m_easy);
  if (multi) curl_multi_cleanup(multi);
  if (m_headers) curl_slist_free_all(m_headers);
}

void Request::Wake() noexcept {
  if (CURLM* multi = m_multi.load()) curl_multi_wakeup(multi);
}

void Request::ResetResponse() {
  m_sent = false;
  m_tunnelPending = false;
  m_connectRefused = false;
  m_current = {};
  m_final.reset();
  m_bodyStarted = false;
  m_body.clear();
  m_bodyPos = 0;
  m_paused = false;
  m_done = false;
  m_result = CURLE_OK;
  m_lastActivity = steady_clock::now();
  m_anyByte = false;
  m_connected = false;
  m_errorText[0] = '\0';
}

void Request::Configure(std::string_view headers, const void* body, DWORD bodyLength) {
  CURL* easy = m_easy;
  curl_easy_reset(easy);
  const Connection& connection = *m_connection;
  const bool secure = (m_flags & INTERNET_FLAG_SECURE) != 0;
  const INTERNET_PORT port =
      connection.Port() != 0 ? connection.Port()
                             : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  const std::string& host = connection.Host();
  const bool literalV6 = host.find(':') != std::string::npos;
  const std::string url = std::string(secure ? "https://" : "http://") +
                          (literalV6 ? "[" + host + "]" : host) + ":" + std::to_string(port) +
                          m_path;

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, BodyCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  const std::string& agent = GetSession().Agent();
  if (!agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());

  const HandleOptions options = Effective();
  m_connectTimeout =
      std::clamp<DWORD>(options.connectTimeout.value_or(kDefaultConnectTimeout), 1, kMaxTimeout);
  m_receiveTimeout =
      std::clamp<DWORD>(options.receiveTimeout.value_or(kDefaultReceiveTimeout), 1, kMaxTimeout);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connectTimeout));

  // Method and body.
  if (m_verb == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (m_verb == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    if (m_verb != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_verb.c_str());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  }
  if (m_verb != "GET" && m_verb != "HEAD") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body ? bodyLength : 0));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body ? static_cast<const char*>(body) : "");
  }

  // The caller's header lines; no "Expect: 100-continue" round trip for bodies.
  if (m_headers) curl_slist_free_all(m_headers);
  m_headers = nullptr;
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find('\n', start);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      curl_slist* next = curl_slist_append(m_headers, std::string(line).c_str());
      if (!next) throw std::bad_alloc();
      m_headers = next;
    }
    start = end + 1;
  }
  if (curl_slist* next = curl_slist_append(m_headers, "Expect:")) m_headers = next;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers);

  // Proxy: the session's list unless the bypass list names the host; never the environment's.
  const ProxyConfig proxyConfig = GetSession().GetProxy();
  std::optional<std::string> proxy;
  if (proxyConfig.accessType == INTERNET_OPEN_TYPE_PROXY &&
      !IsBypassed(proxyConfig.bypass, host, port))
    proxy = ChooseProxy(proxyConfig.proxy, secure);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  if (proxy) {
    std::string address = "http://" + *proxy;
    // WinINet's default proxy port is 80 (libcurl's would be 1080).
    const auto bracket = proxy->rfind(']');
    const auto colon = proxy->rfind(':');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
      address += ":80";
    curl_easy_setopt(easy, CURLOPT_PROXY, address.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (options.proxyUser && !options.proxyUser->empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, options.proxyUser->c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, options.proxyPassword.value_or("").c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    }
    if (secure) curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    m_tunnelPending = secure;
  } else {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  }

  // Server credentials travel inside TLS only.
  if (secure && options.user && !options.user->empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, options.user->c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, options.password.value_or("").c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
  }

  if (secure) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, SslContextCallback);
  }
}

template <class Ready>
bool Request::Drive(Ready ready) {
  CURLM* multi = m_multi.load();
  for (;;) {
    if (IsClosed()) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return false;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
      return false;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        m_done = true;
        m_result = message->data.result;
      }
    }
    if (ready() || m_done) return true;
    NoteConnection();
    // One limit at a time: the connect time-out until the connection stands (libcurl ends
    // that phase itself; this is the backstop), then the receive time-out from that moment.
    const milliseconds limit =
        milliseconds(m_connected ? m_receiveTimeout : m_connectTimeout);
    const auto idle =
        std::chrono::duration_cast<milliseconds>(steady_clock::now() - m_lastActivity);
    if (idle >= limit) {
      // The exchange is over: later reads report the same.
      m_done = true;
      m_result = CURLE_OPERATION_TIMEDOUT;
      curl_multi_remove_handle(multi, m_easy);
      m_attached = false;
      SetLastError(ERROR_INTERNET_TIMEOUT);
      return false;
    }
    const long long wait = std::min<long long>((limit - idle).count(), kPollSliceMs);
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(wait, 1)), nullptr);
  }
}

void Request::NoteConnection() {
  if (m_connected) return;
  // A reused connection may report no connect time; a request on the wire shows it stands.
  curl_off_t connectTime = 0;
  long requestBytes = 0;
  curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectTime);
  curl_easy_getinfo(m_easy, CURLINFO_REQUEST_SIZE, &requestBytes);
  if (connectTime <= 0 && requestBytes <= 0) return;
  m_connected = true;
  m_lastActivity = steady_clock::now();
}

DWORD Request::TransferError() const {
  switch (static_cast<CURLcode>(m_result)) {
    case CURLE_OK:
      return ERROR_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = X509_V_OK;
      curl_easy_getinfo(m_easy, CURLINFO_SSL_VERIFYRESULT, &verify);
      switch (verify) {
        // The chain verified, and libcurl's own host-name check refused the name (it reports
        // X509_V_ERR_UNSPECIFIED then).
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
          return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
          return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        default:
          return ERROR_INTERNET_INVALID_CA;
      }
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_WEIRD_SERVER_REPLY:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_WRITE_ERROR:
      return ERROR_INTERNET_INTERNAL_ERROR;
    default:
      return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

BOOL Request::Send(std::string_view headers, const void* body, DWORD bodyLength) noexcept {
  try {
    std::lock_guard call(m_callLock);
    if (IsClosed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    GlobalInit();
    if (!m_easy) m_easy = curl_easy_init();
    if (!m_multi.load()) m_multi.store(curl_multi_init());
    // libcurl is bound on first use: a library that cannot be loaded is a missing module (its
    // reason went to standard error), not a lack of memory.
    if (!m_easy || !m_multi.load())
      return Fail(LateCurlError().empty() ? ERROR_NOT_ENOUGH_MEMORY : ERROR_MOD_NOT_FOUND);
    if (m_attached) {
      curl_multi_remove_handle(m_multi.load(), m_easy);
      m_attached = false;
    }
    ResetResponse();
    Configure(headers, body, bodyLength);
    if (curl_multi_add_handle(m_multi.load(), m_easy) != CURLM_OK)
      return Fail(ERROR_INTERNET_INTERNAL_ERROR);
    m_attached = true;
    if (!Drive([this] { return m_final.has_value(); })) return FALSE;
    if (!m_final) return Fail(TransferError());
    m_sent = true;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  } catch (...) {
    return Fail(platform::CaughtWin32Error(__func__));
  }
}

BOOL Request::Read(void* buffer, DWORD size, DWORD* read) noexcept {
  try {
    *read = 0;
    std::lock_guard call(m_callLock);
    if (!m_sent) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (IsClosed()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    if (m_connectRefused || size == 0) return TRUE;
    if (m_bodyPos == m_body.size() && !m_done) {
      if (!Drive([this] { return m_bodyPos < m_body.size(); })) return FALSE;
    }
    const std::size_t available = m_body.size() - m_bodyPos;
    if (available == 0) return m_result == CURLE_OK ? TRUE : Fail(TransferError());
    const std::size_t n = std::min<std::size_t>(size, available);
    std::memcpy(buffer, m_body.data() + m_bodyPos, n);
    m_bodyPos += n;
    if (m_bodyPos == m_body.size()) {
      m_body.clear();
      m_bodyPos = 0;
    } else if (m_bodyPos >= kMaxBuffered) {
      m_body.erase(0, m_bodyPos);
      m_bodyPos = 0;
    }
    if (m_paused && m_body.size() - m_bodyPos < kMaxBuffered / 2) {
      m_paused = false;
      m_lastActivity = steady_clock::now();
      curl_easy_pause(m_easy, CURLPAUSE_CONT);  // may hand over held bytes at once
    }
    *read = static_cast<DWORD>(n);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  } catch (...) {
    return Fail(platform::CaughtWin32Error(__func__));
  }
}

BOOL Request::Query(DWORD infoLevel, void* buffer, DWORD* length) noexcept {
  try {
    std::lock_guard call(m_callLock);
    if (!m_sent || !m_final) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    const bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    if ((infoLevel & ~(HTTP_QUERY_FLAG_NUMBER | 0xFFFFu)) != 0)
      return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    const DWORD what = infoLevel & 0xFFFFu;
    std::string text;
    std::optional<DWORD> value;
    switch (what) {
      case HTTP_QUERY_STATUS_CODE:
        text = std::to_string(m_final->status);
        value = static_cast<DWORD>(m_final->status);
        break;
      case HTTP_QUERY_CONTENT_LENGTH: {
        auto header = HeaderValue(m_final->raw, "Content-Length");
        if (!header) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
        text = std::move(*header);
        DWORD parsed = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (ec == std::errc() && end == text.data() + text.size()) value = parsed;
        break;
      }
      case HTTP_QUERY_STATUS_TEXT:
        text = StatusText(m_final->raw);
        break;
      case HTTP_QUERY_RAW_HEADERS_CRLF:
        text = m_final->raw;
        break;
      case HTTP_QUERY_RAW_HEADERS:
        text = ZeroSeparated(m_final->raw);
        break;
      default:
        return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    }
    if (number) {
      if (!value)
        return Fail(what == HTTP_QUERY_CONTENT_LENGTH ? ERROR_HTTP_INVALID_HEADER
                                                      : ERROR_HTTP_INVALID_QUERY_REQUEST);
      if (!buffer || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      }
      std::memcpy(buffer, &*value, sizeof(DWORD));
      *length = sizeof(DWORD);
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    // RAW_HEADERS carries its own final zero byte; texts get one added.
    const std::size_t textLength = what == HTTP_QUERY_RAW_HEADERS ? text.size() - 1 : text.size();
    if (!buffer || *length < textLength + 1) {
      *length = static_cast<DWORD>(textLength + 1);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), textLength + 1);
    *length = static_cast<DWORD>(textLength);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  } catch (...) {
    return Fail(platform::CaughtWin32Error(__func__));
  }
}

std::size_t Request::OnHeader(const char* data, std::size_t length) {
  Touch();
  const std::string_view line(data, length);
  if (m_bodyStarted) return length;  // trailers of a chunked body
  if (line.starts_with("HTTP/")) {
    m_current = {};
    m_current.raw.assign(line);
    const auto space = line.find(' ');
    int status = 0;
    if (space != std::string_view::npos)
      std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
    m_current.status = status;
    return length;
  }
  if (m_current.status == 0) return length;
  m_current.raw.append(line);
  if (line != "\r\n" && line != "\n") return length;

  Block block = std::move(m_current);
  m_current = {};
  if (block.status < 200) return length;  // 1xx: the real answer follows
  if (m_tunnelPending) {
    m_tunnelPending = false;
    if (block.status < 300) return length;  // the proxy opened the tunnel
    m_connectRefused = true;
  }
  m_final = std::move(block);
  return length;
}

std::size_t Request::OnBody(const char* data, std::size_t length) {
  if (!m_final && m_current.status >= 200) m_final = std::move(m_current);
  m_bodyStarted = true;
  if (m_body.size() - m_bodyPos >= kMaxBuffered) {
    m_paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  m_body.append(data, length);
  Touch();
  return length;
}

}  // namespace platform::net
