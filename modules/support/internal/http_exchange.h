// The response reading and server authentication that both HTTP sockets share (module support only).
#pragma once

#include "modules/support/auth_callback.h"
#include "modules/support/http_message.h"
#include "modules/support/net_string.h"
#include "platform/os/socket.h"
#include "platform/os/types.h"

class IqemHTTPSocket;

namespace qem::net {

struct ExchangeSide {
  IqemHTTPSocket& socket;
  CqemAuthCallbackHolder& credentials;
  const CqemNetString& host;
  WORD port;
  const CqemNetString& path;
  bool mayAnswer401;    // false: a 401 is the result, no credentials are sent
  const char* logName;  // "CqemHTTPSocket", or null for no log lines
};

// getHTTPResponse (full false) and readFull (full true) with the server authentication.
DWORD ReadResponse(ExchangeSide& side, CqemHTTPResponse& response, const TIMEVAL* timeout,
                   bool repeat, bool full);

// Base64 of "user:password" for a Basic header; the clear text is wiped.
CqemNetString BasicCredentials(const char* user, const char* password);

}  // namespace qem::net
