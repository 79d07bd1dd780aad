// TCP client sockets: Winsock's error codes, bounded waits, and no SIGPIPE from a gone peer.
#include "platform/os/socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/os/last_error.h"

namespace {

// A listening socket on 127.0.0.1 that the test accepts from by hand.
struct Listener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  Listener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 4);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { close(fd); }
};

TEST(Socket, ConnectWaitReceiveAndSend) {
  EXPECT_TRUE(platform::SocketStartup(0x0002));
  EXPECT_FALSE(platform::SocketStartup(0x0101));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAVERNOTSUPPORTED));

  int refusedPort = 0;
  { refusedPort = Listener().port; }
  const SOCKET refused = platform::SocketCreateTcp();
  EXPECT_FALSE(platform::SocketConnect(refused, "127.0.0.1", static_cast<WORD>(refusedPort), 1000));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNREFUSED));
  EXPECT_TRUE(platform::SocketClose(refused));
  EXPECT_FALSE(platform::SocketClose(INVALID_SOCKET));

  Listener listener;
  const SOCKET client = platform::SocketCreateTcp();
  ASSERT_TRUE(platform::SocketConnect(client, "127.0.0.1", static_cast<WORD>(listener.port), 1000));
  const int server = accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(server, 0);

  const TIMEVAL shortWait{0, 50000};
  EXPECT_EQ(platform::SocketWait(client, false, &shortWait), 0);  // nothing sent yet
  EXPECT_EQ(platform::SocketWait(client, true, &shortWait), 1);
  ASSERT_EQ(send(server, "abc", 3, 0), 3);
  EXPECT_EQ(platform::SocketWait(client, false, &shortWait), 1);
  EXPECT_EQ(platform::SocketBytesAvailable(client), 3);
  char buffer[8] = {};
  EXPECT_EQ(platform::SocketReceive(client, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer), "abc");

  // The peer goes: the receive sees the end, and sending fails instead of killing the process.
  close(server);
  EXPECT_EQ(platform::SocketReceive(client, buffer, sizeof buffer), 0);
  const std::string big(1 << 20, 'x');
  int result = 0;
  for (int i = 0; i < 4 && result >= 0; ++i)
    result = platform::SocketSend(client, big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(result, -1);
  {
    // write() on the socket, as a TLS library does it, under the guard.
    platform::SigpipeBlock guard;
    EXPECT_LT(write(platform::SocketDescriptor(client), "x", 1), 0);
  }
  EXPECT_TRUE(platform::SocketClose(client));
}

TEST(Socket, ResolvesNamesToIPv4) {
  std::string address;
  EXPECT_TRUE(platform::ResolveIPv4("localhost", address));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_FALSE(platform::ResolveIPv4("host.invalid", address));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAHOST_NOT_FOUND));
  EXPECT_EQ(address, "");
}

}  // namespace
