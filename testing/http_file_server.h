// A tiny HTTP/1.0 file server inside the test process, on a free 127.0.0.1 port.
#pragma once

#include <memory>
#include <string>

namespace qem::testing {

// Answers GET /<relative path> with the file from `folder` (200), anything outside the folder or
// missing with 404, other methods with 405, unreadable requests with 400; one request per
// connection, closed after the answer. Runs on its own thread until destroyed.
class HttpFileServer final {
 public:
  // Throws std::system_error when it cannot listen.
  explicit HttpFileServer(std::string folder);
  ~HttpFileServer();  // stops listening and joins the thread

  HttpFileServer(const HttpFileServer&) = delete;
  HttpFileServer& operator=(const HttpFileServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>"
  std::string url() const;
  // Requests answered so far, whatever the status; counted before the answer is sent, so a
  // client that has read its answer sees its request counted.
  int request_count() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace qem::testing
