// The installation's TLS trust anchors, added to a connection's OpenSSL trust store.
#pragma once

namespace platform::net {

// Adds every certificate of TrustAnchorDir() to the store of the SSL_CTX (passed as void* so
// that this header needs no OpenSSL). Unreadable files are skipped; duplicates are harmless.
void AddTrustAnchors(void* sslContext) noexcept;

}  // namespace platform::net
