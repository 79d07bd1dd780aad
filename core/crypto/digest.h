// CqemDigest: the digest of a string by suite algorithm id, optionally behind its DigestInfo header.
#pragma once

#include "platform/os/types.h"

class CqemString;

// Digests all of input into out (RIPEMD-160/-128/-256/-320, SHA-1, SHA-256, SHA-384, SHA-512,
// MD2, MD4, MD5, CRC32, Adler-32, Tiger by ids 1211-1221, 1226-1228). With withDigestInfo the
// DigestInfo header goes in front; ids without one fail then and out keeps the bare digest.
// 1 on success, 0 for an unknown id or any failure. Never throws.
DWORD CqemDigest(DWORD algorithmId, const CqemString& input, CqemString& out,
                 bool withDigestInfo) noexcept;
