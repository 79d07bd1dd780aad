/*
 * Builds a DER OCSP request from the caller's CertID fields, posts it through WinINet to one
 * responder and keeps the body of an accepted answer. SendRequest is the entry: it runs
 * BuildRequest and passes the bytes to SendRequest_win32, which checks the headers with
 * parseHeaders and stores the body in m_response for GetResponseData. Host, path and port must be
 * set before sending. A failed exchange leaves an earlier m_response in place, so the result of
 * SendRequest tells whether the stored data belongs to the latest request.
 */
#include "tender/libs/ocsp/ocsp_client.h"

#include <cstring>
#include <strings.h>

#include <QCoreApplication>

#include "platform/net/internet.h"
#include "platform/os/ascii_case.h"
#include "platform/os/win_errors.h"
#include "platform/ui/qt/message_box.h"
#include "tender/libs/asn/asn_build.h"
#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/util/caught.h"

namespace {

// Larger answers are refused: an OCSP response for one certificate is a few kilobytes, and the
// length comes from the server.
constexpr size_t kMaxResponse = 1u << 20;

using namespace pelmo;

// An element marked absent: the walk skips it.
class Absent final : public ASNBuild::Item {
 public:
  Absent(int n, const char* name) {
    // The tag number and its context-specific, constructed identifier octet: n = 1 gives number 1
    // and octet 0xA1.
    m_tag = {n & 0x1F, (n & 0x1F) | 0xA0};
    m_descriptor.name = name;
    m_descriptor.optional = 1;
    m_descriptor.opaque = 1;
  }
};

ByteString bytesOf(const std::vector<unsigned char>& v) {
  return ByteString(reinterpret_cast<const char*>(v.data()), v.size());
}

// The defaults stand for an unusable answer: with length 0 or accepted false, SendRequest_win32
// reads no body.
struct ResponseHeaders {
  long long length = 0;
  bool lengthSeen = false;
  bool lengthConflict = false;
  bool accepted = false;
};

bool startsWithNoCase(const std::string& line, const char* prefix) {
  return platform::StartsWithNoCase(line, prefix);
}

// Cuts the text at each CR or LF, so a CRLF pair yields an empty line that is skipped. The first
// non-empty line is the status line; it is passed over here because statusCode asks WinINet for
// the number.
ResponseHeaders parseHeaders(const std::string& text) {
  ResponseHeaders result;
  size_t pos = 0;
  bool first = true;
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    // At the last line end equals text.size(), so pos becomes size + 1 and the loop ends.
    pos = end + 1;
    if (line.empty()) continue;
    if (first) {
      first = false;
      continue;
    }
    // The value starts two characters after the colon ("Name: value").
    if (startsWithNoCase(line, "Content-Length:")) {
      const std::string value = line.size() > 16 ? line.substr(16) : std::string();
      long long n = 0;
      size_t i = 0;
      bool digits = false;
      // The limit is tested before each digit, so n cannot overflow and a too large value stays
      // too large: "99999999999" stops at 9999999, above 1048576, and the caller refuses it.
      while (i < value.size() && value[i] >= '0' && value[i] <= '9' && n <= static_cast<long long>(kMaxResponse)) {
        n = n * 10 + (value[i++] - '0');
        digits = true;
      }
      // Two different lengths leave the body's end unknown (a smuggling pattern): the answer is
      // refused; a repeated equal length is harmless.
      const long long length = digits ? n : 0;
      if (result.lengthSeen && length != result.length) result.lengthConflict = true;
      result.lengthSeen = true;
      result.length = length;
    } else if (startsWithNoCase(line, "Content-Type:")) {
      const std::string value = line.size() > 14 ? line.substr(14) : std::string();
      // The whole rest of the line is compared, ignoring case; a media type followed by parameters
      // does not count as accepted.
      if (platform::EqualsNoCase(value, "application/ocsp-response")) result.accepted = true;
    }
  }
  // Done after the loop so that a later header cannot bring a length back; the caller demands a
  // length above 0 and thus refuses the answer.
  if (result.lengthConflict) result.length = 0;
  return result;
}

// The user sees why the check failed; the box blocks until it is closed. The texts are those of
// tenmark, whose process loads this library: English, the German in its catalogue.
void showBox(const QString& text, const QString& caption) {
  MessageBoxA(nullptr, text.toUtf8().constData(), caption.toUtf8().constData(),
              MB_OK | MB_ICONINFORMATION);
}

void showFailure(const QString& text) {
  showBox(text, QCoreApplication::translate("COCSPClient", "OCSP - Error"));
}

// HTTP_QUERY_FLAG_NUMBER makes WinINet store the status as a DWORD instead of text. A failed query
// gives 0, which never equals HTTP_STATUS_OK.
int statusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) return 0;
  return static_cast<int>(status);
}

}  // namespace

COCSPClient::COCSPClient() { InitAttributes(); }

COCSPClient::COCSPClient(const char* address, uint16_t port) {
  // Must come before SetPort, because it puts the port back to 80.
  InitAttributes();
  SetResponderAdress(address);
  SetPort(port);
}

COCSPClient::COCSPClient(const COCSPClient& other) = default;

COCSPClient& COCSPClient::operator=(const COCSPClient& other) {
  if (this != &other) {
    m_host = other.m_host;
    m_path = other.m_path;
    m_port = other.m_port;
    m_response = other.m_response;
  }
  return *this;
}

COCSPClient::~COCSPClient() { FreeAttributes(); }

// Leaves host and path alone; as strings they start out empty.
void COCSPClient::InitAttributes() {
  m_port = 80;
  m_response.clear();
}

void COCSPClient::FreeAttributes() { m_response.clear(); }

// "host/a//b/" gives the host "host" and the path "/a/b": empty parts are dropped, and so is a
// closing slash.
void COCSPClient::SetResponderAdress(const char* address) {
  if (!address) return;
  const std::string text(address);
  const size_t slash = text.find('/');
  m_host = text.substr(0, slash);
  if (slash == std::string::npos) return;
  size_t pos = slash + 1;
  // With a closing slash pos can equal text.size(); that round finds an empty part, appends
  // nothing and ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('/', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) m_path += "/" + text.substr(pos, end - pos);
    pos = end + 1;
  }
}

void COCSPClient::SetPort(uint16_t port) { m_port = port; }

// Links the items into the nesting OCSPRequest, TBSRequest, RequestList, Request, CertID, walks
// them into an ASNTree and writes that tree as DER. It uses no client state, so it can be called
// without an exchange.
std::vector<unsigned char> COCSPClient::BuildRequest(const std::vector<unsigned char>& issuerNameHash,
                                                     const std::vector<unsigned char>& issuerKeyHash,
                                                     const std::vector<unsigned char>& serialNumber) {
  using namespace pelmo::ASNBuild;
  // Stack items (count 100): the links never destroy them; unlink takes them apart at the end.
  Sequence ocspRequest, tbsRequest, requestList, request, certId, algorithm;
  ocspRequest.named("OCSPRequest");
  tbsRequest.named("TBSRequest");
  requestList.named("RequestList");
  request.named("Request");
  certId.named("CertID");
  algorithm.named("AlgorithmIdentifier");
  Absent requestorName(1, "RequestorName");
  // The OID of SHA-1. It is written for both hashes, so the caller has to pass SHA-1 values; their
  // length is not checked here.
  OID sha1(OIDVector::fromDotted("1.3.14.3.2.26"));
  Null null;
  // The algorithm parameters, with NULL as the sole alternative.
  Choice parameters;
  parameters.named("Parameters");
  parameters.add(&null);
  OctetString nameHash, keyHash;
  nameHash.named("IssuerNameHash");
  nameHash.value = bytesOf(issuerNameHash);
  keyHash.named("IssuerKeyHash");
  keyHash.value = bytesOf(issuerKeyHash);
  Integer serial;
  serial.named("SerialNumber");
  serial.value = bytesOf(serialNumber);

  ocspRequest.children({&tbsRequest});
  // RFC 6960 4.1.1: version DEFAULT v1; DER leaves a default value out (X.690 11.5), and a strict
  // responder refuses a request that writes it.
  tbsRequest.children({&requestorName, &requestList});
  // The list holds exactly one Request, so one call asks about one certificate.
  requestList.children({&request});
  request.children({&certId});
  // The order is that of CertID in RFC 6960: hash algorithm, name hash, key hash, serial number.
  // DER carries no field names, so swapping the two hashes would still encode but ask about
  // another issuer.
  certId.children({&algorithm, &nameHash, &keyHash, &serial});
  algorithm.children({&sha1, &parameters});

  std::vector<unsigned char> der;
  {
    // The tree lives in its own block and is gone before the items are unlinked. If the walk or
    // the encoding fails, der stays empty, which SendRequest reports as false.
    ASNTree tree;
    ByteString out;
    if (tryWalk(&ocspRequest, tree) && ASNBuild::putData(tree, byteStringSink(out)))
      der.assign(reinterpret_cast<const unsigned char*>(out.data()),
                 reinterpret_cast<const unsigned char*>(out.data()) + out.size());
  }
  // Every item declared above has to be listed, including the absent requestorName and the NULL
  // inside the choice; a newly added element belongs here too.
  for (Item* item : std::initializer_list<Item*>{&ocspRequest, &tbsRequest, &requestList, &request, &certId,
                                                  &algorithm, &requestorName, &sha1,
                                                  &null, &parameters, &nameHash, &keyHash, &serial})
    item->unlink();
  return der;
}

bool COCSPClient::SendRequest(const std::vector<unsigned char>& issuerNameHash,
                              const std::vector<unsigned char>& issuerKeyHash,
                              const std::vector<unsigned char>& serialNumber) {
  // Exceptions from building or sending end here: they are noted and become false.
  try {
    const std::vector<unsigned char> der = BuildRequest(issuerNameHash, issuerKeyHash, serialNumber);
    if (der.empty()) return false;
    return SendRequest_win32(der);
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

// Opens session, connection and request in that order and closes them in reverse on the way out.
// Failures to connect, to create the request or to send it show a box; a refused status, header or
// body only returns false.
bool COCSPClient::SendRequest_win32(const std::vector<unsigned char>& der) {
  if (const DWORD error = InternetAttemptConnect(0); error != ERROR_SUCCESS) {
    showBox(QCoreApplication::translate("COCSPClient", "System error %1.").arg(error),
            QCoreApplication::translate("COCSPClient", "Error"));
    return false;
  }
  // PRECONFIG takes the proxy settings from the system configuration.
  HINTERNET internet = InternetOpenA("TMRK-OCSP Client", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!internet) {
    showFailure(
        QCoreApplication::translate("COCSPClient", "Error opening the Internet connection."));
    return false;
  }
  bool ok = false;
  HINTERNET connection =
      InternetConnectA(internet, m_host.c_str(), m_port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (connection) {
    // An address without a path asks for the root.
    const std::string object = m_path.empty() ? "/" : m_path;
    // HTTP/1.0 has no chunked transfer coding, which fits the reader below: it takes the body's
    // size from Content-Length alone. INTERNET_FLAG_RELOAD fetches from the server rather than
    // from the cache.
    HINTERNET request = HttpOpenRequestA(connection, "POST", object.c_str(), "HTTP/1.0", nullptr, nullptr,
                                         INTERNET_FLAG_RELOAD, 0);
    if (request) {
      const std::string headers = "Content-Length: " + std::to_string(der.size()) +
                                  "\r\nContent-Type: application/ocsp-request\r\n";
      char raw[4096];
      // One byte is held back for the terminator. Headers that do not fit make the query fail, and
      // the answer is dropped without a box.
      DWORD rawSize = sizeof(raw) - 1;
      if (!HttpSendRequestA(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                            const_cast<unsigned char*>(der.data()), static_cast<DWORD>(der.size()))) {
        showFailure(QCoreApplication::translate("COCSPClient", "Error sending the request."));
      } else if (HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw, &rawSize, nullptr)) {
        raw[rawSize < sizeof(raw) ? rawSize : sizeof(raw) - 1] = '\0';
        const ResponseHeaders h = parseHeaders(std::string(raw, std::strlen(raw)));
        // All conditions must hold before memory is allocated, since the length is the server's
        // claim.
        if (statusCode(request) == HTTP_STATUS_OK && h.accepted && h.length > 0 &&
            h.length <= static_cast<long long>(kMaxResponse)) {
          std::vector<unsigned char> body(static_cast<size_t>(h.length));
          size_t got = 0;
          // InternetReadFile may deliver less than asked for, so reading goes on until the buffer
          // is full. Success with 0 bytes means the end of the data.
          while (got < body.size()) {
            DWORD n = 0;
            if (!InternetReadFile(request, body.data() + got, static_cast<DWORD>(body.size() - got), &n) || n == 0)
              break;
            got += n;
          }
          // Only a complete body replaces m_response: with 1500 bytes announced and 1400
          // delivered, the call returns false and the old response stays.
          if (got == body.size()) {
            m_response = std::move(body);
            ok = true;
          }
        }
      }
      InternetCloseHandle(request);
    } else {
      showFailure(QCoreApplication::translate("COCSPClient", "Error creating the request."));
    }
    InternetCloseHandle(connection);
  } else {
    showFailure(QCoreApplication::translate("COCSPClient", "Error establishing the connection."));
  }
  InternetCloseHandle(internet);
  return ok;
}

// Does nothing for a sink without a function table or write function. The cast to int cannot
// overflow, as SendRequest_win32 stores at most kMaxResponse bytes.
void COCSPClient::GetResponseData(PelmoOutput_C sink) {
  if (!sink.functions || !sink.functions[0]) return;
  const auto write = reinterpret_cast<PelmoWriteFn>(const_cast<void*>(sink.functions[0]));
  write(sink.context, m_response.empty() ? nullptr : reinterpret_cast<const char*>(m_response.data()),
        static_cast<int>(m_response.size()));
}
