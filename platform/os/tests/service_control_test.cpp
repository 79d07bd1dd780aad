// The service table: "SCardSvr" runs while the PC/SC socket accepts a connection.
#include "platform/os/service_control.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/last_error.h"
#include "platform/os/tests/temp_folder.h"

namespace {

// A Unix socket listening at path while it lives, as pcscd's.
class SocketListener {
 public:
  // Failures are reported with EXPECT because the fatal ASSERT macros return from the function,
  // which a constructor does not allow.
  explicit SocketListener(const std::string& path) : m_path(path) {
    m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the array leaves the last byte at the zero set by the
    // initializer, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nobody accepts here: connections wait in the backlog, which is enough for a connect to
    // succeed.
    EXPECT_EQ(listen(m_fd, 8), 0);
  }
  ~SocketListener() {
    close(m_fd);
    // Closing the descriptor leaves the socket's file in place, and a later bind to the same path
    // would fail on it.
    unlink(m_path.c_str());
  }

 private:
  std::string m_path;
  int m_fd = -1;
};

class ServiceControl : public platform::testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // sun_path holds 108 bytes: the test folder's path may be longer.
    m_socket = "/tmp/qem-service-" + std::to_string(getpid()) + ".comm";
    const char* old = std::getenv("PCSCLITE_CSOCK_NAME");
    m_saved = old ? old : "";
    // Kept apart from the value so that TearDown can tell an unset variable from an empty one.
    m_hadSaved = old != nullptr;
    setenv("PCSCLITE_CSOCK_NAME", m_socket.c_str(), 1);
  }
  void TearDown() override {
    if (m_hadSaved)
      setenv("PCSCLITE_CSOCK_NAME", m_saved.c_str(), 1);
    else
      unsetenv("PCSCLITE_CSOCK_NAME");
    TempFolderTest::TearDown();
  }
  // Asks anew on each call and records a failure if the query is refused; the status is zeroed
  // first so no stray value is returned.
  DWORD State(SC_HANDLE service) {
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    return status.dwCurrentState;
  }

  std::string m_socket, m_saved;
  bool m_hadSaved = false;
};

TEST_F(ServiceControl, SmartCardServiceFollowsThePcscSocket) {
  const SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_TRUE(manager);
  const SC_HANDLE service = OpenServiceA(manager, "scardsvr", SERVICE_QUERY_STATUS | SERVICE_START);
  ASSERT_TRUE(service) << "names compare without regard to case";

  EXPECT_EQ(State(service), SERVICE_STOPPED) << "nothing listens";
  EXPECT_FALSE(StartServiceA(service, 0, nullptr)) << "no daemon is started";
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_REQUEST_TIMEOUT);
  {
    SocketListener daemon(m_socket);
    // The handle opened before the listener existed now answers differently, so the state is found
    // at the query and not fixed at the open.
    EXPECT_EQ(State(service), SERVICE_RUNNING);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
  }
  EXPECT_EQ(State(service), SERVICE_STOPPED) << "the socket is gone";

  // This handle carries the start right without the query right, and that is why the query below
  // is denied.
  const SC_HANDLE queryOnly = OpenServiceA(manager, "SCardSvr", SERVICE_START);
  SERVICE_STATUS status{};
  EXPECT_FALSE(QueryServiceStatus(queryOnly, &status));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseServiceHandle(queryOnly));

  EXPECT_FALSE(OpenServiceA(manager, "Spooler", SERVICE_QUERY_STATUS));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_FALSE(OpenServiceA(service, "SCardSvr", SERVICE_QUERY_STATUS))
      << "a service is no manager";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(OpenSCManagerA("otherhost", nullptr, SC_MANAGER_CONNECT));

  EXPECT_TRUE(CloseServiceHandle(service));
  EXPECT_FALSE(QueryServiceStatus(service, &status)) << "closed";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A second close of the same handle fails too, while the manager's handle is still good.
  EXPECT_FALSE(CloseServiceHandle(service));
  EXPECT_TRUE(CloseServiceHandle(manager));
}

}  // namespace
