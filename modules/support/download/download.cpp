// CqemDownload: URL parsing, targets, the road with its retry, and the WinINet transfer loop.
#include "modules/support/download/download.h"

#include "core/base/exception.h"
#include "core/base/guard.h"
#include "core/base/path.h"
#include "modules/support/download/internal/download_log.h"
#include "modules/support/http_socket.h"
#include "modules/support/https_socket.h"
#include "modules/support/ldap_request.h"
#include "modules/support/socket_status.h"
#include "platform/os/file.h"
#include "platform/os/last_error.h"
#include "platform/os/replacement_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using qem::download::Log;

namespace {

constexpr DWORD kBlockSize = 2048;
constexpr LONG kSocketTimeoutSeconds = 10;
// A memory target grows at least by half of what it holds, so large answers cost linear time.
constexpr DWORD kMaxReserve = 256u << 20;

void EnsureRoom(CqemString& string, DWORD extra) {
  const DWORD length = string.GetLength();
  if (string.GetCapacity() > 0 &&
      static_cast<std::uint64_t>(length) + extra < static_cast<std::uint64_t>(string.GetCapacity()))
    return;
  const std::uint64_t wanted = std::max<std::uint64_t>(
      std::uint64_t{length} + extra, std::uint64_t{length} + std::min(length / 2, kMaxReserve));
  if (wanted >= 0x7FFFFFFEu) return;  // exact growth from here on
  CqemString grown;
  if (!CqemSucceeded(grown.Allocate(static_cast<DWORD>(wanted)))) return;
  if (length) std::memcpy(grown.GetData(), string.GetData(), length);
  grown.SetLength(length);
  string.MoveFrom(grown);
}

// The entry's DN from an LDAP URL's path: without the leading "/", cut before the "?" of the
// attribute, scope and filter parts (the search asks for the revocation-list attributes
// anyway), %XX escapes decoded. False for a bad escape or an escaped NUL, which would cut the
// DN short.
bool LdapBaseName(const CqemString& path, CqemString& base) {
  base.Free();
  if (path.GetLength() < 2) return true;
  CqemString dn;
  const LONG query = path.Find("?");
  (void)path.Mid(dn, 1, query > 0 ? static_cast<DWORD>(query) - 1 : path.GetLength() - 1);
  if (dn.IsEmpty()) return true;
  if (dn.PercentDecode(base) != QEM_S_OK) return false;
  return std::memchr(base.GetData(), 0, base.GetLength()) == nullptr;
}

bool IsLdapScheme(const CqemString& scheme) {
  return scheme.IsEqualText("ldap") || scheme.IsEqualText("ldaps") || scheme.IsEqualText("sldap");
}

}  // namespace

CqemDownload::CqemDownload() { Reset(); }

CqemDownload::~CqemDownload() {
  CloseHandles(true);
  FinishTarget(0);
}

void CqemDownload::Reset() {
  m_bUseWinInet = 1;
  m_bCancel = 0;
  m_dwContentLength = 0;
  m_dwReceived = 0;
  m_pfnCredentials = nullptr;
  m_nCredentialsData = 0;
  m_handles.internet = nullptr;
  m_handles.connection = nullptr;
  m_handles.request = nullptr;
  m_bSecure = 0;
  m_hWndParent = nullptr;
}

void CqemDownload::Lock() { m_downloadLock.lock(); }

void CqemDownload::Unlock() { m_downloadLock.unlock(); }

void CqemDownload::CloseHandles(bool lock) {
  std::unique_lock guard(m_downloadLock, std::defer_lock);
  if (lock) guard.lock();
  // Each slot is emptied before its handle is closed, so no handle is ever closed twice.
  for (std::atomic<HINTERNET>* slot :
       {&m_handles.request, &m_handles.connection, &m_handles.internet})
    if (HINTERNET handle = slot->exchange(nullptr)) InternetCloseHandle(handle);
}

DWORD CqemDownload::OpenTarget(DWORD flags, CqemString& target, CqemFile& file) {
  try {
    DWORD rc = QEM_S_OK;
    CqemString shown;  // the name a failure names
    if (flags & kDownloadToNamedFile) {
      // The named file is written to the target's one temporary file, held for this download,
      // and replaces the target only once the download is complete (FinishTarget).
      shown.Assign(target);
      if (target.IsEmpty()) {
        rc = QEM_E_INVALID_PARAMETER;
      } else {
        const HANDLE pending = CreateReplacementFileA(target.GetText());
        rc = pending == INVALID_HANDLE_VALUE ? QEM_E_FAILURE : QEM_S_OK;
        char name[4096];
        const DWORD length =
            rc == QEM_S_OK ? GetReplacementFileNameA(pending, name, sizeof name) : 0;
        if (rc == QEM_S_OK && (length == 0 || length >= sizeof name)) rc = QEM_E_FAILURE;
        // Opened again in place: the held file stays the one written.
        if (rc == QEM_S_OK) rc = file.Open(name, 1);
        if (rc == QEM_S_OK) {
          m_strTargetFile.SetText(name);
          m_hPendingFile = pending;
          m_strPendingTarget.Assign(target);
        } else if (pending != INVALID_HANDLE_VALUE) {
          const DWORD error = GetLastError();
          CloseHandle(pending);  // removes it again
          SetLastError(error);
        }
      }
    } else if (flags & kDownloadToTempFile) {
      rc = target.SetTempFileName("qem");
      shown.Assign(target);
      if (rc == QEM_S_OK) rc = file.Open(target.GetText(), 1);
      if (rc == QEM_S_OK) m_strTargetFile.Assign(target);
    } else if (flags & kDownloadToMemory) {
      target.Free();
      file.AttachString(&target);
      m_pTargetString = &target;
    } else {
      return QEM_E_INVALID_PARAMETER;
    }
    if (rc == QEM_S_OK) return QEM_S_OK;
    if (rc != QEM_E_INVALID_PARAMETER) rc = CqemLastErrorStatus();
    if (rc == 0) rc = QEM_E_FAILURE;
    ReportToCallback(&m_pfnReport, kReportWarning, "CreateFile '%s' failed. rv==0x%08X",
                     shown.GetText(), rc);
    return rc;
  } catch (...) {
    qem::NoteCaught(__func__);
    ReportToCallback(&m_pfnReport, kReportError, "Exception caught opening local file");
    return QEM_E_EXCEPTION;
  }
}

void CqemDownload::FinishTarget(DWORD result) {
  if (m_hPendingFile == INVALID_HANDLE_VALUE) return;
  if (result == QEM_S_OK) {
    // On disk first, then in place: a crash leaves the old file or the new one, never half of one.
    if (!CommitReplacementFile(m_hPendingFile))
      ReportToCallback(&m_pfnReport, kReportWarning, "CreateFile '%s' failed. rv==0x%08X",
                       m_strPendingTarget.GetText(), CqemLastErrorStatus());
  }
  CloseHandle(m_hPendingFile);  // removes the temporary file unless it was placed
  m_hPendingFile = INVALID_HANDLE_VALUE;
  m_strPendingTarget.Free();
}

DWORD CqemDownload::DoDownload(DWORD flags, const char* url, const CqemString& compareData,
                               CqemString& target) {
  if (!url) return QEM_E_INVALID_PARAMETER;
  Log(std::string("DoDownload: '") + url + "'");
  const CqemString text(url);

  // Scheme, host part and path.
  CqemString scheme("http");
  CqemString rest;
  const LONG separator = text.Find("://");
  if (separator >= 0) {
    (void)text.Left(scheme, static_cast<DWORD>(separator));
    (void)text.MidFrom(rest, static_cast<DWORD>(separator) + 3);
  } else {
    rest.Assign(text);
  }
  scheme.MakeLower();
  INTERNET_PORT port = 0;
  bool secure = false;
  if (scheme.IsEqualText("http")) {
    port = INTERNET_DEFAULT_HTTP_PORT;
  } else if (scheme.IsEqualText("https")) {
    port = INTERNET_DEFAULT_HTTPS_PORT;
    secure = true;
  } else if (scheme.IsEqualText("ldap")) {
    port = 389;
  } else if (scheme.IsEqualText("ldaps") || scheme.IsEqualText("sldap")) {
    port = 636;
  } else {
    ReportToCallback(&m_pfnReport, kReportError, "DoDownload Protcol error '%s' not supported..",
                     scheme.GetText());
    return QEM_E_INVALID_PARAMETER;
  }
  CqemString host;
  CqemString path;
  const LONG slash = rest.Find("/");
  if (slash >= 0) {
    (void)rest.Left(host, static_cast<DWORD>(slash));
    (void)rest.MidFrom(path, static_cast<DWORD>(slash));
  } else {
    host.Assign(rest);
  }
  // A port after the last colon (outside an IPv6 literal's brackets).
  const LONG colon = host.ReverseFind(':');
  const LONG bracket = host.ReverseFind(']');
  if (colon >= 0 && colon > bracket) {
    unsigned long value = 0;
    const char* digits = host.GetText() + colon + 1;
    for (; *digits >= '0' && *digits <= '9' && value <= 65535; ++digits)
      value = value * 10 + static_cast<unsigned long>(*digits - '0');
    if (value > 65535) {
      ReportToCallback(&m_pfnReport, kReportError, "DoDownload: port of '%s' out of range", url);
      return QEM_E_INVALID_PARAMETER;
    }
    if (value > 0) port = static_cast<INTERNET_PORT>(value);
    host.SetLength(static_cast<DWORD>(colon));
  }
  if (host.GetLength() > 2 && host.GetText()[0] == '[' &&
      host.GetText()[host.GetLength() - 1] == ']') {
    CqemString inner;
    (void)host.Mid(inner, 1, host.GetLength() - 2);
    host.MoveFrom(inner);
  }
  if (host.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  if (m_bCancel) return QEM_E_CANCELLED;

  CqemString baseName;
  if (IsLdapScheme(scheme) && !LdapBaseName(path, baseName)) {
    ReportToCallback(&m_pfnReport, kReportError, "DoDownload: bad base name in '%s'", url);
    return QEM_E_INVALID_PARAMETER;
  }

  CqemFile file;
  DWORD rc = OpenTarget(flags, target, file);
  if (rc != QEM_S_OK) return rc;
  if (IsLdapScheme(scheme)) {
    // No search time-out given: the request's own bound applies, so a directory that never
    // answers cannot hold the download for good.
    CqemLdapRequest request;
    request.m_nPort = port;
    request.m_host.Assign(host);
    request.m_baseName.MoveFrom(baseName);
    request.m_bTls = scheme.IsEqualText("ldap") ? 0 : 1;
    rc = request.Search("(objectClass=*)", file);
  } else {
    m_bSecure = secure ? 1 : 0;
    rc = HttpDownload(flags, host, path, port, compareData, file);
  }
  file.Close();
  m_pTargetString = nullptr;
  m_strTargetFile.Free();
  FinishTarget(rc);
  return rc;
}

void CqemDownload::RestartTarget(CqemFile& file) {
  if (m_pTargetString) {
    m_pTargetString->SetLength(0);
    file.AttachString(m_pTargetString);
  } else if (!m_strTargetFile.IsEmpty()) {
    file.Close();
    (void)file.Open(m_strTargetFile.GetText(), 1);
  }
}

bool CqemDownload::TimedOut(DWORD result) const {
  return (result == QEM_E_HTTP && m_dwConnectError == ERROR_INTERNET_TIMEOUT) ||
         result == CqemWin32Status(ERROR_INTERNET_TIMEOUT);
}

DWORD CqemDownload::HttpDownload(DWORD flags, const CqemString& host, const CqemString& path,
                                 INTERNET_PORT port, const CqemString& compareData,
                                 CqemFile& target) {
  DWORD rc = 0;
  try {
    for (int attempt = 0; attempt < 2; ++attempt) {
      rc = m_bUseWinInet ? HttpDownloadInet(flags, host, path, port, compareData, target)
                         : HttpDownloadWSock(flags, host, path, port, compareData, target);
      if (CqemSucceeded(rc) || rc == QEM_E_DATA_EQUAL || rc == QEM_E_CANCELLED ||
          rc == QEM_E_INVALID_PARAMETER)
        return rc;
      // A server that stayed silent for the whole wait is not asked again: a second run would
      // only double the wait.
      if (TimedOut(rc)) break;
      // A cancelled download is not tried again: its handles were closed to end it.
      if (m_bCancel) return QEM_E_CANCELLED;
      // The second run starts from an empty target, not behind the first run's bytes.
      if (attempt == 0) RestartTarget(target);
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    ReportToCallback(&m_pfnReport, kReportError, "Exception caught during download of '%s:%d/%s'",
                     host.GetText(), static_cast<int>(port), path.GetText());
    rc = QEM_E_EXCEPTION;
  }
  ReportToCallback(&m_pfnReport, kReportProgress, "Download of '%s:%d/%s' failed. rv=0x%08X",
                   host.GetText(), static_cast<int>(port), path.GetText(), rc);
  return rc;
}

DWORD CqemDownload::HttpDownloadInet(DWORD flags, const CqemString& host, const CqemString& path,
                                     INTERNET_PORT port, const CqemString& compareData,
                                     CqemFile& target) {
  Log("CqemDownload::HttpDownloadInet");
  CloseHandles(true);
  m_dwContentLength = 0;
  m_dwReceived = 0;
  DWORD rc = QEM_S_OK;
  try {
    const DWORD status = ConnectInternet(host, port, path, nullptr, nullptr, 0);
    if (status != HTTP_STATUS_OK) {
      ReportToCallback(&m_pfnReport, kReportWarning, "Status code failed for '%s%s' res %d",
                       host.GetText(), path.GetText(), static_cast<int>(status));
      CloseHandles(true);
      return QEM_E_HTTP | status;
    }
    HINTERNET request = m_handles.request.load();
    DWORD length = 0;
    DWORD size = sizeof length;
    if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                       nullptr))
      m_dwContentLength = length;
    // An announced length is room taken once (within reason: the server's word is no promise).
    if (m_pTargetString && m_dwContentLength > 0 && m_dwContentLength <= kMaxReserve)
      EnsureRoom(*m_pTargetString, m_dwContentLength);

    rc = TransferBody(flags, host, path, compareData, target,
                      [this](BYTE* block, DWORD size, DWORD& got) -> DWORD {
                        if (InternetReadFile(m_handles.request.load(), block, size, &got))
                          return QEM_S_OK;
                        got = 0;
                        const DWORD error = GetLastError();
                        return error == 0 ? QEM_S_OK : CqemWin32Status(error);
                      });
  } catch (const CqemException& e) {
    if (e.GetKind() == CqemException::kText)
      ReportToCallback(&m_pfnReport, kReportError, "Exception caught in HttpDownload '%s' (%s%s).",
                       e.what(), host.GetText(), path.GetText());
    else
      ReportToCallback(&m_pfnReport, kReportError, "Exception caught in HttpDownload (%s%s).",
                       host.GetText(), path.GetText());
    rc = QEM_E_EXCEPTION;
  } catch (...) {
    qem::NoteCaught(__func__);
    ReportToCallback(&m_pfnReport, kReportError, "Exception caught in HttpDownload (%s%s).",
                     host.GetText(), path.GetText());
    rc = QEM_E_EXCEPTION;
  }
  CloseHandles(true);
  return rc;
}

DWORD CqemDownload::TransferBody(DWORD flags, const CqemString& host, const CqemString& path,
                                 const CqemString& compareData, CqemFile& target,
                                 const BlockReader& read) {
  DWORD rc = QEM_S_OK;
  const bool prefixRead = (flags & kDownloadPrefixRead) == kDownloadPrefixRead;
  const DWORD compareLength = compareData.GetLength();
  bool comparing = compareLength > 0;
  CqemString collected;
  DWORD readStatus = QEM_S_OK;  // of the last read: not OK when it failed
  bool recorded = false;        // a result other than success was set in the loop
  BYTE block[kBlockSize];
  for (;;) {
    DWORD got = 0;
    readStatus = read(block, sizeof block, got);
    if (readStatus != QEM_S_OK || got == 0) break;
    DWORD toWrite = got;
    bool stopAfterWrite = false;
    if (comparing) {
      if (m_dwReceived + got <= compareLength) {
        if (!CqemSucceeded(collected.AppendBytes(block, got))) throw CqemException(QEM_E_MEMORY);
      } else if (prefixRead) {
        toWrite = compareLength - m_dwReceived;
        if (toWrite == 0) break;
        stopAfterWrite = true;
      } else {
        if (!CqemSucceeded(collected.AppendBytes(block, got))) throw CqemException(QEM_E_MEMORY);
        comparing = false;
        if (std::memcmp(collected.GetData(), compareData.GetData(), compareLength) == 0) {
          rc = QEM_E_DATA_EQUAL;
          recorded = true;
          break;
        }
      }
    }
    m_dwReceived += toWrite;
    if (m_pTargetString) EnsureRoom(*m_pTargetString, toWrite);
    DWORD written = 0;
    const DWORD wrote = target.Write(block, toWrite, &written);
    if (wrote != QEM_S_OK || written != toWrite) {
      rc = CqemLastErrorStatus();
      if (rc == 0 || CqemSucceeded(rc)) rc = wrote != QEM_S_OK ? wrote : QEM_E_FAILURE;
      recorded = true;
      ReportToCallback(&m_pfnReport, kReportWarning, "WriteFile failed (%s%s).", host.GetText(),
                       path.GetText());
      break;
    }
    if (m_bCancel) {
      rc = QEM_E_CANCELLED;
      recorded = true;
      break;
    }
    if (stopAfterWrite) break;
    if (m_dwContentLength != 0 && m_dwReceived >= m_dwContentLength) break;
  }
  if (!recorded && m_dwReceived != m_dwContentLength && readStatus != QEM_S_OK) rc = readStatus;
  return rc;
}

DWORD CqemDownload::HttpDownloadWSock(DWORD flags, const CqemString& host, const CqemString& path,
                                      INTERNET_PORT port, const CqemString& compareData,
                                      CqemFile& target) {
  Log("HttpDownloadWSock");
  m_dwContentLength = 0;
  m_dwReceived = 0;
  const TIMEVAL timeout{kSocketTimeoutSeconds, 0};
  std::unique_ptr<IqemHTTPSocket> socket;
  if (m_bSecure)
    socket.reset(new (std::nothrow) CqemHTTPSSocket());
  else
    socket.reset(new (std::nothrow) CqemHTTPSocket());  // Basic over plain HTTP stays refused
  if (!socket) {
    ReportToCallback(&m_pfnReport, kReportError,
                     "Allocating new HTTP socket failed (QEM_E_MEMORY). Stopping.");
    return QEM_E_MEMORY;
  }
  DWORD status = socket->SetAuthCallback(m_pfnCredentials, m_nCredentialsData);
  if (status == QEM_SOCK_OK) status = socket->SetServer(host.GetText(), port);
  if (status == QEM_SOCK_E_PROXY_REFUSED) {
    // The proxy refused every answer the credential function gave: asking again would only
    // repeat that, so this object downloads no more.
    ReportToCallback(&m_pfnReport, kReportError,
                     "Connect failed for '%s%s' (Proxy Auth Failed). Stopping.", host.GetText(),
                     path.GetText());
    m_bCancel = 1;
    return QEM_E_INVALID_PARAMETER;
  }
  if (status != QEM_SOCK_OK) {
    ReportToCallback(&m_pfnReport, kReportWarning, "Connect failed for '%s%s' res 0x%X",
                     host.GetText(), path.GetText(), status);
    return QEM_E_INVALID_PARAMETER;
  }
  status = socket->Request(CqemHTTPRequest::kGet, path.GetText(), &timeout);
  if (status != QEM_SOCK_OK) {
    ReportToCallback(&m_pfnReport, kReportWarning, "Request failed for '%s%s' res 0x%X",
                     host.GetText(), path.GetText(), status);
    return QEM_E_INVALID_PARAMETER;
  }
  CqemHTTPResponse response;
  status = socket->getHTTPResponse(response, &timeout, false);  // the first try, not a repeat
  if (status != QEM_SOCK_OK) {
    ReportToCallback(&m_pfnReport, kReportWarning, "Get Response failed for '%s%s' res 0x%X",
                     host.GetText(), path.GetText(), status);
    return QEM_E_INVALID_PARAMETER;
  }
  if (response.GetStatusCode() != HTTP_STATUS_OK) {
    ReportToCallback(&m_pfnReport, kReportWarning, "Status code failed for '%s' res %d",
                     host.GetText(), response.GetStatusCode());
    return QEM_E_INVALID_PARAMETER;
  }
  // A length that is not a plain decimal number within 32 bits counts as not announced.
  const CqemNetString length = response.GetHeader("Content-length");
  std::uint64_t announced = 0;
  const char* digit = length.GetText();
  for (; *digit >= '0' && *digit <= '9' && announced <= 0xFFFFFFFFu; ++digit)
    announced = announced * 10 + static_cast<unsigned>(*digit - '0');
  if (*digit == 0 && announced <= 0xFFFFFFFFu) m_dwContentLength = static_cast<DWORD>(announced);
  if (m_pTargetString && m_dwContentLength > 0 && m_dwContentLength <= kMaxReserve)
    EnsureRoom(*m_pTargetString, m_dwContentLength);

  DWORD rc = QEM_S_OK;
  try {
    rc = TransferBody(
        flags, host, path, compareData, target, [&](BYTE* block, DWORD size, DWORD& got) -> DWORD {
          int count = 0;
          const DWORD read =
              response.ReadBody(*socket, static_cast<int>(size), block, &count, &timeout);
          got = read == QEM_SOCK_OK ? static_cast<DWORD>(count) : 0;
          // The end of the connection ends an answer of unknown length; anything else, and an end
          // before the announced length, is an interrupted transfer (the socket's own statuses are
          // positive and would pass for success).
          if (read == QEM_SOCK_OK || (read == QEM_SOCK_E_CLOSED && m_dwContentLength == 0))
            return QEM_S_OK;
          return CqemWin32Status(ERROR_INTERNET_CONNECTION_ABORTED);
        });
  } catch (...) {
    qem::NoteCaught(__func__);
    ReportToCallback(&m_pfnReport, kReportWarning,
                     "Exception caught while reading HTTP socket (%s%s).", host.GetText(),
                     path.GetText());
  }
  return rc;
}
