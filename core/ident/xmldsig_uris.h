// The XML-Signature algorithm URIs (RFC 3275, RFC 4051, XML Encryption) of the digests and signatures.
#pragma once

#include "platform/os/types.h"

class CqemString;

// Every lookup compares the whole text exactly (case-sensitive): "http://www.w3.org/2001/04/
// xmlenc#sha256" and its OID 2.16.840.1.101.3.4.2.1 are one row; "...#SHA256" is no row.

// The URI of an OID text into out. 0x21000001, or 0 with out untouched.
[[nodiscard]] DWORD CqemOidToXmlDsigUri(const CqemString& oidText, CqemString& out) noexcept;

// The OID text of a URI into out. 0x21000001, or 0 with out untouched.
[[nodiscard]] DWORD CqemXmlDsigUriToOid(const CqemString& uri, CqemString& out) noexcept;

// The suite id of a URI, 0 for any other text.
[[nodiscard]] LONG CqemXmlDsigUriToAlgId(const CqemString& uri) noexcept;
