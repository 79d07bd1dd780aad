// Fetches files from HttpFileServer with a plain socket client.
#include "testing/http_file_server.h"

#include "testing/pki/test_pki.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qem::testing {
namespace {

namespace fs = std::filesystem;

// What came back from one exchange. A status of 0 means that no usable answer arrived: the
// connection failed, or the bytes held no complete HTTP/1.0 head.
struct Response {
  int status = 0;
  // Status line and headers without the blank line that ends them, so the last header here has no
  // "\r\n" after it.
  std::string head;
  std::string body;
};

// Sends `request` as it is and reads until the server closes.
Response Exchange(int port, std::string_view request) {
  Response response;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    return response;
  }
  // MSG_NOSIGNAL turns a connection the server has already closed into an error return; a SIGPIPE
  // would end the whole test program.
  if (!request.empty()) send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Closes the sending side only: the server sees the end of the input, even after an empty
  // request, while the answer can still be read.
  shutdown(fd, SHUT_WR);
  std::string all;
  char buffer[4096];
  for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;)
    all.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  const auto split = all.find("\r\n\r\n");
  // rfind from position 0 is a prefix test. The prefix is 9 characters long, so "HTTP/1.0 404 ..."
  // yields "404" below; an answer marked HTTP/1.1 would leave the status at 0.
  if (all.rfind("HTTP/1.0 ", 0) != 0 || split == std::string::npos) return response;
  response.status = std::stoi(all.substr(9, 3));
  response.head = all.substr(0, split);
  response.body = all.substr(split + 4);
  return response;
}

TEST(HttpFileServer, ServesACrlToAPlainSocketClient) {
  HttpFileServer server(PkiDir());
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));
  const auto response =
      Exchange(server.port(), "GET /ca1_revoked.crl HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_EQ(response.status, 200) << response.head;
  const auto crl = ReadPkiFile(kCrlRevoked);
  EXPECT_EQ(response.body, std::string(crl.begin(), crl.end()));
  // The "\r\n" on both sides matches a whole header line, so this header must be neither the
  // status line nor the last one in the head.
  EXPECT_NE(response.head.find("\r\nContent-Type: application/pkix-crl\r\n"), std::string::npos)
      << response.head;
  EXPECT_NE(response.head.find("\r\nContent-Length: " + std::to_string(crl.size()) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(server.request_count(), 1);

  // A connection that sends nothing is no request.
  EXPECT_EQ(Exchange(server.port(), "").status, 0);
  EXPECT_EQ(server.request_count(), 1);
}

TEST(HttpFileServer, RefusesWhatIsNotAFileOfItsFolder) {
  const fs::path base = qem::testing::TestTempDir() / "http";
  fs::create_directories(base / "served" / "sub");
  std::ofstream(base / "served" / "sub" / "inside.crl") << "inside";
  std::ofstream(base / "secret.txt") << "outside";
  // The link's own path lies inside the served folder and only its target is outside, so a check
  // of the requested name alone would let it through.
  fs::create_symlink(base / "secret.txt", base / "served" / "link.txt");

  HttpFileServer server((base / "served").string());
  struct Case {
    std::string_view request;
    int status;
  };
  // Both ".." paths lead to the existing base/secret.txt, so their 404 shows a refusal and not a
  // missing file.
  const Case kCases[] = {
      {"GET /sub/inside.crl HTTP/1.0\r\n\r\n", 200},
      {"GET /sub/inside.crl?x=1 HTTP/1.0\r\n\r\n", 200},
      {"GET /missing.crl HTTP/1.0\r\n\r\n", 404},
      {"GET /../secret.txt HTTP/1.0\r\n\r\n", 404},
      {"GET /sub/../../secret.txt HTTP/1.0\r\n\r\n", 404},
      {"GET /link.txt HTTP/1.0\r\n\r\n", 404},  // a link leading out
      {"GET /sub HTTP/1.0\r\n\r\n", 404},       // a folder
      {"GET / HTTP/1.0\r\n\r\n", 404},
      {"POST /sub/inside.crl HTTP/1.0\r\n\r\n", 405},
      {"hello\r\n\r\n", 400},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.request);
    const auto response = Exchange(server.port(), c.request);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(response.body, "inside");
    }
    EXPECT_EQ(response.body.find("outside"), std::string::npos);
  }
  // Refused and malformed requests count too: ten cases, ten requests.
  EXPECT_EQ(server.request_count(), static_cast<int>(std::size(kCases)));
  fs::remove_all(base);
}

}  // namespace
}  // namespace qem::testing
