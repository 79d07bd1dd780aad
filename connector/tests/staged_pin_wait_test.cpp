// A person slow to answer: with no PIN stored for the soft token, the kernel asks for it while
// its host starts. The client that started the host waits past its start limit for as long as
// the prompt is open, and the host that asked is the one that answers the job.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "platform/os/process.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::StagedRoad;

constexpr DWORD kPinWaitOk = 0x21000001u;
constexpr DWORD kPinWaitCardReport = 0x3202, kPinWaitReader = 0x80001110u,
                kPinWaitContainer = 0x80001310u;
// Longer than the activator's 30 s start limit for a server's own start.
constexpr int kAnswerAfterMs = 36000;

// The kernel hosts of the road's session, noted every 100 ms until stopped.
class HostWatch {
 public:
  HostWatch()
      : m_thread([this] {
          while (!m_stop) {
            for (const DWORD pid : platform::FindSessionProcesses("qemSEMx.exe")) {
              const std::lock_guard lock(m_mutex);
              m_seen.insert(pid);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }) {}
  ~HostWatch() { Stop(); }
  std::set<DWORD> Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    const std::lock_guard lock(m_mutex);
    return m_seen;
  }

 private:
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::set<DWORD> m_seen;
  std::thread m_thread;
};

TEST(StagedPinWait, AHostWhosePinPromptWaitsPastTheStartLimitServesTheJob) {
  const std::filesystem::path dir = qem::testing::TestTempDir();
  const qem::testing::PrivateInstallation installation(std::getenv("QEM_STAGE_DIR"),
                                                       (dir / "installation").string());
  {
    // The soft token without its PIN: the kernel's own prompt asks for it.
    std::ofstream ini(installation.Folder() + "/qem0pfx.ini", std::ios::trunc);
    ini << "[qem0pfx.dll]\nName=" << installation.Folder() << "/Data/erika.p12\n";
  }
  const std::string answer = "[dialog1000]\ndelay=" + std::to_string(kAnswerAfterMs) +
                             "\nIDC_PIN=" + qem::testing::TestPin() + "\nbutton=IDOK\n";
  StagedRoad road(installation.Folder(), (dir / "road").string(), {}, {}, answer);
  HostWatch watch;

  // The first job waits while the host starts and its prompt is open, and is answered with the
  // card that the PIN opened, although its identification was still running when the job came.
  std::string container;
  const DWORD first = road.Run(kPinWaitCardReport, {{kPinWaitReader, std::string("Soft-Slot")}},
                               [&] { container = road.Item(kPinWaitContainer); });
  EXPECT_EQ(first, kPinWaitOk) << "the first card report after the PIN was given";
  EXPECT_FALSE(container.empty()) << "the first card report names no key";
  EXPECT_FALSE(road.SoftTokenContainer().empty()) << "the soft token's key never appeared";

  const std::set<DWORD> hosts = watch.Stop();
  EXPECT_EQ(hosts.size(), 1u) << "the kernel host was ended and started again";
  EXPECT_TRUE(road.Shutdown()) << "the road's servers did not end by themselves";
}

}  // namespace
