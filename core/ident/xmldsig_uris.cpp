// The XML-Signature algorithm URI table and its three lookups.
#include "core/ident/xmldsig_uris.h"

#include "core/base/byte_string.h"
#include "core/ident/suite_ids.h"

#include <string_view>

namespace {

// The views point at string literals, which live as long as the program, so a row owns nothing and
// pointers to it stay valid.
struct UriRow {
  std::string_view uri;
  std::string_view oid;
  LONG id;
};

// The W3C's identifiers: digests of RFC 3275 and XML Encryption, the rest from RFC 4051.
constexpr UriRow kUris[] = {
    {"http://www.w3.org/2001/04/xmldsig-more#md5", "1.2.840.113549.2.5", kQemIdMd5},
    {"http://www.w3.org/2000/09/xmldsig#sha1", "1.3.14.3.2.26", kQemIdSha1},
    {"http://www.w3.org/2001/04/xmldsig-more#sha224", "2.16.840.1.101.3.4.2.4", kQemIdSha224},
    {"http://www.w3.org/2001/04/xmlenc#sha256", "2.16.840.1.101.3.4.2.1", kQemIdSha256},
    {"http://www.w3.org/2001/04/xmldsig-more#sha384", "2.16.840.1.101.3.4.2.2", kQemIdSha384},
    {"http://www.w3.org/2001/04/xmlenc#sha512", "2.16.840.1.101.3.4.2.3", kQemIdSha512},
    {"http://www.w3.org/2001/04/xmlenc#ripemd160", "1.3.36.3.2.1", kQemIdRipemd160},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-md5", "1.2.840.113549.1.1.4", kQemIdMd5WithRsa},
    {"http://www.w3.org/2000/09/xmldsig#rsa-sha1", "1.2.840.113549.1.1.5", kQemIdSha1WithRsa},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha224", "1.2.840.113549.1.1.14",
     kQemIdSha224WithRsa},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "1.2.840.113549.1.1.11",
     kQemIdSha256WithRsa},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha384", "1.2.840.113549.1.1.12",
     kQemIdSha384WithRsa},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512", "1.2.840.113549.1.1.13",
     kQemIdSha512WithRsa},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-ripemd160", "1.3.36.3.3.1.2", kQemIdRsaRipemd160},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha1", "1.2.840.10045.4.1", kQemIdEcdsaSha1},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha224", "1.2.840.10045.4.3.1",
     kQemIdEcdsaSha224},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256", "1.2.840.10045.4.3.2",
     kQemIdEcdsaSha256},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384", "1.2.840.10045.4.3.3",
     kQemIdEcdsaSha384},
    {"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512", "1.2.840.10045.4.3.4",
     kQemIdEcdsaSha512},
};

// Uses the stored length, not a terminator, so an extra byte at the end prevents a match. The view
// copies nothing and must not outlive a change of s.
std::string_view View(const CqemString& s) {
  return {reinterpret_cast<const char*>(s.GetData()), s.GetLength()};
}

// A linear search over the few rows; no URI occurs twice, so the first match is the only one.
// Empty input matches nothing, as no row has an empty text.
const UriRow* FindUri(const CqemString& uri) {
  for (const auto& row : kUris)
    if (row.uri == View(uri)) return &row;
  return nullptr;
}

// SetBytes reports success with 1, which becomes QEM_S_OK here. A failed store gives 0, the same
// result as an unknown text, so callers cannot tell the two apart.
DWORD Put(std::string_view text, CqemString& out) {
  return out.SetBytes(text.data(), static_cast<DWORD>(text.size())) == 1 ? QEM_S_OK : 0;
}

}  // namespace

// Expects the dotted text, not DER: 1.2.840.113549.1.1.5 gives the URI ending in #rsa-sha1. The
// result comes from the table, so out may be the same object as oidText.
DWORD CqemOidToXmlDsigUri(const CqemString& oidText, CqemString& out) noexcept {
  for (const auto& row : kUris)
    if (row.oid == View(oidText)) return Put(row.uri, out);
  return 0;
}

// The row is found before out is written, so here too one string can serve as input and output.
DWORD CqemXmlDsigUriToOid(const CqemString& uri, CqemString& out) noexcept {
  const UriRow* row = FindUri(uri);
  return row ? Put(row->oid, out) : 0;
}

// Takes the id from the same row that supplies the OID text, so both lookups agree for a URI.
LONG CqemXmlDsigUriToAlgId(const CqemString& uri) noexcept {
  const UriRow* row = FindUri(uri);
  return row ? row->id : 0;
}
