// Unix stream sockets of the automation layer: class sockets, peer checks and whole-frame writes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/automation/internal/unique_fd.h"
#include "platform/os/types.h"

namespace platform::automation {

enum class ConnectResult {
  Connected,
  NoListener,  // no socket file, or a file nobody listens on (left by a process that ended)
  Denied,      // the listener runs as another user
  Failed,
};

// Connects to the socket at path (non-blocking, close-on-exec) and checks that the peer runs
// as this user; *peerPid gets its process id.
ConnectResult ConnectUnix(const std::string& path, UniqueFd& out, DWORD* peerPid);

// Binds path (mode 0600) and listens. HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when the path
// exists, another failure's code otherwise.
HRESULT ListenUnix(const std::string& path, UniqueFd& out);

// Accepts one connection from a process of this user; false when none is waiting. Connections
// of other users are closed unread.
bool AcceptUnix(int listener, UniqueFd& out, DWORD* peerPid);

// Reads what has arrived, at most size bytes, without waiting (recv with MSG_DONTWAIT).
ssize_t ReceiveNow(int fd, BYTE* buffer, std::size_t size);

// Writes all bytes, waiting while the socket is full; false when the peer has gone or nothing
// could be written for the stall limit.
bool WriteAll(int fd, const BYTE* bytes, std::size_t size, std::chrono::milliseconds stallLimit);

// A non-blocking eventfd, or -1.
int MakeEventFd();
void SignalEventFd(int fd);
void DrainEventFd(int fd);

}  // namespace platform::automation
