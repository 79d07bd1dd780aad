// CqemDownload: fetches one URL into a temporary file, a named file or memory, with proxy handling.
//
// HTTP and HTTPS go through the WinINet road (platform/net) by default; the proxy is chosen in a
// fixed order: the object's setting or the download settings file (Data/qemSOL.ini, section
// "ProxySettings": Proxy, User, Pass), the user's system settings with their auto-configuration
// script (run in a script environment that offers only the helper object's twelve functions),
// the system proxy, and a direct connection. A proxy that answers 407 gets credentials from the
// credential function once; without one, from the system's dialog (on this platform there is
// none, so the 407 stands).
//
// Results: 0x21000001; 0xE100FFF4 the data equals the compare data; 0xE100FFF5 cancelled;
// 0xE100FFFC bad URL, scheme or target mode; 0xE100FFFF an exception; 0xE2000000 OR the HTTP
// status for an answer other than 200 (0xE2000000 alone: no connection); the last-error status
// of a failed file write or an interrupted transfer. The socket road gives 0xE100FFFC for a
// failed connect, request or response and for an answer other than 200, 0xE100FFFA when its
// socket cannot be made. LDAP URLs give the results of CqemLdapRequest::Search.
#pragma once

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "modules/support/download/report.h"
#include "platform/contract/result_codes.h"
#include "platform/net/internet.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

// Asked for proxy (flag 1) or server (flag 2) credentials, flag 16 on a repeat after a refusal;
// writes NUL-terminated texts of at most 127 characters into the two buffers (each at least
// 128 bytes) and returns 0 to use them, anything else to give up.
using CqemCredentialFunction = int (*)(char* user, char* password, DWORD flags, int data);

inline constexpr DWORD QEM_E_DATA_EQUAL = 0xE100FFF4u;
// The connect, receive and send time-out of every attempt on the WinINet road (milliseconds).
// A server that accepts and never answers ends an attempt after the connect and the receive
// time-out together (platform/net); such an attempt is not repeated.
inline constexpr DWORD kDownloadTimeout = 180000;
inline constexpr DWORD QEM_E_HTTP = 0xE2000000u;

// Download flags (first argument of DoDownload).
inline constexpr DWORD kDownloadToTempFile = 0x1;
inline constexpr DWORD kDownloadToNamedFile = 0x2;
inline constexpr DWORD kDownloadToMemory = 0x4;
// Both set: read only as many bytes as the compare data holds.
inline constexpr DWORD kDownloadPrefixRead = 0x10000 | 0x400000;

class CqemDownload {
 public:
  // The three internet handles of one exchange. Each is published as soon as it is opened, so
  // that another thread can close it to end a blocked call.
  struct InternetSlots {
    std::atomic<HINTERNET> internet{nullptr};
    std::atomic<HINTERNET> connection{nullptr};
    std::atomic<HINTERNET> request{nullptr};
  };

  CqemDownload();
  virtual ~CqemDownload();
  CqemDownload(const CqemDownload&) = delete;
  CqemDownload& operator=(const CqemDownload&) = delete;

  // Back to the defaults: WinINet road, not cancelled, no credential function, no handles.
  void Reset();
  void Lock();
  void Unlock();
  // Closes request, connection and internet handle (each when open) and forgets them; with
  // lock, under the download lock (the caller holds it otherwise). Safe from another thread
  // while a download runs.
  void CloseHandles(bool lock);

  // The owners' entry point: flags (kDownloadTo..., kDownloadPrefixRead), the URL (http, https,
  // ldap, ldaps, sldap; without "://" an http URL), compare data (may be empty) and the target
  // (a file name for kDownloadToNamedFile; receives the temporary file's name or the data).
  // A named file is replaced only by a complete download; on any other result it stays as it
  // was.
  DWORD DoDownload(DWORD flags, const char* url, const CqemString& compareData, CqemString& target);

  // One road with one retry (none once the cancel flag is set).
  DWORD HttpDownload(DWORD flags, const CqemString& host, const CqemString& path,
                     INTERNET_PORT port, const CqemString& compareData, CqemFile& target);
  DWORD HttpDownloadInet(DWORD flags, const CqemString& host, const CqemString& path,
                         INTERNET_PORT port, const CqemString& compareData, CqemFile& target);
  // The socket road (CqemHTTPSocket, CqemHTTPSSocket for https), 10 seconds per socket wait.
  DWORD HttpDownloadWSock(DWORD flags, const CqemString& host, const CqemString& path,
                          INTERNET_PORT port, const CqemString& compareData, CqemFile& target);

  // Chooses the proxy, connects and answers a proxy's 407: the HTTP status, 0 without a connection.
  DWORD ConnectInternet(const CqemString& host, INTERNET_PORT port, const CqemString& path,
                        const char* headers, const void* body, DWORD bodyLength);
  // One attempt into the slots: 1, or 0 with every slot closed and null (the last error says
  // why). timeout goes to SetTimeouts.
  static int TryConnect(InternetSlots& slots, DWORD accessType, const char* proxy,
                        const char* bypass, const CqemString& host, INTERNET_PORT port,
                        const CqemString& path, const char* headers, const void* body,
                        DWORD bodyLength, bool secure, DWORD timeout = kDownloadTimeout);
  // Connect, receive and send time-outs: timeout at most 1000 multiplies the current value,
  // a larger one (milliseconds) replaces it.
  static void SetTimeouts(HINTERNET request, DWORD timeout);
  // The system's connection flags (PROXY_TYPE_...) and configured script URL. Always 0x21000001.
  static DWORD QueryIeProxySettings(DWORD& flags, CqemString& autoConfigUrl);
  // Reads the auto-configuration script (http: or file: URL): 0x21000001 with a script, else 0.
  static DWORD GetAutoProxyScript(CqemString& script, const CqemString& scriptUrl);
  // Evaluates the script for the URL and host: true with the proxy list it returned.
  bool FindProxyForURL(CqemString& result, const CqemString& scriptUrl, const CqemString& url,
                       const CqemString& host);
  // A configured script that was not evaluated (no helper object, no script, no answer), with
  // why: a log line and a warning to the owner's message function.
  void SayScriptNotEvaluated(const CqemString& scriptUrl, const char* why);
  // The helper object "QemProxyHelper.qemProxyHelper1.1" can be created.
  static bool IsProxyHelperAvailable();

  // Opens the target of a download (see DoDownload): 0x21000001, 0xE100FFFC for no mode, the
  // last-error status when the file cannot be created, 0xE100FFFF for an exception.
  DWORD OpenTarget(DWORD flags, CqemString& target, CqemFile& file);

  // Copies the proxy user and password read from the settings file.
  static int IniCredentialCallback(char* user, char* password, DWORD flags, int data);

  // Set directly by the owner.
  int m_bUseWinInet = 1;
  CqemMessageFunction m_pfnReport = nullptr;
  HWND m_hWndParent = nullptr;
  CqemString m_strProxy;          // empty: decide; "direct": none; else a proxy list
  std::atomic<int> m_bCancel{0};  // may be set from any thread
  CqemCredentialFunction m_pfnCredentials = nullptr;
  int m_nCredentialsData = 0;
  DWORD m_dwTimeout = kDownloadTimeout;  // the WinINet road's time-out of each attempt
  // Off: the settings file's proxy and credentials are not read, so the owner's credential
  // function stays (the time-stamp modules answer a proxy's 407 with their own dialog).
  bool m_bUseSettingsFile = true;

 protected:
  // The result of a WinINet run that ended because a wait ran out (no answer within the
  // time-outs, or the answer stopped).
  bool TimedOut(DWORD result) const;
  // Finishes a download's named target: moves the complete file into place, or drops it.
  void FinishTarget(DWORD result);
  // Reads the next block into the buffer: QEM_S_OK with the count (0 at the end of the data),
  // else the failure status of the read.
  using BlockReader = std::function<DWORD(BYTE* block, DWORD size, DWORD& got)>;
  // The transfer loop of both roads: compare data, prefix read, writing, cancelling, the end at
  // the announced length; a failed read before that length gives the read's status.
  DWORD TransferBody(DWORD flags, const CqemString& host, const CqemString& path,
                     const CqemString& compareData, CqemFile& target, const BlockReader& read);
  // Empties the opened target again, so that a second run does not append to the first one's bytes.
  void RestartTarget(CqemFile& file);
  // The answer to the request ConnectInternet opened, read into response (emptied first) up to
  // limit bytes: QEM_S_OK at the end of the data or of the announced length, QEM_E_CANCELLED
  // once the cancel flag is set, the last-error status of a read that fails before the announced
  // length; tooLong set (with QEM_S_OK) when the answer grows past limit. announced learns the
  // announced length before the first block, received the count after each block.
  DWORD ReadAnswer(std::size_t limit, std::string& response, bool& tooLong,
                   const std::function<void(DWORD)>& announced,
                   const std::function<void(std::size_t)>& received);

  std::mutex m_downloadLock;  // held while the three handles are closed
  InternetSlots m_handles;
  BYTE m_bSecure = 0;
  DWORD m_dwContentLength = 0;
  DWORD m_dwReceived = 0;
  // Why ConnectInternet's last attempt made no connection (its last error; 0 after a connection),
  // so that an owner can tell a refused server certificate from a server that is not there.
  DWORD m_dwConnectError = 0;
  HANDLE m_hPendingFile = INVALID_HANDLE_VALUE;  // the named target's one temporary file, held
  CqemString m_strPendingTarget;
  CqemString m_strTargetFile;             // the file the current download writes, if any
  CqemString* m_pTargetString = nullptr;  // the memory target of the current download, if any
};
