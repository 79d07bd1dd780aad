// Reading a response and answering a server's Basic challenge, for both HTTP sockets.
#include "modules/support/internal/http_exchange.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "modules/support/http_request.h"
#include "modules/support/http_socket.h"
#include "modules/support/internal/net_log.h"
#include "modules/support/socket_status.h"

namespace qem::net {
namespace {

constexpr int kPiece = 1024;

bool HasHeaderEnd(const std::vector<BYTE>& data, std::size_t searchFrom) {
  static constexpr char kEnd[] = "\r\n\r\n";
  if (data.size() < 4) return false;
  const auto from = data.begin() + static_cast<std::ptrdiff_t>(searchFrom > 3 ? searchFrom - 3 : 0);
  return std::search(from, data.end(), kEnd, kEnd + 4) != data.end();
}

// Receives the header block (full false) or everything up to the end of the connection.
DWORD ReceiveResponse(IqemHTTPSocket& socket, const TIMEVAL* timeout, bool full,
                      std::vector<BYTE>& data) {
  data.clear();
  BYTE piece[kPiece];
  for (;;) {
    const std::size_t before = data.size();
    int got = 0;
    const DWORD rc = socket.Receive(piece, kPiece, timeout, &got);
    if (rc != QEM_SOCK_OK) return full && !data.empty() ? QEM_SOCK_OK : rc;
    data.insert(data.end(), piece, piece + got);
    if (!full && HasHeaderEnd(data, before)) return QEM_SOCK_OK;
    if (data.size() >
        (full ? IqemHTTPSocket::kMaxFullResponse : IqemHTTPSocket::kMaxResponseHeader))
      return QEM_SOCK_E_FAILURE;
  }
}

void LogLine(const ExchangeSide& side, bool full, const char* what) {
  if (!side.logName) return;
  Log(__FILE__, __LINE__,
      (std::string(side.logName) + (full ? "::readFull " : "::getHTTPResponse ") + what).c_str());
}

}  // namespace

CqemNetString BasicCredentials(const char* user, const char* password) {
  std::string clear = std::string(user ? user : "") + ":" + (password ? password : "");
  CqemString source;
  CqemString encoded;
  const bool ok = CqemSucceeded(source.SetBytes(clear.data(), static_cast<DWORD>(clear.size()))) &&
                  CqemSucceeded(encoded.Base64Encode(source));
  Wipe(clear.data(), clear.size());
  if (source.GetData()) Wipe(source.GetData(), source.GetLength());
  CqemNetString result = ok ? CqemNetString(encoded.GetText()) : CqemNetString();
  if (encoded.GetData()) Wipe(encoded.GetData(), encoded.GetLength());
  return result;
}

DWORD ReadResponse(ExchangeSide& side, CqemHTTPResponse& response, const TIMEVAL* timeout,
                   bool repeat, bool full) {
  for (int asked = 0;; ++asked, repeat = true) {
    std::vector<BYTE> data;
    if (const DWORD rc = ReceiveResponse(side.socket, timeout, full, data); rc != QEM_SOCK_OK)
      return rc;
    response.Parse(data.data(), static_cast<DWORD>(data.size()));
    if (side.logName)
      LogNumber(__FILE__, __LINE__,
                (std::string(side.logName) +
                 (full ? "::readFull responseCode == " : "::getHTTPResponse responseCode == "))
                    .c_str(),
                response.GetStatusCode());
    if (response.GetStatusCode() != 401 || !side.mayAnswer401 || asked >= kMaxCredentialRequests)
      return QEM_SOCK_OK;

    const auto words = response.GetHeader("www-authenticate").Split(' ', true);
    const CqemNetString* scheme = words.GetAt(0);
    if (!scheme || !scheme->EqualsNoCase("basic")) return QEM_SOCK_E_SERVER_SCHEME;
    (void)side.socket.Close();  // an HTTP/1.0 server ends the connection after its answer

    const char* failure = full ? "callBack exec return error" : "callBack error";
    if (!side.credentials.HasFunction()) {
      LogLine(side, full, failure);
      return QEM_SOCK_E_FAILURE;
    }
    char user[kCredentialBufferSize];
    char password[kCredentialBufferSize];
    bool busy = false;
    const int answer = side.credentials.Ask(
        user, password, kCredentialServer | (repeat ? kCredentialRepeat : 0), busy);
    if (busy || answer != 0) {
      Wipe(password, sizeof password);
      LogLine(side, full, failure);
      return busy ? QEM_SOCK_E_BUSY : static_cast<DWORD>(answer);
    }
    const CqemNetString basic = BasicCredentials(user, password);
    Wipe(user, sizeof user);
    Wipe(password, sizeof password);

    CqemHTTPRequest request;
    request.m_host = side.host;
    request.m_wPort = side.port;
    request.m_path = side.path;
    if (!request.AddHeader("Authorization", ("Basic " + basic.Str()).c_str()))
      return QEM_SOCK_E_FAILURE;
    if (const DWORD rc = side.socket.SendRequest(request, timeout); rc != QEM_SOCK_OK) return rc;
  }
}

}  // namespace qem::net
