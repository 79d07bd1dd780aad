// Statuses of the socket HTTP client and the TLS binding: 0 for success, else 0x10xx0000.
#pragma once

#include "platform/os/types.h"

inline constexpr DWORD QEM_SOCK_OK = 0;
inline constexpr DWORD QEM_SOCK_E_STARTUP = 0x10000000u;  // socket start-up (version 2.0) failed
inline constexpr DWORD QEM_SOCK_E_TLS_UNAVAILABLE =
    0x10020000u;  // OpenSSL not bound, or a library missing
inline constexpr DWORD QEM_SOCK_E_TLS_FUNCTION = 0x10030000u;  // a function missing from a library
inline constexpr DWORD QEM_SOCK_E_SSL_FUNCTION = 0x10031000u;  // ... from libssl
inline constexpr DWORD QEM_SOCK_E_CRYPTO_FUNCTION = 0x10032000u;  // ... from libcrypto
inline constexpr DWORD QEM_SOCK_E_RESOLVE = 0x10041000u;  // the host name cannot be resolved
inline constexpr DWORD QEM_SOCK_E_CLOSED = 0x10070000u;   // the peer closed the connection
// Socket, TLS or wait failure: time-out, connect, send, receive, close; TLS objects cannot be
// made or the handshake failed; no credential function for a 401 or a 407.
inline constexpr DWORD QEM_SOCK_E_FAILURE = 0x10090000u;
inline constexpr DWORD QEM_SOCK_E_SETTINGS =
    0x10091000u;  // the Internet settings key cannot be read
// The server's certificate does not verify: chain to no trusted anchor, expired, wrong host name.
inline constexpr DWORD QEM_SOCK_E_CERTIFICATE = 0x10092000u;
inline constexpr DWORD QEM_SOCK_E_NOT_CONNECTED = 0x10100000u;
inline constexpr DWORD QEM_SOCK_E_PROXY_SCHEME =
    0x10110000u;  // not Basic, or the answer is unreadable
inline constexpr DWORD QEM_SOCK_E_PROXY_STATUS = 0x10150000u;  // tunnel answer neither 200 nor 407
inline constexpr DWORD QEM_SOCK_E_BUSY = 0x10160000u;          // the credential function is running
// The proxy refused every credential the function gave, up to the bound on requests.
inline constexpr DWORD QEM_SOCK_E_PROXY_REFUSED = 0x10170000u;
inline constexpr DWORD QEM_SOCK_E_PROXY_AUTH_IO =
    0x10171000u;  // authenticated tunnel request failed
inline constexpr DWORD QEM_SOCK_E_SERVER_SCHEME =
    0x10180000u;  // not Basic, or the answer is unreadable
