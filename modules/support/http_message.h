// CqemHTTPMessage and CqemHTTPResponse: a parsed HTTP header block and a response with its body.
#pragma once

#include <vector>

#include "modules/support/http_header_list.h"
#include "modules/support/net_string.h"
#include "platform/os/socket.h"
#include "platform/os/types.h"

class IqemHTTPSocket;

struct CqemHTTPHeaderPair {
  CqemNetString name;
  CqemNetString value;
};

class CqemHTTPMessage {
 public:
  CqemHTTPMessage() = default;
  virtual ~CqemHTTPMessage() = default;

  // Parses a header block: the lines (cut at CR LF) go to the line list; the first line without
  // ':' before any pair is the status line, kept as ("protocolline", line), whose second
  // blank-separated word is the status code (0 when it is missing or not a number); a line with
  // one ':' gives the trimmed pair, one with more gives (first part, the rest joined with ':')
  // untrimmed; other lines are skipped. Replaces what was parsed before (a repeated request
  // after a 401 parses its new answer into the same object).
  void ParseHeader(const CqemNetString& text);
  // The value of the first header of that name (without regard to case), or the empty text.
  CqemNetString GetHeader(const char* name) const;

  int GetStatusCode() const noexcept { return m_nStatusCode; }
  DWORD GetHeaderLength() const noexcept { return m_dwHeaderLength; }
  DWORD GetEntryCount() const noexcept { return m_dwEntries; }
  const CqemHTTPHeaderList<CqemNetString>& GetLines() const noexcept { return m_lines; }
  const CqemHTTPHeaderList<CqemHTTPHeaderPair>& GetHeaders() const noexcept { return m_headers; }

 private:
  int m_nStatusCode = 0;
  DWORD m_dwHeaderLength = 0;
  DWORD m_dwEntries = 0;
  CqemHTTPHeaderList<CqemNetString> m_lines;
  CqemHTTPHeaderList<CqemHTTPHeaderPair> m_headers;
};

class CqemHTTPResponse : public CqemHTTPMessage {
 public:
  // Up to 3 bytes are body only; otherwise the header ends behind the first CR LF CR LF and the
  // rest is the body (no CR LF CR LF: all body). The body replaces any earlier one.
  void Parse(const BYTE* bytes, DWORD length);

  // Hands out the next body bytes: first those that came with the header (at most blockSize
  // at a time), then one receive of at most blockSize bytes from the socket. With out null the
  // bytes are appended to the body (GetBody) instead; with out given they go there only.
  // 0 and the count, else the socket's status (0x10070000 at the end of the connection).
  DWORD ReadBody(IqemHTTPSocket& socket, int blockSize, BYTE* out, int* count,
                 const TIMEVAL* timeout);

  const BYTE* GetBody() const noexcept { return m_body.data(); }
  DWORD GetBodyLength() const noexcept { return static_cast<DWORD>(m_body.size()); }

 private:
  std::vector<BYTE> m_body;
  long m_lPending = -1;  // body bytes not yet handed out; -1 before the first ReadBody
};
