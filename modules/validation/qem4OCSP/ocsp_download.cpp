// CqemOCSPDownload: ConnectInternet of the download class, then the bounded body read.
#include "modules/validation/qem4OCSP/ocsp_download.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/base/result_codes.h"
#include "modules/support/frame/module_frame.h"
#include "modules/support/proxy_auth/proxy_auth_dialog.h"
#include "modules/validation/common/validation_ids.h"
#include "modules/validation/qem4OCSP/ocsp_job.h"
#include "platform/os/last_error.h"

namespace {

// Sends one OCSP request body over HTTP or HTTPS and leaves the status, counters, response and
// result in a CqemOcspExchange. The constructor sets the proxy and chooses between the settings'
// credentials and the dialog; Exchange then connects and reads the answer. The settings'
// credentials lie in one module-wide record under a lock, written by the constructor and read by
// SettingsCredentials.
constexpr DWORD kHttpOk = 200;
constexpr const char* kHeaders = "Content-Type: application/ocsp-request\r\n";

std::string Hex8(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// The proxy credentials of section OCSPSettings: module-wide, as the settings are; the
// credential function of the download carries no object.
struct IniCredentials {
  std::mutex lock;
  std::string user;
  std::string password;
};
IniCredentials& ModuleCredentials() {
  static IniCredentials credentials;
  return credentials;
}

// The buffer out must have room for kMaxLength + 1 bytes: longer text is cut to kMaxLength without
// notice, and the zero byte follows it.
void CopyCut(char* out, const std::string& text) {
  const std::size_t n = std::min(text.size(), CqemProxyAuthDialog::kMaxLength);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

int SettingsCredentials(char* user, char* password, DWORD /*flags*/, int /*data*/) {
  IniCredentials& held = ModuleCredentials();
  const std::lock_guard guard(held.lock);
  CopyCut(user, held.user);
  CopyCut(password, held.password);
  return 0;
}

int DialogCredentials(char* user, char* password, DWORD flags, int /*data*/) {
  // Bit 4 of flags picks the dialog kind: 16 or 17 gives the refused one, 0 or 1 the plain one.
  const DWORD kind = (flags & 16) ? CqemProxyAuthDialog::kKindProxyRefused
                                  : CqemProxyAuthDialog::kKindProxy;
  return CqemProxyAuthCredentials(user, password, kind, 0);
}

}  // namespace

CqemOCSPDownload::CqemOCSPDownload(const std::string& proxy, const std::string& user,
                                   const std::string& password) {
  IniCredentials& held = ModuleCredentials();
  {
    const std::lock_guard guard(held.lock);
    held.user = user;
    // A password without a user name is dropped, since DialogCredentials then supplies both.
    held.password = user.empty() ? std::string() : password;
  }
  m_strProxy = proxy.c_str();
  // An empty Proxy lets the download settings file and the system decide; a given one keeps
  // the section's credentials (or dialog 1000 when it names no user).
  m_bUseSettingsFile = proxy.empty();
  m_pfnCredentials = user.empty() ? &DialogCredentials : &SettingsCredentials;
}

CqemOCSPDownload::~CqemOCSPDownload() {
  IniCredentials& held = ModuleCredentials();
  const std::lock_guard guard(held.lock);
  // The characters are overwritten first because clear() only sets the length to zero.
  std::fill(held.password.begin(), held.password.end(), '\0');
  held.password.clear();
}

void CqemOCSPDownload::Exchange(const CqemUrlParts& url, const std::string& body,
                                CqemOcspExchange& exchange) {
  exchange.response.clear();
  DWORD result = QEM_E_EXCEPTION;
  try {
    // The comparison is with exact lower-case text, so "HTTP" is refused before any connection is
    // tried.
    if (url.scheme != "http" && url.scheme != "https") {
      result = QEM_E_INVALID_PARAMETER;
    } else {
      m_bSecure = url.scheme == "https" ? 1 : 0;
      const CqemString host(url.host.c_str());
      const CqemString path(url.path.empty() ? "/" : url.path.c_str());
      const DWORD status = ConnectInternet(host, url.port, path, kHeaders, body.data(),
                                           static_cast<DWORD>(body.size()));
      exchange.httpStatus = static_cast<LONG>(status);
      if (status != kHttpOk) {
        // The HTTP status is merged into the failure code, so 404 sets the bits of 0x194. The
        // answer's body is not read in this case.
        result = QEM_E_HTTP | status;
      } else {
        bool tooLong = false;
        result = ReadAnswer(
            kQemOcspMaxAnswer, exchange.response, tooLong,
            [&](DWORD length) { exchange.contentLength = length; },
            [&](std::size_t received) { exchange.bytesReceived = static_cast<DWORD>(received); });
        // Tested apart from the result, so an answer over the bound of 1048576 bytes fails
        // whatever ReadAnswer returned.
        if (tooLong) {
          qem::frame::Log("CqemOCSPDownload: the answer exceeds its bound");
          result = QEM_E_EXCEPTION;
        }
        // Part of an answer is not kept: response holds bytes only beside a successful result.
        if (!CqemSucceeded(result)) exchange.response.clear();
      }
    }
  } catch (const std::exception&) {
    qem::frame::Log("CqemOCSPDownload::HttpDownloadInet ExceptionCaught");
    result = QEM_E_EXCEPTION;
  }
  // Stands after the try block so that a refused scheme, an HTTP failure and a caught exception
  // all pass through it.
  CloseHandles(true);
  exchange.result = result;
  qem::frame::Log("CqemOCSPDownload::HttpDownloadInet End, rv=0x" + Hex8(result));
}
