// The socket road of a download, as the tests drive it: connect, GET, header, body into a file.
#pragma once

#include <string>

#include "core/base/file.h"
#include "modules/support/http_socket.h"

namespace qem::testing {

struct FetchResult {
  DWORD status = 0;  // the first socket status that was not 0
  int httpStatus = 0;
  DWORD received = 0;  // body bytes written to the target
};

// Fetches path from host:port through socket into target in blocks of blockSize, stopping at
// the announced length, or after limit bytes when limit is not 0. Waits 10 seconds at most.
FetchResult Fetch(IqemHTTPSocket& socket, const char* host, int port, const char* path,
                  CqemFile& target, int blockSize = 2048, DWORD limit = 0);

}  // namespace qem::testing
