// WinINet-shaped HTTP client: internet, connection and request handles over libcurl.
//
// Handles are tokens of the process's handle table (platform/os/handles.h): a session from
// InternetOpenA, a connection from InternetConnectA (host and port only; nothing is connected
// yet), a request from HttpOpenRequestA. HttpSendRequestA runs the exchange up to the final
// response header; InternetReadFile then streams the body. A request may be sent again (after a
// 407, with credentials set). Every call keeps Windows semantics: TRUE (or a handle), else FALSE
// (or null) with the last error set; nothing throws.
//
// Closing. InternetCloseHandle retires a token at once. Closing a handle from another thread
// while a call on it (or on a handle below it: connection or request of a closed session) is
// running makes that call return FALSE with ERROR_INTERNET_OPERATION_CANCELLED, promptly.
//
// Proxies. INTERNET_OPEN_TYPE_PRECONFIG takes the user's settings from the registry,
// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings: ProxyEnable (REG_DWORD),
// ProxyServer, ProxyOverride (the bypass list); AutoConfigURL is reported through
// INTERNET_OPTION_PER_CONNECTION_OPTION for callers that run the script themselves, never run
// here. A proxy list holds "host:port" or "scheme=host:port" entries separated by ';' or blanks;
// a request takes the entry of its scheme ("http" / "https"), else the first entry without a
// scheme; "socks=" entries are not served. A bypass list holds host patterns ('*' matches any
// run of characters, case-blind, also against "host:port") and "<local>" (host names without a
// dot). Proxies speak HTTP; https requests go through a CONNECT tunnel. Environment variables
// such as http_proxy are never consulted. Proxy credentials (INTERNET_OPTION_PROXY_USERNAME /
// _PASSWORD) are sent as Basic credentials with every request to the proxy once set.
//
// Server credentials (InternetConnectA's user name and password) are sent as Basic credentials
// over TLS only; a plain-http request never carries them, so a 401 over http stays the answer.
//
// TLS (INTERNET_FLAG_SECURE): TLS 1.2 or later, the server's chain verified against the system
// trust store plus the installation's anchors (platform::TrustAnchorDir()), validity dates and
// the host name (subjectAltName) checked, SNI sent. Failures: ERROR_INTERNET_INVALID_CA (chain),
// ERROR_INTERNET_SEC_CERT_DATE_INVALID, ERROR_INTERNET_SEC_CERT_CN_INVALID (name),
// ERROR_INTERNET_SECURITY_CHANNEL_ERROR (handshake). There is no switch to skip the checks.
//
// Time-outs (milliseconds; set on any handle, inherited downwards): the connect time-out bounds
// the TCP connection, a proxy's CONNECT answer and the TLS handshake together; the receive
// time-out bounds every wait for the next bytes of the answer (before the first byte, the
// connect time-out is added). Expiry: ERROR_INTERNET_TIMEOUT. The send time-out is kept and
// reported; requests are small, so their sending is bounded by the receive time-out.
//
// Not offered: caching, cookies, redirects (a 3xx is answered as it is), HTTP/2, the FTP and
// Gopher services, asynchronous mode (status callbacks).
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

#include <string>

using HINTERNET = void*;
using LPHINTERNET = HINTERNET*;
using INTERNET_PORT = WORD;

#define INTERNET_OPEN_TYPE_PRECONFIG 0u
#define INTERNET_OPEN_TYPE_DIRECT 1u
#define INTERNET_OPEN_TYPE_PROXY 3u
#define INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY 4u

#define INTERNET_SERVICE_HTTP 3u
#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u

#define HTTP_QUERY_CONTENT_LENGTH 5u
#define HTTP_QUERY_STATUS_CODE 19u
#define HTTP_QUERY_STATUS_TEXT 20u
#define HTTP_QUERY_RAW_HEADERS 21u
#define HTTP_QUERY_RAW_HEADERS_CRLF 22u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

#define HTTP_STATUS_OK 200
#define HTTP_STATUS_DENIED 401
#define HTTP_STATUS_NOT_FOUND 404
#define HTTP_STATUS_PROXY_AUTH_REQ 407

#define INTERNET_OPTION_CONNECT_TIMEOUT 2u
#define INTERNET_OPTION_SEND_TIMEOUT 5u
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6u
#define INTERNET_OPTION_USERNAME 28u
#define INTERNET_OPTION_PASSWORD 29u
#define INTERNET_OPTION_PROXY 38u
#define INTERNET_OPTION_PROXY_USERNAME 43u
#define INTERNET_OPTION_PROXY_PASSWORD 44u
#define INTERNET_OPTION_PER_CONNECTION_OPTION 75u

#define INTERNET_PER_CONN_FLAGS 1u
#define INTERNET_PER_CONN_PROXY_SERVER 2u
#define INTERNET_PER_CONN_PROXY_BYPASS 3u
#define INTERNET_PER_CONN_AUTOCONFIG_URL 4u
#define INTERNET_PER_CONN_AUTODISCOVERY_FLAGS 5u

#define PROXY_TYPE_DIRECT 0x1u
#define PROXY_TYPE_PROXY 0x2u
#define PROXY_TYPE_AUTO_PROXY_URL 0x4u
#define PROXY_TYPE_AUTO_DETECT 0x8u

#define FLAGS_ERROR_UI_FILTER_FOR_ERRORS 0x1u
#define FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS 0x2u
#define FLAGS_ERROR_UI_FLAGS_GENERATE_DATA 0x4u

#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif
#define ERROR_INTERNET_OUT_OF_HANDLES 12001L
#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INVALID_OPTION 12009L
#define ERROR_INTERNET_BAD_OPTION_LENGTH 12010L
#define ERROR_INTERNET_INCORRECT_PASSWORD 12014L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_FORCE_RETRY 12032L
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037L
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038L
#define ERROR_INTERNET_INVALID_CA 12045L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_HTTP_INVALID_HEADER 12153L
#define ERROR_HTTP_INVALID_QUERY_REQUEST 12154L
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157L

// INTERNET_OPTION_PROXY. The texts of a queried record lie in the same buffer, behind it.
struct INTERNET_PROXY_INFO {
  DWORD dwAccessType;
  LPCSTR lpszProxy;
  LPCSTR lpszProxyBypass;
};

struct INTERNET_PER_CONN_OPTIONA {
  DWORD dwOption;
  union {
    DWORD dwValue;
    LPSTR pszValue;
    FILETIME ftValue;
  } Value;
};

struct INTERNET_PER_CONN_OPTION_LISTA {
  DWORD dwSize;
  LPSTR pszConnection;  // null: the LAN settings, the only connection there is here
  DWORD dwOptionCount;
  DWORD dwOptionError;
  INTERNET_PER_CONN_OPTIONA* pOptions;
};

// Always ERROR_SUCCESS: there is no dial-up connection to wait for.
QEM_PLATFORM_API DWORD InternetAttemptConnect(DWORD dwReserved) noexcept;

// A session. PRECONFIG (and PRECONFIG_WITH_NO_AUTOPROXY) read the registry settings now;
// DIRECT ignores proxy and bypass; PROXY needs a non-empty proxy list (else
// ERROR_INVALID_PARAMETER). dwFlags must be 0 (no asynchronous mode: ERROR_INVALID_PARAMETER).
QEM_PLATFORM_API HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy,
                                         LPCSTR lpszProxyBypass, DWORD dwFlags) noexcept;

// A connection record for one host. Only INTERNET_SERVICE_HTTP; port 0 means 80, or 443 for
// requests flagged secure. ERROR_INVALID_HANDLE for a session that is unknown or closed,
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE for another kind of handle, ERROR_INVALID_PARAMETER for
// an empty host or another service.
QEM_PLATFORM_API HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName,
                                            INTERNET_PORT nServerPort, LPCSTR lpszUserName,
                                            LPCSTR lpszPassword, DWORD dwService, DWORD dwFlags,
                                            DWORD_PTR dwContext) noexcept;

// A request: verb (null: "GET"), object path (null or "": "/"), flags (INTERNET_FLAG_SECURE
// selects https; the cache flags are accepted). Version, referrer and accept types are ignored.
QEM_PLATFORM_API HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb,
                                            LPCSTR lpszObjectName, LPCSTR lpszVersion,
                                            LPCSTR lpszReferrer, LPCSTR* lplpszAcceptTypes,
                                            DWORD dwFlags, DWORD_PTR dwContext) noexcept;

// Sends the request with extra header lines ("Name: value\r\n"...; a length of (DWORD)-1 reads
// up to the zero byte) and an optional body, and waits for the final response header (1xx
// answers and a proxy's successful CONNECT answer are passed over). TRUE with any status,
// a proxy's 407 to CONNECT included (its body reads as empty). FALSE: ERROR_INTERNET_CANNOT_CONNECT,
// ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_TIMEOUT, the TLS errors above,
// ERROR_INTERNET_CONNECTION_ABORTED, ERROR_INTERNET_OPERATION_CANCELLED.
QEM_PLATFORM_API BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders,
                                       DWORD dwHeadersLength, LPVOID lpOptional,
                                       DWORD dwOptionalLength) noexcept;

// HTTP_QUERY_STATUS_CODE, HTTP_QUERY_CONTENT_LENGTH (text, or a DWORD with
// HTTP_QUERY_FLAG_NUMBER), HTTP_QUERY_STATUS_TEXT, HTTP_QUERY_RAW_HEADERS_CRLF (the status line
// and header lines, CR LF each, and the closing empty line) and HTTP_QUERY_RAW_HEADERS (the same
// lines, each ending in a zero byte, then one more). Text: *lpdwBufferLength receives the length
// without the zero byte; a buffer too small gives ERROR_INSUFFICIENT_BUFFER and the size needed,
// zero byte included. Numbers need 4 bytes. ERROR_HTTP_HEADER_NOT_FOUND for an absent header,
// ERROR_INTERNET_INCORRECT_HANDLE_STATE before a successful send, ERROR_HTTP_INVALID_QUERY_REQUEST
// for other queries. lpdwIndex must be null or point to 0.
QEM_PLATFORM_API BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer,
                                     LPDWORD lpdwBufferLength, LPDWORD lpdwIndex) noexcept;

// Up to dwNumberOfBytesToRead bytes of the body; TRUE with 0 bytes at its end. FALSE with
// ERROR_INTERNET_TIMEOUT, ERROR_INTERNET_CONNECTION_ABORTED (the body ended early),
// ERROR_INTERNET_OPERATION_CANCELLED; ERROR_INTERNET_INCORRECT_HANDLE_STATE before a send.
QEM_PLATFORM_API BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer,
                                       DWORD dwNumberOfBytesToRead,
                                       LPDWORD lpdwNumberOfBytesRead) noexcept;

// A GET of an http or https URL in one call: a request handle (its connection lives inside it),
// or null with the errors of HttpSendRequestA, ERROR_INTERNET_UNRECOGNIZED_SCHEME or
// ERROR_INTERNET_INVALID_URL (also for user information in the URL).
QEM_PLATFORM_API HINTERNET InternetOpenUrlA(HINTERNET hInternet, LPCSTR lpszUrl, LPCSTR lpszHeaders,
                                            DWORD dwHeadersLength, DWORD dwFlags,
                                            DWORD_PTR dwContext) noexcept;

// Options. On any handle: the three time-outs (DWORD, milliseconds), INTERNET_OPTION_USERNAME /
// _PASSWORD (server credentials of a connection) and INTERNET_OPTION_PROXY_USERNAME / _PASSWORD
// (texts; the buffer length counts characters, a zero byte ends the text early). On a session:
// INTERNET_OPTION_PROXY. With a null handle, queries only: the time-out defaults, the registry's
// INTERNET_OPTION_PROXY (its PRECONFIG access resolved to PROXY or DIRECT) and
// INTERNET_OPTION_PER_CONNECTION_OPTION. Texts of a per-connection query come from malloc and
// are freed with std::free (GlobalFree on Windows). Query sizes follow HttpQueryInfoA's rules.
// ERROR_INTERNET_INVALID_OPTION for another option, ERROR_INTERNET_BAD_OPTION_LENGTH for a
// DWORD option of another length, ERROR_INTERNET_INCORRECT_HANDLE_TYPE for an option that the
// handle does not carry.
QEM_PLATFORM_API BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                                         DWORD dwBufferLength) noexcept;
QEM_PLATFORM_API BOOL InternetQueryOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                                           LPDWORD lpdwBufferLength) noexcept;

// Retires the handle (see Closing). ERROR_INVALID_HANDLE for an unknown one.
QEM_PLATFORM_API BOOL InternetCloseHandle(HINTERNET hInternet) noexcept;

// The system's dialog for an Internet error. This platform has none: the answer is always
// ERROR_CANCELLED, so a caller that would repeat after the user's retry gives up instead.
// Credentials come from the caller's own callbacks.
QEM_PLATFORM_API DWORD InternetErrorDlg(HWND hWnd, HINTERNET hRequest, DWORD dwError, DWORD dwFlags,
                                        LPVOID* lppvData) noexcept;

namespace platform {

// The installation's TLS trust anchors: RootDir() + "tls-anchors/" (with the trailing '/').
// Every *.pem, *.crt and *.cer file there (PEM, any number of certificates; or one DER
// certificate) is trusted beside the system trust store. Read anew for every connection.
QEM_PLATFORM_API std::string TrustAnchorDir();

}  // namespace platform
