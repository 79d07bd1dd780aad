// A tiny HTTP/1.0 file server inside the test process, on a free 127.0.0.1 port.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qem::testing {

// Answers GET /<relative path> with the file from `folder` (200), anything outside the folder or
// missing with 404, other methods with 405, unreadable requests with 400; one request per
// connection, closed after the answer. Runs on its own thread until destroyed. Every request
// target is recorded as it arrived (query included), so a test sees what a client asked.
class HttpFileServer final {
 public:
  // What the server does with the next requests.
  enum class Behaviour {
    Serve,     // the file, or 404
    NotFound,  // 404 whatever was asked
    Drop,      // closes the connection without a word
    Stall,     // reads the request and holds the connection, unanswered, until the server ends
  };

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
  // The request targets so far ("/update.php?PRODUCT=..."), in the order they came.
  std::vector<std::string> request_targets() const;
  void set_behaviour(Behaviour behaviour);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace qem::testing
