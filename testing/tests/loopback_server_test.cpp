// Starts real server programs through LoopbackServer and checks that they end without a trace.
#include "testing/loopback_server.h"

#include "testing/pki/test_pki.h"
#include "testing/command.h"
#include "testing/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qem::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Process {
  int pid = 0;
  int parent = 0;
  int group = 0;
};

// Live (not zombie) processes, from /proc.
std::vector<Process> LiveProcesses() {
  std::vector<Process> processes;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(it->path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) continue;
    std::istringstream fields(stat.substr(nameEnd + 1));
    char state = 0;
    Process p;
    if (!(fields >> state >> p.parent >> p.group) || state == 'Z') continue;
    p.pid = std::stoi(name);
    processes.push_back(p);
  }
  return processes;
}

int SelfPid() { return std::stoi(fs::read_symlink("/proc/self").string()); }

int ProcessesInGroup(int group) {
  int count = 0;
  for (const auto& p : LiveProcesses()) count += p.group == group;
  return count;
}

int ChildProcesses() {
  const int self = SelfPid();
  int count = 0;
  for (const auto& p : LiveProcesses()) count += p.parent == self;
  return count;
}

int ServerFolders() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(qem::testing::TestTempDir()))
    count += entry.path().filename().string().rfind("server-", 0) == 0;
  return count;
}

std::vector<std::string> OcspArgs() {
  return {"-index",   PkiFile(kIntermediateIndex), "-CA",   PkiFile(kIntermediateCert),
          "-rsigner", PkiFile(kOcspCert),          "-rkey", PkiFile(kOcspKey)};
}

TEST(LoopbackServer, OcspResponderAnswersOpensslClient) {
  int pid = 0;
  std::string folder;
  {
    LoopbackServer server = StartOcspResponder();
    ASSERT_TRUE(server.running());
    pid = server.pid();
    folder = server.work_dir();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));

    const auto result =
        RunCommand({"openssl", "ocsp", "-url", server.url(), "-timeout", "10", "-issuer",
                    PkiFile(kIntermediateCert), "-cert", PkiFile(kSignerCert), "-cert",
                    PkiFile(kRevokedSignerCert), "-CAfile", PkiFile(kRootRsaCert), "-verify_other",
                    PkiFile(kIntermediateCert)});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.error_output();
    EXPECT_NE(result.output.find("Response verify OK"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(std::string(kSignerCert) + ": good"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(std::string(kRevokedSignerCert) + ": revoked"), std::string::npos)
        << result.output;
  }
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(ChildProcesses(), 0);
}

// A shell that ignores SIGTERM and runs the responder as its own child: the socket belongs to a
// process other than the one started, and only SIGKILL to the whole group ends both.
TEST(LoopbackServer, StopKillsTheWholeGroupAfterTheGrace) {
  std::string line = "trap '' TERM; openssl ocsp -port {port}";
  for (const auto& arg : OcspArgs()) line += " '" + arg + "'";
  line += "; exit 0";
  LoopbackServer server({"sh", "-c", line}, {.startTimeout = 10s, .stopGrace = 300ms});
  ASSERT_TRUE(server.running());
  EXPECT_EQ(ProcessesInGroup(server.pid()), 2);

  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_EQ(ProcessesInGroup(server.pid()), 0);
  EXPECT_FALSE(fs::exists(server.work_dir()));
  server.stop();  // again: nothing left to do
}

TEST(LoopbackServer, FailedStartsThrowAndLeaveNothing) {
  struct Case {
    std::string_view name;
    std::vector<std::string> argv;
    std::string_view message;
  };
  const Case kCases[] = {
      {"exits at once", {"sh", "-c", "echo port {port} is not mine >&2; exit 3"}, "is not mine"},
      {"never listens", {"sleep", "30"}, "did not listen in time"},
      {"no such program", {"/nonexistent/quillbox-server"}, "cannot start"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      LoopbackServer server(c.argv, {.startTimeout = 300ms, .stopGrace = 300ms});
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(ChildProcesses(), 0);
    EXPECT_EQ(ServerFolders(), 0);
  }
}

}  // namespace
}  // namespace qem::testing
