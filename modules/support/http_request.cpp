// Request text of the socket client; headers are checked so no caller text can add a line.
#include "modules/support/http_request.h"

#include <string>

namespace {

bool HasControl(const CqemNetString& text, bool blankToo) {
  for (const char ch : text.Str()) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 && byte != '\t') return true;
    if (byte == 0x7F || (blankToo && (byte == ' ' || byte == '\t'))) return true;
  }
  return false;
}

}  // namespace

bool CqemHTTPRequest::AddHeader(const char* name, const char* value) {
  const CqemNetString headerName(name);
  const CqemNetString headerValue(value);
  if (headerName.IsEmpty() || HasControl(headerName, true) ||
      headerName.Str().find(':') != std::string::npos || HasControl(headerValue, false))
    return false;
  for (auto it = m_headers.begin(); it != m_headers.end();) {
    it = it->name.EqualsNoCase(name) ? m_headers.Erase(it) : std::next(it);
  }
  m_headers.Append({headerName, headerValue});
  return true;
}

bool CqemHTTPRequest::ToText(CqemNetString& out) const {
  if (HasControl(m_path, true) || HasControl(m_host, true)) return false;
  std::string text = m_nMethod == kPost ? "POST " : "GET ";
  text += m_path.IsEmpty() ? "/" : m_path.Str();
  text += " HTTP/1.0\r\nHOST:";
  text += m_host.Str();
  text += ':';
  text += std::to_string(m_wPort);
  text += "\r\n";
  for (const CqemHTTPHeaderPair& pair : m_headers) {
    text += pair.name.Str();
    text += ": ";
    text += pair.value.Str();
    text += "\r\n";
  }
  if (m_nMethod == kPost) text += "Content-Length: " + std::to_string(m_dwBodyLength) + "\r\n";
  text += "\r\n";
  out = CqemNetString(text.c_str());
  return true;
}
