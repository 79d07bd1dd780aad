// A connected pair of local byte streams (a socket pair) and their sends and receives, for code
// above the platform layer that hands work to a thread of its own through descriptors.
#pragma once

#include <cstddef>

#include "platform/os/export.h"

namespace platform {

// Two connected ends of one local stream (AF_UNIX, SOCK_STREAM, close-on-exec); false with
// errno when none could be made (ends left at -1).
QEM_PLATFORM_API bool MakeStreamPair(int (&ends)[2]) noexcept;
// Sends at most size bytes; an end whose peer is gone answers -1 (EPIPE) and never raises
// SIGPIPE. The count sent, or -1 with errno.
QEM_PLATFORM_API long SendSome(int fd, const void* data, std::size_t size) noexcept;
// Ends both directions of the stream at once (shutdown), so that the peer's pending receive
// answers 0 even while another descriptor of this end stays open.
QEM_PLATFORM_API bool EndStream(int fd) noexcept;
// Receives at most size bytes: the count (0 when the peer closed), or -1 with errno.
QEM_PLATFORM_API long ReceiveSome(int fd, void* buffer, std::size_t size) noexcept;

}  // namespace platform
