// Parsing of HTTP header blocks and the response body reader.
#include "modules/support/http_message.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "modules/support/http_socket.h"
#include "modules/support/socket_status.h"

void CqemHTTPMessage::ParseHeader(const CqemNetString& text) {
  const std::string& all = text.Str();
  m_nStatusCode = 0;
  m_dwEntries = 0;
  m_lines.Clear();
  m_headers.Clear();
  m_dwHeaderLength = text.GetLength();
  std::size_t from = 0;
  while (from < all.size()) {
    std::size_t end = all.find("\r\n", from);
    if (end == std::string::npos) end = all.size();
    m_lines.Append(CqemNetString(all.data() + from, end - from));
    from = end + 2;
  }
  for (const CqemNetString& line : m_lines) {
    if (line.IsEmpty()) continue;
    auto parts = line.Split(':', true);
    if (parts.Count() == 1) {
      if (m_dwEntries != 0) continue;
      m_headers.Append({CqemNetString("protocolline"), line});
      ++m_dwEntries;
      const auto words = line.Split(' ', true);
      const CqemNetString* code = words.GetAt(1);
      m_nStatusCode = code ? std::atoi(code->GetText()) : 0;
      continue;
    }
    CqemHTTPHeaderPair pair;
    auto it = parts.begin();
    pair.name = *it++;
    if (parts.Count() == 2) {
      pair.value = *it;
      pair.name.Trim();
      pair.value.Trim();
    } else {
      for (bool first = true; it != parts.end(); ++it, first = false) {
        if (!first) pair.value.Append(":");
        pair.value.Append(*it);
      }
    }
    m_headers.Append(std::move(pair));
    ++m_dwEntries;
  }
}

CqemNetString CqemHTTPMessage::GetHeader(const char* name) const {
  for (const CqemHTTPHeaderPair& pair : m_headers) {
    if (pair.name.EqualsNoCase(name)) return pair.value;
  }
  return {};
}

void CqemHTTPResponse::Parse(const BYTE* bytes, DWORD length) {
  ParseHeader(CqemNetString());
  m_body.clear();
  m_lPending = -1;
  if (!bytes) length = 0;
  DWORD bodyStart = 0;
  if (length > 3) {
    static constexpr char kEnd[] = "\r\n\r\n";
    const BYTE* found = std::search(bytes, bytes + length, kEnd, kEnd + 4);
    if (found != bytes + length) {
      bodyStart = static_cast<DWORD>(found - bytes) + 4;
      ParseHeader(CqemNetString(reinterpret_cast<const char*>(bytes), bodyStart));
    }
  }
  m_body.assign(bytes + bodyStart, bytes + length);
}

DWORD CqemHTTPResponse::ReadBody(IqemHTTPSocket& socket, int blockSize, BYTE* out, int* count,
                                 const TIMEVAL* timeout) {
  if (count) *count = 0;
  if (blockSize <= 0) return QEM_SOCK_E_FAILURE;
  if (m_lPending < 0) m_lPending = static_cast<long>(m_body.size());
  if (m_lPending > 0) {
    const long n = std::min<long>(m_lPending, blockSize);
    if (out)
      std::memcpy(out, m_body.data() + (m_body.size() - static_cast<std::size_t>(m_lPending)),
                  static_cast<std::size_t>(n));
    m_lPending -= n;
    if (count) *count = static_cast<int>(n);
    return QEM_SOCK_OK;
  }
  std::vector<BYTE> temporary;
  BYTE* target = out;
  if (!target) {
    temporary.resize(static_cast<std::size_t>(blockSize));
    target = temporary.data();
  }
  int got = 0;
  const DWORD rc = socket.Receive(target, blockSize, timeout, &got);
  if (rc != QEM_SOCK_OK) return rc;
  if (!out) m_body.insert(m_body.end(), target, target + got);
  if (count) *count = got;
  return QEM_SOCK_OK;
}
