// Session end: query and end over the session's windows, and SIGTERM in a process with windows.
#include "platform/ui/session_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "platform/ui/message.h"
#include "platform/ui/tests/peer_process.h"
#include "platform/ui/tests/peer_protocol.h"
#include "platform/ui/tests/test_window.h"

namespace {

// Checks what windows hear when a session ends, through DeliverSessionEnd and through SIGTERM sent
// to a single process. A window of this process records its messages in a vector, while ui_peer
// children print a line for each query and end, so their order is read back line by line.
// WaitReady has to succeed first: it consumes the ready line, which a peer prints only once its
// windows exist.
TEST(SessionEnd, EveryTopLevelWindowIsAskedAndOneRefusalStopsTheEnd) {
  std::vector<std::pair<UINT, WPARAM>> own;
  TestWindow mine([&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_QUERYENDSESSION || m == WM_ENDSESSION) own.emplace_back(m, w);
    if (m == WM_QUERYENDSESSION) {
      EXPECT_EQ(static_cast<DWORD>(l), ENDSESSION_LOGOFF);
    }
    return std::nullopt;  // DefWindowProcA agrees
  });
  PeerProcess agrees({"serve", "QemAgrees"});
  PeerProcess refuses({"serve", "QemRefuses", "refuse"});
  ASSERT_TRUE(agrees.WaitReady() && refuses.WaitReady());

  EXPECT_FALSE(platform::DeliverSessionEnd());
  for (PeerProcess* peer : {&agrees, &refuses}) {
    // The peer prints lParam in hex, so 80000000 is ENDSESSION_LOGOFF; a query to its message-only
    // window would print a second such line where the end is expected.
    EXPECT_EQ(peer->ReadLine(), "query 80000000") << "the message-only window is not asked";
    EXPECT_EQ(peer->ReadLine(), "end 0");
  }
  EXPECT_EQ(own, (decltype(own){{WM_QUERYENDSESSION, 0}, {WM_ENDSESSION, FALSE}}));

  // Without the refusing peer the session may end.
  refuses.Signal(SIGKILL);
  // Waiting for the killed peer to end keeps its refusing window out of the next round.
  ASSERT_TRUE(refuses.Wait());
  own.clear();
  EXPECT_TRUE(platform::DeliverSessionEnd());
  EXPECT_EQ(agrees.ReadLine(), "query 80000000");
  EXPECT_EQ(agrees.ReadLine(), "end 1");
  EXPECT_EQ(own, (decltype(own){{WM_QUERYENDSESSION, 0}, {WM_ENDSESSION, TRUE}}));
}

TEST(SessionEnd, SigtermAsksTheProcessesWindowsFirst) {
  PeerProcess agrees({"serve", "QemAgrees"});
  PeerProcess refuses({"serve", "QemRefuses", "refuse"});
  ASSERT_TRUE(agrees.WaitReady() && refuses.WaitReady());

  agrees.Signal(SIGTERM);
  EXPECT_EQ(agrees.ReadLine(), "query 1") << "ENDSESSION_CLOSEAPP";
  EXPECT_EQ(agrees.ReadLine(), "end 1");
  const auto status = agrees.Wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "ends as SIGTERM would";

  refuses.Signal(SIGTERM);
  EXPECT_EQ(refuses.ReadLine(), "query 1");
  EXPECT_EQ(refuses.ReadLine(), "end 0");
  EXPECT_FALSE(refuses.Wait(std::chrono::milliseconds(200))) << "a refusal keeps it running";
  // The answer 5 (2 + 3) shows that the peer's message loop still runs.
  EXPECT_EQ(SendMessageA(refuses.TopWindow(), peer::kAdd, 2, 3), 5);
}

}  // namespace
