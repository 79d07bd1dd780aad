// CqemTSPDownload: ConnectInternet of the download class, then the bounded body read.
#include "modules/timestamp/common/tsp_download.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/base/result_codes.h"
#include "modules/support/frame/module_frame.h"
#include "modules/support/proxy_auth/proxy_auth_dialog.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_job.h"
#include "platform/os/last_error.h"

namespace {

constexpr DWORD kHttpOk = 200;

std::string Hex8(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// The proxy credentials of section TSPSettings: module-wide, as the settings are; the
// credential function carries no object.
struct SectionCredentials {
  std::mutex lock;
  std::string user;
  std::string password;
};
SectionCredentials& HeldCredentials() {
  static SectionCredentials credentials;
  return credentials;
}

void CopyCut(char* out, const std::string& text) {
  const std::size_t n = std::min(text.size(), CqemProxyAuthDialog::kMaxLength);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

bool IsRefusedServerCertificate(DWORD error) {
  return error == ERROR_INTERNET_INVALID_CA || error == ERROR_INTERNET_SEC_CERT_DATE_INVALID ||
         error == ERROR_INTERNET_SEC_CERT_CN_INVALID;
}

}  // namespace

int CqemTSPDownload::SettingsCredentials(char* user, char* password, DWORD, int) {
  SectionCredentials& held = HeldCredentials();
  const std::lock_guard guard(held.lock);
  CopyCut(user, held.user);
  CopyCut(password, held.password);
  return 0;
}

void CqemTSPDownload::UseProxy(const std::string& proxy, const std::string& user,
                               const std::string& password) {
  m_strProxy = proxy.c_str();
  if (user.empty()) return;
  SectionCredentials& held = HeldCredentials();
  const std::lock_guard guard(held.lock);
  held.user = user;
  held.password = password;
  m_pfnCredentials = &CqemTSPDownload::SettingsCredentials;
}

CqemTSPDownload::~CqemTSPDownload() {
  SectionCredentials& held = HeldCredentials();
  const std::lock_guard guard(held.lock);
  std::fill(held.password.begin(), held.password.end(), '\0');
  held.password.clear();
}

CqemTSPDownload::CqemTSPDownload(DWORD kind) {
  // The time-stamp modules use the system's proxy settings and answer a 407 with dialog 1000.
  m_bUseSettingsFile = false;
  m_pfnCredentials = &CqemTSPDownload::Credentials;
  m_nCredentialsData = static_cast<int>(kind);
}

// The download asks once per exchange, always as a repeat; the exchange knows whether a proxy
// refused earlier credentials.
int CqemTSPDownload::Credentials(char* user, char* password, DWORD /*flags*/, int kind) {
  return CqemProxyAuthCredentials(user, password, static_cast<DWORD>(kind), 0);
}

void CqemTSPDownload::Exchange(const CqemUrlParts& url, const std::string& headers,
                               const std::string& body, CqemTspExchange& exchange) {
  qem::frame::Log("CqemTSPDownload::HttpDownloadInet");
  exchange.response.clear();
  DWORD result = QEM_E_EXCEPTION;
  try {
    if (url.scheme != "http" && url.scheme != "https") {
      result = QEM_E_INVALID_PARAMETER;
    } else {
      m_bSecure = url.scheme == "https" ? 1 : 0;
      const CqemString host(url.host.c_str());
      const CqemString path(url.path.c_str());
      const DWORD status = ConnectInternet(host, url.port, path, headers.c_str(), body.data(),
                                           static_cast<DWORD>(body.size()));
      exchange.httpStatus = static_cast<LONG>(status);
      if (status == 0 && IsRefusedServerCertificate(m_dwConnectError)) {
        // The authority's certificate did not pass: said as what it is, not as "no server".
        qem::frame::Log("CqemTSPDownload: the server's certificate was refused, error " +
                        std::to_string(m_dwConnectError));
        result = CqemWin32Status(m_dwConnectError);
      } else if (status != kHttpOk) {
        result = QEM_E_TSP_HTTP | status;
      } else {
        bool tooLong = false;
        result = ReadAnswer(
            kQemTspMaxAnswer, exchange.response, tooLong,
            [&](DWORD length) { exchange.contentLength = length; },
            [&](std::size_t received) { exchange.bytesReceived = static_cast<LONG>(received); });
        if (tooLong) {
          qem::frame::Log("CqemTSPDownload: the answer exceeds its bound");
          exchange.response.clear();
          result = kQemTspNoToken;
        }
      }
    }
  } catch (const std::exception&) {
    qem::frame::Log("CqemTSPDownload::HttpDownloadInet ExceptionCaught");
    result = QEM_E_EXCEPTION;
  }
  CloseHandles(true);
  exchange.result = result;
  qem::frame::Log("CqemTSPDownload::HttpDownloadInet End, rv=0x" + Hex8(result));
}
