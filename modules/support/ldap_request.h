// CqemLdapRequest: one revocation list read from the base entry of an LDAP directory.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemFile;

class CqemLdapRequest final {
 public:
  // Port 0 means 389, or 636 with TLS.
  int m_nPort = 0;
  CqemString m_host;
  // DN of the entry; may be empty.
  CqemString m_baseName;
  // Seconds; 0 gets kDefaultSearchTimeout, so a directory that never answers cannot hold a
  // download for good.
  DWORD m_dwSearchTimeout = 0;
  BYTE m_bTls = 0;
  // PEM trust anchors for the server certificate with TLS; empty: libldap's configured ones.
  CqemString m_caFile;

  static constexpr DWORD kDefaultSearchTimeout = 60;

  // Anonymous base-entry search; the first value of the first revocation-list attribute found
  // goes to target. 0x21000001 written; 0 no entry, attribute or object; 0xE100FFFC library
  // missing; 0xC0000009 no session; 0xC0000009 | LDAP code when connect, bind or search fail;
  // the last-error status when writing fails.
  DWORD Search(const char* filter, CqemFile& target) const noexcept;
};

// The filter sent for filter: T.61 forms of the German letters and decoded escapes OR-ed in
// (see ldap_request.cpp). Exposed for tests.
CqemString CqemLdapSearchFilter(const char* filter);
// The base name with the escaped UTF-8 forms of the German letters decoded.
CqemString CqemLdapAlternativeBase(const char* baseName);
