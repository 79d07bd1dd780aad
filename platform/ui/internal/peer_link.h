// Messages between processes over one Unix socket per process and one socket thread.
//
// Each process with windows listens on msg-<pid>.sock in the runtime folder; its socket thread
// reads every connection.
//
// A process keeps one outgoing connection per peer for its posts and sends; replies come back
// on it. Only the same user may connect (the folder is 0700, and peer credentials are checked).
// When a peer ends, its connections close and every request waiting on them is answered
// InvalidWindow at once; what it sent before it ended is still delivered, in order.
//
// A thread that waits for its messages or a reply reads whatever connection has data itself (the
// connections are read sources of wait_set.h), so what arrives for it needs no hand-over from the
// socket thread, which reads only while no thread waits. Each connection has one reader at a
// time, which handles its frames in order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/internal/thread_queue.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

enum class FrameKind : WORD { Post = 1, PostThread = 2, Notify = 3, Send = 4, Reply = 5 };

struct PeerMessage {
  FrameKind kind = FrameKind::Post;
  DWORD target = 0;  // window handle; thread id for PostThread
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  UINT sendFlags = 0;     // SMTO_* of a send
  ULONG_PTR dataTag = 0;  // COPYDATASTRUCT::dwData
  std::vector<BYTE> payload;
};

// An outgoing connection to a peer process (peer_link.cpp).
class Connection;

// Starts this process's socket (once); false with the last error.
bool StartListening();

// Hands a post, thread post or notification to the process. false with
// ERROR_INVALID_WINDOW_HANDLE when the process cannot be reached, ERROR_NOT_ENOUGH_QUOTA when
// it takes no data for a second. via, when given, is the process's connection as ConnectedTo
// found it, so it is not looked up again (a broken one is, as without it).
bool SendToPeer(DWORD processId, const PeerMessage& message,
                const std::shared_ptr<Connection>& via = nullptr);

// The outgoing connection this process holds to the process that has this id and start time,
// when it has seen no end; else null.
std::shared_ptr<Connection> ConnectedTo(DWORD processId, ULONGLONG startTime);
// A connection ConnectedTo gave is still the process's connection to that peer: it has seen no
// end (one is replaced or dropped only once broken).
bool StillConnected(const Connection& connection);

// Sends a request; its reply is delivered into replyTo under replyId (from ExpectReply).
bool SendRequestToPeer(DWORD processId, const PeerMessage& message,
                       const std::shared_ptr<ThreadQueue>& replyTo, std::uint64_t replyId,
                       const std::shared_ptr<Connection>& via = nullptr);
// The sender stopped waiting for replyId.
void ForgetRequest(std::uint64_t replyId);
// A reply from processId has come: what that process sent us before it (on connections of its
// own that this process has accepted) is handled now, so its posts are queued first.
void CatchUpWithPeer(DWORD processId);

// A message from a peer, to be queued for its thread (message.cpp); reply is set for sends.
// false when a post finds its queue full: the socket thread then keeps the message and
// everything after it from that connection unread (the sender's writes block, and after a
// second give ERROR_NOT_ENOUGH_QUOTA) until the queue has room again (WakeHeldPeers).
bool DeliverFromPeer(PeerMessage message, std::unique_ptr<ReplySink> reply);

// A queue that refused a peer's post has room again: the socket thread retries what it holds.
// Takes no lock, so a queue may call it under its own.
void WakeHeldPeers();

// The socket thread also watches fd: when it is readable, it is drained and onReadable runs
// on that thread. One descriptor; a later call replaces it.
void WatchDescriptor(int fd, void (*onReadable)());

}  // namespace platform::ui
