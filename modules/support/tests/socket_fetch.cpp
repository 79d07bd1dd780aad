// The tests' download loop over an HTTP socket.
#include "modules/support/tests/socket_fetch.h"

#include <cstdlib>
#include <vector>

#include "modules/support/socket_status.h"

namespace qem::testing {

// Sends one GET and copies the body of a 200 answer block by block into the target. The steps
// depend on each other, so the first failure ends the fetch with its status; any other HTTP code
// returns before the body is read.
FetchResult Fetch(IqemHTTPSocket& socket, const char* host, int port, const char* path,
                  CqemFile& target, int blockSize, DWORD limit) {
  FetchResult result;
  const TIMEVAL timeout{10, 0};
  if ((result.status = socket.SetServer(host, static_cast<WORD>(port))) != QEM_SOCK_OK)
    return result;
  if ((result.status = socket.Request(CqemHTTPRequest::kGet, path, &timeout)) != QEM_SOCK_OK)
    return result;
  CqemHTTPResponse response;
  if ((result.status = socket.getHTTPResponse(response, &timeout, false)) != QEM_SOCK_OK)
    return result;
  result.httpStatus = response.GetStatusCode();
  if (result.httpStatus != 200) return result;
  // A value of 0 counts as no announced length; the body then runs until a read fails or brings
  // nothing, and the status stays OK.
  const DWORD announced =
      static_cast<DWORD>(std::atol(response.GetHeader("Content-length").GetText()));
  std::vector<BYTE> block(static_cast<std::size_t>(blockSize));
  for (;;) {
    if (limit && result.received >= limit) break;
    if (announced && result.received >= announced) break;
    int got = 0;
    const DWORD rc = response.ReadBody(socket, blockSize, block.data(), &got, &timeout);
    if (rc != QEM_SOCK_OK || got == 0) {
      if (announced && result.received < announced) result.status = rc;
      break;
    }
    DWORD n = static_cast<DWORD>(got);
    // Cuts the last block to the limit: with limit 3000 and blocks of 2048, the second write is
    // 952 bytes.
    if (limit && result.received + n > limit) n = limit - result.received;
    DWORD written = 0;
    if (!CqemSucceeded(target.Write(block.data(), n, &written)) || written != n) {
      result.status = 0xFFFFFFFFu;
      break;
    }
    result.received += n;
  }
  return result;
}

}  // namespace qem::testing
