// CqemHTTPRequest: one HTTP/1.0 request of the socket client and its text.
#pragma once

#include <string>

#include "modules/support/http_header_list.h"
#include "modules/support/http_message.h"
#include "modules/support/net_string.h"
#include "platform/os/types.h"

class CqemHTTPRequest {
 public:
  enum Method : int { kGet = 0, kPost = 1 };

  // Removes every header of that name (without regard to case) and appends the pair at the
  // end. False, and nothing changed, for an empty name, a name holding ':' or blanks, or a name
  // or value holding CR, LF or other control characters (they would start lines of their own).
  [[nodiscard]] bool AddHeader(const char* name, const char* value);

  // "GET " or "POST " (method 1; any other is sent as GET), the path ("/" when empty),
  // " HTTP/1.0\r\nHOST:", host, ':', port, CR LF, one "name: value" line per header, for POST
  // "Content-Length: n" with the body length, and an empty line. False for a path or host
  // holding blanks or control characters (they would change the request line).
  [[nodiscard]] bool ToText(CqemNetString& out) const;

  const CqemHTTPHeaderList<CqemHTTPHeaderPair>& GetHeaders() const noexcept { return m_headers; }

  // Set by the caller; the body is used for POST only and is not owned.
  const BYTE* m_pBody = nullptr;
  DWORD m_dwBodyLength = 0;
  CqemNetString m_path{"/"};
  CqemNetString m_host;
  WORD m_wPort = 0;
  int m_nMethod = kGet;

 private:
  CqemHTTPHeaderList<CqemHTTPHeaderPair> m_headers;
};
