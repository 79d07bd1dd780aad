// CqemLdapDirectory and CqemLdapDirectoryList: the LDAP directories the address book offers (the
// mail programs' accounts in the registry and qemLDAP.ini), and one certificate search in one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemCertList;

class CqemLdapDirectory final {
 public:
  CqemString m_strName;  // account or section name; unique within one list
  CqemString m_strServer;
  DWORD m_dwAuthentication = 0;  // read and kept
  DWORD m_dwTimeout = 10;        // seconds for the search
  DWORD m_dwSearchReturn = 0;    // read and kept
  DWORD m_bSecure = 0;           // LDAP over TLS
  DWORD m_dwPort = 0;            // 0: 636 when secure, else 389
  DWORD m_dwSimpleSearch = 0;    // read and kept
  CqemString m_strUrl;
  CqemString m_strLogo;
  CqemString m_strSearchBase;

  // The port the search connects to.
  int Port() const noexcept;

  // Binds anonymously and searches the subtree below the search base for filter (with its T.61
  // copy OR-ed in, CqemLdapT61Filter); entries with "revokeTimestamp" values are skipped, the
  // first "userCertificate;binary" of the others is appended when it parses and its key usage
  // holds any bit of keyUsage. Results: 0x21000001 when one was appended; 0 when none was (after
  // text 5069); 0xC0000009 | code after a failed connect or bind (text 5070 for server down and
  // connect errors, else the library's error text) or search (32, no such object: text 5069
  // and 0); 0xC0000009 without a session; 0xE100FFFC when the directory library is missing.
  DWORD SearchCertificates(const char* filter, WORD keyUsage, CqemCertList& list) const noexcept;
};

class CqemLdapDirectoryList final {
 public:
  CqemLdapDirectoryList() = default;
  CqemLdapDirectoryList(const CqemLdapDirectoryList&) = delete;
  CqemLdapDirectoryList& operator=(const CqemLdapDirectoryList&) = delete;

  // false, and the entry freed, when the list holds one of that name (byte for byte).
  bool Append(std::unique_ptr<CqemLdapDirectory> directory);
  // Fills the list: the accounts of Outlook's and of the Internet Account Manager's keys under
  // HKEY_CURRENT_USER (name and server required, neither "NULL"), then the sections of
  // qemLDAP.ini in iniFolder (with its separator; empty: the kernel library's folder), each
  // with a non-empty "Server". Its "#Ignore#" sections remove registry entries: all with
  // "IgnoreAll", else those named by "Ignore1", "Ignore2", ... up to the first missing one.
  // The file's entries follow without a name check against the registry's.
  void Build(const CqemString& iniFolder = CqemString());
  // The file Build reads the directories from: qemLDAP.ini in iniFolder, else in the kernel's
  // folder.
  static std::string IniFile(const CqemString& iniFolder = CqemString());

  std::size_t GetCount() const noexcept { return m_directories.size(); }
  CqemLdapDirectory* GetAt(std::size_t index) const noexcept {
    return index < m_directories.size() ? m_directories[index].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<CqemLdapDirectory>> m_directories;
};

// The address book's filter: "(cn=name)", "(mail=address)", or "(&(cn=name)(mail=address))"
// when both are given; empty when neither is. RFC 4515 escapes ('*', '(', ')', '\\' and NUL as
// \2a \28 \29 \5c \00) keep the input a value.
std::string CqemLdapCertificateFilter(const std::string& commonName, const std::string& mail);
// The filter, or "(|" + filter + its T.61 copy + ")" when the copy differs (CqemLdapToT61).
std::string CqemLdapT61Filter(const std::string& filter);
