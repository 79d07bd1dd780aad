// The objects behind internet handles: session, connection and request, with their options.
#pragma once

#include "platform/net/internet.h"
#include "platform/os/handles.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace platform::net {

class Session;
class Request;

// Options a handle may set for itself and the handles below it.
struct HandleOptions {
  std::optional<DWORD> connectTimeout;
  std::optional<DWORD> sendTimeout;
  std::optional<DWORD> receiveTimeout;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> proxyUser;
  std::optional<std::string> proxyPassword;
};

inline constexpr DWORD kDefaultConnectTimeout = 60000;
inline constexpr DWORD kDefaultSendTimeout = 30000;
inline constexpr DWORD kDefaultReceiveTimeout = 30000;

class InternetObject : public HandleObject {
 public:
  enum class Kind { Session, Connection, Request };

  explicit InternetObject(std::shared_ptr<InternetObject> parent) : m_parent(std::move(parent)) {}

  virtual Kind GetKind() const noexcept = 0;
  // The session at the top of this handle's chain.
  virtual Session& GetSession() noexcept = 0;

  // True once this handle or one above it was closed.
  bool IsClosed() const noexcept;
  // Marks this handle closed and wakes every request of its session that waits.
  void Close() noexcept;

  // Options: Set stores on this handle; Effective looks up this handle, then those above it.
  void SetOptions(const std::function<void(HandleOptions&)>& change);
  HandleOptions Effective() const;

  const std::shared_ptr<InternetObject>& Parent() const noexcept { return m_parent; }

 private:
  std::shared_ptr<InternetObject> m_parent;
  std::atomic<bool> m_closed{false};
  mutable std::mutex m_optionsLock;
  HandleOptions m_options;
};

// How a session reaches servers: directly, or through the proxies of a list.
struct ProxyConfig {
  DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;  // DIRECT or PROXY, never PRECONFIG
  std::string proxy;
  std::string bypass;
};

class Session final : public InternetObject {
 public:
  Session(std::string agent, ProxyConfig proxy)
      : InternetObject(nullptr), m_agent(std::move(agent)), m_proxy(std::move(proxy)) {}

  Kind GetKind() const noexcept override { return Kind::Session; }
  Session& GetSession() noexcept override { return *this; }

  const std::string& Agent() const noexcept { return m_agent; }
  ProxyConfig GetProxy() const;
  void SetProxy(ProxyConfig proxy);

  // Requests register themselves so that a close anywhere in the chain can wake them.
  void AddRequest(const std::shared_ptr<Request>& request);
  void WakeRequests() noexcept;

 private:
  std::string m_agent;
  mutable std::mutex m_lock;
  ProxyConfig m_proxy;
  std::vector<std::weak_ptr<Request>> m_requests;
};

class Connection final : public InternetObject {
 public:
  Connection(std::shared_ptr<Session> session, std::string host, INTERNET_PORT port)
      : InternetObject(session),
        m_session(std::move(session)),
        m_host(std::move(host)),
        m_port(port) {}

  Kind GetKind() const noexcept override { return Kind::Connection; }
  Session& GetSession() noexcept override { return *m_session; }
  const std::string& Host() const noexcept { return m_host; }
  INTERNET_PORT Port() const noexcept { return m_port; }

 private:
  std::shared_ptr<Session> m_session;
  std::string m_host;
  INTERNET_PORT m_port;
};

// One HTTP exchange on a libcurl easy handle driven through its own multi handle, so the
// caller's thread does the work and another thread can wake it (curl_multi_wakeup) to stop.
class Request final : public InternetObject {
 public:
  Request(std::shared_ptr<Connection> connection, std::string verb, std::string path, DWORD flags);
  ~Request() override;

  Kind GetKind() const noexcept override { return Kind::Request; }
  Session& GetSession() noexcept override { return m_connection->GetSession(); }

  // The calls on a request; each sets the last error on failure.
  BOOL Send(std::string_view headers, const void* body, DWORD bodyLength) noexcept;
  BOOL Read(void* buffer, DWORD size, DWORD* read) noexcept;
  BOOL Query(DWORD infoLevel, void* buffer, DWORD* length) noexcept;

  // From any thread: makes a waiting call look at the closed flags again.
  void Wake() noexcept;

  // For libcurl's callbacks.
  std::size_t OnHeader(const char* data, std::size_t length);
  std::size_t OnBody(const char* data, std::size_t length);

 private:
  struct Block {
    int status = 0;
    std::string raw;
  };

  void Configure(std::string_view headers, const void* body, DWORD bodyLength);
  void ResetResponse();
  // Runs the transfer until ready() holds or it ends; false (last error set) when it was closed,
  // timed out or libcurl failed to drive it.
  template <class Ready>
  bool Drive(Ready ready);
  DWORD TransferError() const;
  void Touch() {
    m_lastActivity = std::chrono::steady_clock::now();
    m_anyByte = true;
    m_connected = true;
  }
  void NoteConnection();

  std::shared_ptr<Connection> m_connection;
  std::string m_verb;
  std::string m_path;
  DWORD m_flags;

  std::mutex m_callLock;  // one call on the request at a time
  CURL* m_easy = nullptr;
  std::atomic<CURLM*> m_multi{nullptr};  // read by Wake from other threads
  curl_slist* m_headers = nullptr;
  bool m_attached = false;
  char m_errorText[256] = {};

  // The exchange under way.
  bool m_sent = false;
  bool m_tunnelPending = false;   // a CONNECT answer comes first
  bool m_connectRefused = false;  // the final answer is the proxy's to CONNECT
  Block m_current;
  std::optional<Block> m_final;
  bool m_bodyStarted = false;
  std::string m_body;
  std::size_t m_bodyPos = 0;
  bool m_paused = false;
  bool m_done = false;
  int m_result = 0;  // CURLcode once done
  std::chrono::steady_clock::time_point m_lastActivity;
  bool m_anyByte = false;
  // The connection is made: from then on only the receive time-out applies, counted from it.
  bool m_connected = false;
  DWORD m_connectTimeout = kDefaultConnectTimeout;
  DWORD m_receiveTimeout = kDefaultReceiveTimeout;
};

}  // namespace platform::net
