// SplitUrl: a server address cut into scheme, host, port and path, by the rules of the modules'
// two transports.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/types.h"

struct CqemUrlParts {
  std::string scheme;  // as written, lower case; "http" when the URL has none
  std::string host;
  WORD port = 0;
  std::string path;  // from the '/' after the host on; empty when there is none
};

// The internet library's reading: the scheme is the text before "://" (none: "http" and port 0);
// the default port follows the scheme (http 80, https 443, ldap 389, ldaps and sldap 636, sldap
// then read as ldaps, any other 0); the host runs to the next '/'; a ':' in it followed by a
// positive number below 65536 sets the port and ends the host. false for an empty URL or host.
bool SplitUrl(std::string_view url, CqemUrlParts& out);

// The socket client's reading: a scheme before "://" must be http (any case), else false;
// without "://" the whole text is host and path; a ':' in the host gives the port (a value that
// is not a positive number below 65536 gives 80); the default port is 80. false for an empty host.
bool SplitHttpUrl(std::string_view url, CqemUrlParts& out);
