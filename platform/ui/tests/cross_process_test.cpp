// Windows and messages across processes, against a peer process (ui_peer) in the same session.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <linux/sockios.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/tests/peer_process.h"
#include "platform/ui/tests/peer_protocol.h"
#include "platform/ui/tests/test_window.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kPeerClass = "QemPeerClass";

std::string Hex(UINT value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

class CrossProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_peer.WaitReady()) << "the peer did not start";
    m_hwnd = m_peer.TopWindow();
  }
  PeerProcess m_peer{{"serve", kPeerClass}};
  HWND m_hwnd = nullptr;
};

TEST_F(CrossProcess, PeerWindowsAreSeenWithTheirClassTitleAndOwner) {
  EXPECT_EQ(FindWindowA("qempeerclass", nullptr), m_hwnd);
  EXPECT_EQ(FindWindowA(nullptr, "PEER WINDOW"), m_hwnd);
  EXPECT_FALSE(FindWindowA("QemPeerClass-msg", nullptr)) << "message-only: not top-level";
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, "QemPeerClass-msg", nullptr),
            m_peer.MessageWindow());
  EXPECT_TRUE(IsWindow(m_hwnd));

  char text[64];
  EXPECT_EQ(GetClassNameA(m_hwnd, text, sizeof text), 12);
  EXPECT_STREQ(text, kPeerClass);
  EXPECT_EQ(GetWindowTextA(m_hwnd, text, sizeof text), 11);
  EXPECT_STREQ(text, peer::kTitle);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(m_hwnd, &pid), m_peer.ThreadId());
  EXPECT_EQ(pid, static_cast<DWORD>(m_peer.Pid()));

  ASSERT_TRUE(SetWindowTextA(m_hwnd, "renamed by the test")) << "WM_SETTEXT carries the text";
  EXPECT_EQ(FindWindowA(nullptr, "renamed by the test"), m_hwnd);

  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrA(m_hwnd, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DestroyWindow(m_hwnd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // The X window behind the peer's window: none until the peer names one, then that one; only
  // the owner names it.
  SetLastError(ERROR_INVALID_DATA);
  EXPECT_EQ(GetWindowNativeId(m_hwnd), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(SetWindowNativeId(m_hwnd, 0x1234567));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_EQ(SendMessageA(m_hwnd, peer::kNameNative, 0x2a00007, 0), TRUE);
  EXPECT_EQ(GetWindowNativeId(m_hwnd), 0x2a00007u);
}

TEST_F(CrossProcess, PostedNotifiedAndBroadcastMessagesReachThePeer) {
  ASSERT_TRUE(PostMessageA(m_hwnd, WM_USER + 10, 1, -2));
  EXPECT_EQ(m_peer.ReadLine(), "msg 40a 1 -2");
  ASSERT_TRUE(SendNotifyMessageA(m_hwnd, WM_USER + 11, 3, 4));
  EXPECT_EQ(m_peer.ReadLine(), "msg 40b 3 4");
  ASSERT_TRUE(PostThreadMessageA(m_peer.ThreadId(), WM_USER + 12, 5, 6));
  EXPECT_EQ(m_peer.ReadLine(), "thread 40c 5 6");

  const UINT broadcast = RegisterWindowMessageA("QemTestBroadcast");
  ASSERT_NE(broadcast, 0u);
  ASSERT_TRUE(PostMessageA(HWND_BROADCAST, broadcast, 7, 8));
  ASSERT_TRUE(SendNotifyMessageA(HWND_BROADCAST, broadcast, 9, 10));
  DWORD_PTR ignored;
  ASSERT_TRUE(
      SendMessageTimeoutA(HWND_BROADCAST, broadcast, 11, 12, SMTO_ABORTIFHUNG, 5000, &ignored));
  // A posted marker comes after them all: sends are answered before it is even posted.
  ASSERT_TRUE(PostMessageA(m_hwnd, WM_USER + 13, 0, 0));
  std::multiset<std::string> lines;
  for (;;) {
    auto line = m_peer.ReadLine();
    ASSERT_TRUE(line);
    if (*line == "msg 40d 0 0") break;
    lines.insert(*line);
  }
  const std::string prefix = "msg " + Hex(broadcast);
  EXPECT_EQ(lines,
            (std::multiset<std::string>{prefix + " 7 8", prefix + " 9 10", prefix + " 11 12"}))
      << "the top-level window got each once, the message-only window none";
}

TEST(FreshPeer, AWindowFoundAsItAppearsTakesAPostAtOnce) {
  // Another process may find a window in the session's table as soon as it is there, before
  // its process has finished making it: a post then must neither fail nor be lost. Each round
  // is a fresh peer, so the window is also its process's first.
  for (int round = 0; round < 8; ++round) {
    const std::string className = "QemFreshPeer" + std::to_string(round);
    PeerProcess fresh({"serve", className});
    HWND found = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(found = FindWindowA(className.c_str(), nullptr)) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_NE(found, nullptr) << "round " << round << ": the peer's window never appeared";
    EXPECT_TRUE(PostMessageA(found, WM_USER + 10, static_cast<WPARAM>(round), 0))
        << "round " << round << ": error " << GetLastError();
    EXPECT_TRUE(fresh.Expect("msg 40a " + std::to_string(round) + " 0", std::chrono::seconds(5)))
        << "round " << round << ": the post was lost";
  }
}

TEST_F(CrossProcess, SendMessageReturnsThePeersResult) {
  EXPECT_EQ(SendMessageA(m_hwnd, peer::kAdd, 40, 2), 42);
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutA(m_hwnd, peer::kAdd, 1, -3, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(static_cast<LRESULT>(result), -2);

  char bytes[] = "hello";
  COPYDATASTRUCT data{9, 5, bytes};
  EXPECT_EQ(SendMessageA(m_hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 5);
  EXPECT_EQ(m_peer.ReadLine(), "copydata 9 hello");

  char text[16];
  SetLastError(0);
  EXPECT_EQ(SendMessageA(m_hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << "pointers do not travel";
}

// Posts, then a sent block: while the peer sleeps in its procedure they pile up in its
// connection, so several frames come in one read; a long block comes across several reads, also
// to a peer that reads while it is being written.
TEST_F(CrossProcess, FramesArriveWholeAndInOrderHoweverTheyAreRead) {
  constexpr UINT kPile = WM_USER + 30;  // "msg 41e <size> <sequence>"
  const std::string marker = "msg 41f 0 0";
  long sequence = 0;
  std::vector<std::pair<bool, std::size_t>> cases;  // piled up, block size
  for (const bool pileUp : {true, false})
    for (const std::size_t size : {0ul, 1ul, 4000ul, 65000ul, 65536ul, 70000ul, 300000ul})
      cases.emplace_back(pileUp, size);
  for (const auto& [pileUp, size] : cases) {
    SCOPED_TRACE(testing::Message() << size << (pileUp ? " piled up" : " read as it comes"));
    if (pileUp) {
      ASSERT_TRUE(SendNotifyMessageA(m_hwnd, peer::kHang, 50, 0));
    }
    std::vector<long> posted;
    for (int i = 0; i < 20; ++i) {
      posted.push_back(sequence);
      ASSERT_TRUE(PostMessageA(m_hwnd, kPile, size, sequence++));
    }
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    COPYDATASTRUCT data{7, static_cast<DWORD>(size), bytes.data()};
    EXPECT_EQ(SendMessageA(m_hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)),
              static_cast<LRESULT>(size));
    ASSERT_TRUE(PostMessageA(m_hwnd, WM_USER + 31, 0, 0));
    std::vector<long> seen;
    std::optional<std::string> copied;
    for (;;) {
      auto line = m_peer.ReadLine();
      ASSERT_TRUE(line) << "the marker did not come";
      if (*line == marker) break;
      if (line->rfind("copydata ", 0) == 0) {
        copied = *line;
        continue;
      }
      unsigned message = 0;
      unsigned long wParam = 0;
      long lParam = 0;
      ASSERT_EQ(std::sscanf(line->c_str(), "msg %x %lu %ld", &message, &wParam, &lParam), 3)
          << *line;
      EXPECT_EQ(message, kPile);
      EXPECT_EQ(wParam, size);
      seen.push_back(lParam);
    }
    EXPECT_EQ(seen, posted);
    // The peer prints the block's first 510 characters.
    const std::string whole = "copydata 7 " + bytes;
    EXPECT_EQ(copied, whole.substr(0, std::min<std::size_t>(whole.size(), 510)));
  }
}

// The frame header as a peer of this build writes it (host order, 56 bytes).
struct WireHeader {
  DWORD size;
  WORD kind;  // 1: post
  WORD status;
  DWORD target;
  DWORD message;
  DWORD flags;
  DWORD reserved;
  ULONGLONG wParam;
  LONGLONG lParam;
  ULONGLONG requestId;
  ULONGLONG dataTag;
};
static_assert(sizeof(WireHeader) == 56);

// Waits until the reader has taken every byte written to fd (a Unix socket's output queue
// counts what the other end has not yet read).
bool AllRead(int fd) {
  for (int i = 0; i < 5000; ++i) {
    int queued = -1;
    if (ioctl(fd, SIOCOUTQ, &queued) != 0) return false;
    if (queued == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Posts written by hand to this process's own socket, cut where the test says: two frames in
// one read, one frame across three reads, and a whole frame with the start of the next.
TEST(PeerFrames, FramesJoinedOrCutInReadsArriveWholeAndInOrder) {
  std::vector<LPARAM> got;
  TestWindow mine([&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m != WM_USER + 40) return std::nullopt;
    got.push_back(l);
    return 0;
  });
  ASSERT_TRUE(mine.Get());
  const std::string path = platform::RuntimeDir() + "msg-" + std::to_string(getpid()) + ".sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  auto frames = [&](std::initializer_list<LPARAM> values) {
    std::string bytes;
    for (const LPARAM value : values) {
      WireHeader head{};
      head.size = sizeof head;
      head.kind = 1;
      head.target = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(mine.Get()));
      head.message = WM_USER + 40;
      head.lParam = value;
      bytes.append(reinterpret_cast<const char*>(&head), sizeof head);
    }
    return bytes;
  };
  auto writeInParts = [&](const std::string& bytes, std::initializer_list<std::size_t> cuts) {
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
      ASSERT_EQ(write(fd, bytes.data() + from, cut - from), static_cast<ssize_t>(cut - from));
      ASSERT_TRUE(AllRead(fd)) << "the part up to " << cut << " was not read";
      from = cut;
    }
  };
  writeInParts(frames({1, 2}), {112});
  writeInParts(frames({3}), {5, 40, 56});
  writeInParts(frames({4, 5}), {76, 112});
  MSG msg{};
  while (got.size() < 5 && GetMessageA(&msg, mine.Get(), WM_USER + 40, WM_USER + 40) > 0)
    DispatchMessageA(&msg);
  EXPECT_EQ(got, (std::vector<LPARAM>{1, 2, 3, 4, 5}));
  close(fd);
}

TEST_F(CrossProcess, PeerMaySendBackWhileTheSenderWaits) {
  TestWindow mine([](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m == peer::kAnswerBack) return l * 2;
    return std::nullopt;
  });
  EXPECT_EQ(SendMessageA(m_hwnd, peer::kCallBack, reinterpret_cast<WPARAM>(mine.Get()), 21), 43);
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutA(m_hwnd, peer::kCallBack, reinterpret_cast<WPARAM>(mine.Get()), 5,
                                  SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 11u);
}

TEST_F(CrossProcess, APeersPostBeforeItsReplyIsQueuedWhenTheSendReturns) {
  // The peer posts to our window, then answers: its post is ours to take once SendMessageA
  // returns, whichever thread of ours read the two connections.
  std::vector<LPARAM> got;
  TestWindow mine([&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m != peer::kAnswerBack) return std::nullopt;
    got.push_back(l);
    return 0;
  });
  // The first post opens the peer's connection to us: waited for, as it may come after the reply.
  ASSERT_EQ(SendMessageA(m_hwnd, peer::kPostBack, reinterpret_cast<WPARAM>(mine.Get()), -1), TRUE);
  MSG msg{};
  ASSERT_GT(GetMessageA(&msg, mine.Get(), peer::kAnswerBack, peer::kAnswerBack), 0);
  DispatchMessageA(&msg);
  for (LPARAM i = 0; i < 200; ++i) {
    ASSERT_EQ(SendMessageA(m_hwnd, peer::kPostBack, reinterpret_cast<WPARAM>(mine.Get()), i), TRUE);
    ASSERT_TRUE(PeekMessageA(&msg, mine.Get(), peer::kAnswerBack, peer::kAnswerBack, PM_REMOVE))
        << "post " << i << " not there when its sender's reply was";
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(got.size(), 201u);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
}

TEST_F(CrossProcess, APeersPostReachesAnOutsideLoopAfterTheThreadReadItsConnectionItself) {
  // Waiting in its own loop, this thread reads the peer's connections itself, so the socket
  // thread stops watching them for a while; a wait outside that loop (Qt's, on the queue's
  // descriptor) must still see what the peer posts next, at every round.
  TestWindow mine([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == peer::kAnswerBack) return 0;
    return std::nullopt;
  });
  const int queue = platform::QueueEventFd();
  ASSERT_GE(queue, 0);
  MSG msg{};
  for (LPARAM round = 0; round < 20; ++round) {
    ASSERT_EQ(SendMessageA(m_hwnd, peer::kPostBack, reinterpret_cast<WPARAM>(mine.Get()), round),
              TRUE);
    ASSERT_GT(GetMessageA(&msg, mine.Get(), peer::kAnswerBack, peer::kAnswerBack), 0);
    ASSERT_EQ(msg.lParam, round);
    ASSERT_TRUE(PostMessageA(m_hwnd, peer::kPostBack, reinterpret_cast<WPARAM>(mine.Get()), -round));
    pollfd ready{queue, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 5000), 1) << "round " << round << ": the post never came";
    ASSERT_TRUE(PeekMessageA(&msg, mine.Get(), peer::kAnswerBack, peer::kAnswerBack, PM_REMOVE));
    EXPECT_EQ(msg.lParam, -round);
    // Some rounds start after the socket thread's tick has taken the connections back.
    if (round % 4 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

TEST_F(CrossProcess, AWindowThePeerDestroyedIsGoneAtOnce) {
  // Looked up before, so the look-up must not answer from what it saw then.
  const HWND hidden = m_peer.MessageWindow();
  ASSERT_TRUE(IsWindow(hidden));
  ASSERT_EQ(SendMessageA(hidden, peer::kAdd, 1, 1), 2);
  SendMessageA(hidden, WM_CLOSE, 0, 0);  // destroyed in the peer's answer
  EXPECT_FALSE(IsWindow(hidden));
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(hidden, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(CrossProcess, HungPeerTimesOut) {
  ASSERT_TRUE(SendNotifyMessageA(m_hwnd, peer::kHang, 2000, 0));  // ahead of later sends
  for (UINT flags : {SMTO_NORMAL, SMTO_ABORTIFHUNG | SMTO_BLOCK}) {
    SCOPED_TRACE(flags);
    DWORD_PTR result = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(m_hwnd, peer::kAdd, 1, 1, flags, 200, &result), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  }
  EXPECT_EQ(SendMessageA(m_hwnd, peer::kAdd, 2, 2), 4) << "answers again once it is back";
}

TEST_F(CrossProcess, DeadPeerGivesAnErrorAndNoHang) {
  ASSERT_TRUE(SendNotifyMessageA(m_hwnd, peer::kHang, 60000, 0));  // ahead of later sends
  std::thread killer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_peer.Signal(SIGKILL);
  });
  SetLastError(0);
  EXPECT_EQ(SendMessageA(m_hwnd, peer::kAdd, 1, 1), 0) << "the wait ends with the peer";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  killer.join();
  ASSERT_TRUE(m_peer.Wait());

  EXPECT_FALSE(IsWindow(m_hwnd));
  EXPECT_FALSE(FindWindowA(kPeerClass, nullptr));
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(m_hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DWORD_PTR result = 0;
  EXPECT_EQ(SendMessageTimeoutA(m_hwnd, peer::kAdd, 1, 1, SMTO_NORMAL, 100000, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Right after the peer's end, before anything has looked at its windows again: a window seen
// over an open connection is not taken as alive, posts and sends to it fail.
TEST_F(CrossProcess, MessagesRightAfterThePeersEndFail) {
  ASSERT_EQ(SendMessageA(m_hwnd, peer::kAdd, 1, 1), 2);
  ASSERT_TRUE(PostMessageA(m_hwnd, WM_USER, 0, 0));
  m_peer.Signal(SIGKILL);
  ASSERT_TRUE(m_peer.Wait());
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(m_hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0);
  EXPECT_EQ(SendMessageA(m_hwnd, peer::kAdd, 1, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(IsWindow(m_hwnd));
}

TEST_F(CrossProcess, CloseEndsThePeersMessageLoop) {
  ASSERT_TRUE(PostMessageA(m_hwnd, WM_CLOSE, 0, 0));
  const auto status = m_peer.Wait();
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), peer::kExitCode) << "WM_DESTROY -> PostQuitMessage -> WM_QUIT";
}

// The id derivation is part of the session's contract (processes of other builds must agree):
// FNV-1a of the ASCII-folded name, modulo 0x4000, above 0xC000.
UINT HomeId(std::string_view name) {
  DWORD hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash *= 16777619u;
  }
  return 0xC000 + hash % 0x4000;
}

TEST(RegisteredMessages, EqualInEveryProcessOfTheSession) {
  // Two names that share a home slot: the second must get an id of its own in every process.
  std::string first = "QemCollide0", second;
  for (int i = 1; second.empty(); ++i) {
    const std::string candidate = "QemCollide" + std::to_string(i);
    if (HomeId(candidate) == HomeId(first)) second = candidate;
  }
  const UINT alpha = RegisterWindowMessageA("QemAlpha");
  EXPECT_EQ(alpha, HomeId("qemALPHA"));
  const UINT collideFirst = RegisterWindowMessageA(first.c_str());
  EXPECT_EQ(collideFirst, HomeId(first));
  PeerProcess peer({"atom", "qemalpha", second.c_str(), "QemBeta", first.c_str()});
  const auto peerAlpha = peer.ReadLine(), peerSecond = peer.ReadLine(), peerBeta = peer.ReadLine(),
             peerFirst = peer.ReadLine();
  ASSERT_TRUE(peerAlpha && peerSecond && peerBeta && peerFirst);
  EXPECT_EQ(*peerAlpha, std::to_string(alpha)) << "case-insensitive, same id in the peer";
  EXPECT_EQ(*peerFirst, std::to_string(collideFirst));
  EXPECT_NE(*peerSecond, *peerFirst) << "a collision gets an id of its own";
  EXPECT_EQ(RegisterWindowMessageA(second.c_str()), std::stoul(*peerSecond));
  EXPECT_EQ(RegisterWindowMessageA("QEMBETA"), std::stoul(*peerBeta));
  EXPECT_NE(std::stoul(*peerBeta), alpha);
}

// Posts from other processes, as "ui_peer post" sends them: per sender, in order.
struct PostedBy {
  std::map<WPARAM, std::vector<LPARAM>> sequences;  // sender -> sequence numbers as they came
  WindowHandler Recorder() {
    return [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (message != peer::kPosted) return std::nullopt;
      sequences[wParam].push_back(lParam);
      return 0;
    };
  }
};

struct PostReport {
  long accepted = -1, refused = -1, other = -1;
};

PostReport ReadReport(PeerProcess& poster) {
  PostReport report;
  const auto line = poster.Expect("posted ", std::chrono::seconds(30));
  if (line)
    std::sscanf(line->c_str(), "posted %ld %ld %ld", &report.accepted, &report.refused,
                &report.other);
  return report;
}

std::string HandleText(HWND hwnd) { return std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)); }

// 0, 1, ..., count - 1: everything accepted arrived, nothing twice, nothing out of order.
bool Complete(const std::vector<LPARAM>& got, long count) {
  if (static_cast<long>(got.size()) != count) return false;
  for (long i = 0; i < count; ++i)
    if (got[static_cast<std::size_t>(i)] != i) return false;
  return true;
}

TEST(PeerPosts, ABusyReceiverLosesNoPostAndKeepsEachSendersOrder) {
  // Sixteen posters send more than the queue holds while the receiving thread takes nothing
  // for 1.5 s. Every post a poster was told went out arrives, in its order; the others were
  // refused with ERROR_NOT_ENOUGH_QUOTA, never lost. The thread is busy in its own code, or
  // waits for a peer's reply (and then reads the posters' connections itself).
  constexpr int kPosters = 16;
  constexpr long kPosts = 2000;
  constexpr auto kBusy = std::chrono::milliseconds(1500);
  struct Case {
    const char* name;
    bool waitsForReply;
  };
  for (const Case& c : {Case{"sleeping", false}, Case{"waiting for a reply", true}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<PeerProcess> slow;
    if (c.waitsForReply) {
      slow = std::make_unique<PeerProcess>(std::vector<std::string>{"serve", "QemSlowPeer"});
      ASSERT_TRUE(slow->WaitReady());
    }
    PostedBy posted;
    TestWindow receiver(posted.Recorder());
    std::vector<std::unique_ptr<PeerProcess>> posters;
    for (int i = 0; i < kPosters; ++i)
      posters.push_back(std::make_unique<PeerProcess>(std::vector<std::string>{
          "post", HandleText(receiver.Get()), std::to_string(i), std::to_string(kPosts)}));
    std::vector<PostReport> reports(kPosters);
    std::atomic<int> reported{0};
    std::thread reader([&] {
      for (int i = 0; i < kPosters; ++i) {
        reports[i] = ReadReport(*posters[i]);
        ++reported;
      }
    });
    if (c.waitsForReply) {
      EXPECT_EQ(SendMessageA(slow->TopWindow(), peer::kHang, kBusy.count(), 0), 0);
    } else {
      std::this_thread::sleep_for(kBusy);
    }
    const auto allIn = [&] {
      if (reported < kPosters) return false;
      for (int i = 0; i < kPosters; ++i)
        if (static_cast<long>(posted.sequences[i].size()) < reports[i].accepted) return false;
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!allIn() && std::chrono::steady_clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    Pump();
    long accepted = 0;
    for (int i = 0; i < kPosters; ++i) {
      SCOPED_TRACE("poster " + std::to_string(i));
      const PostReport& report = reports[i];
      EXPECT_EQ(report.other, 0);
      EXPECT_EQ(report.accepted + report.refused, kPosts);
      // Refused posts are the poster's last word for that moment: what it got TRUE for is all
      // there and in order; a refusal leaves a gap in the numbers, never a swap.
      const auto& got = posted.sequences[i];
      EXPECT_EQ(static_cast<long>(got.size()), report.accepted);
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end()) &&
                  std::adjacent_find(got.begin(), got.end()) == got.end());
      accepted += report.accepted;
    }
    constexpr long kQueueHolds = 10000;  // posted messages a thread queue takes (message.h)
    EXPECT_GT(accepted, kQueueHolds) << "more than one queue's worth went through";
  }
}

TEST(PeerPosts, APostersLastPostsArriveAfterItEnded) {
  // Posters post and end before the receiver looks: their final bytes and the end of their
  // streams come together, and every post still arrives. Several at once, round after round,
  // since which bytes share a read with the end is up to the scheduler.
  PostedBy posted;
  TestWindow receiver(posted.Recorder());
  constexpr long kPosts = 50;
  constexpr int kRounds = 10, kAtOnce = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<PeerProcess>> posters;
    for (int i = 0; i < kAtOnce; ++i)
      posters.push_back(std::make_unique<PeerProcess>(
          std::vector<std::string>{"post", HandleText(receiver.Get()),
                                   std::to_string(round * kAtOnce + i), std::to_string(kPosts)}));
    for (auto& poster : posters) {
      EXPECT_EQ(ReadReport(*poster).accepted, kPosts);
      ASSERT_TRUE(poster->Wait());
    }
    const auto allIn = [&] {
      for (int i = 0; i < kAtOnce; ++i)
        if (!Complete(posted.sequences[static_cast<WPARAM>(round * kAtOnce + i)], kPosts))
          return false;
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!allIn() && std::chrono::steady_clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < kAtOnce; ++i) {
      const auto& got = posted.sequences[static_cast<WPARAM>(round * kAtOnce + i)];
      EXPECT_TRUE(Complete(got, kPosts))
          << "poster " << i << ": " << got.size() << " of " << kPosts;
    }
  }
}

}  // namespace

namespace {

TEST(PeerChurn, ASendToAWindowBeingDestroyedAnswersOrFailsWithInvalidWindowHandle) {
  // The peer creates and destroys windows as fast as it can; every send either gets the
  // window's answer or fails with ERROR_INVALID_WINDOW_HANDLE, never 0 with no error.
  constexpr const char* kChurnClass = "QemChurnClass";
  PeerProcess churn({"churn", kChurnClass});
  ASSERT_TRUE(churn.Expect("churning")) << "the peer did not start";
  constexpr long kSends = 20000;
  long answered = 0, gone = 0, silent = 0, wrong = 0, otherError = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (long sent = 0; sent < kSends && std::chrono::steady_clock::now() < deadline;) {
    const HWND target = FindWindowA(kChurnClass, nullptr);
    if (!target) continue;
    ++sent;
    SetLastError(0);
    const LRESULT result = SendMessageA(target, peer::kAdd, 20, 22);
    const DWORD error = GetLastError();
    if (result == 42)
      ++answered;
    else if (result != 0)
      ++wrong;
    else if (error == ERROR_INVALID_WINDOW_HANDLE)
      ++gone;
    else if (error == 0)
      ++silent;
    else
      ++otherError;
  }
  EXPECT_EQ(answered + gone + silent + wrong + otherError, kSends) << "the peer stopped churning";
  EXPECT_EQ(silent, 0) << "sends that failed without an error";
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(otherError, 0);
  // Whether any send is answered depends on the machine's load (a window may never outlive a
  // round trip); one that meets a window gone is what this test is about.
  EXPECT_GT(gone, 0) << "no send met a window that had gone (" << answered << " answered)";
}

TEST(PeerChurn, SendsRacingThePeersDeathFailWithInvalidWindowHandle) {
  // Senders on several threads keep sending to a churning peer that is killed: a connection
  // the peer's end breaks between a sender's lookup and its write must still fail with the
  // error. Round after round, since where the kill falls is up to the scheduler.
  constexpr int kChurnRounds = 20, kChurnSenders = 3;
  std::atomic<long> sends{0}, silent{0}, other{0};
  for (int round = 0; round < kChurnRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string className = "QemChurnKilled" + std::to_string(round);
    PeerProcess churn({"churn", className});
    ASSERT_TRUE(churn.Expect("churning")) << "the peer did not start";
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < kChurnSenders; ++i)
      senders.emplace_back([&] {
        HWND target = nullptr;
        while (!stop) {
          if (const HWND found = FindWindowA(className.c_str(), nullptr)) target = found;
          if (!target) continue;
          SetLastError(0);
          const LRESULT result = SendMessageA(target, peer::kAdd, 20, 22);
          const DWORD error = GetLastError();
          ++sends;
          if (result == 0 && error == 0) ++silent;
          else if (result != 42 && error != ERROR_INVALID_WINDOW_HANDLE) ++other;
        }
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * (round % 5)));
    churn.Signal(SIGKILL);
    ASSERT_TRUE(churn.Wait());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (auto& sender : senders) sender.join();
  }
  EXPECT_GT(sends.load(), 0);
  EXPECT_EQ(silent.load(), 0) << "sends that failed without an error";
  EXPECT_EQ(other.load(), 0);
}

}  // namespace
