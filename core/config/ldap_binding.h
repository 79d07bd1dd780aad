// CqemLdapLibrary: OpenLDAP's libldap-2.5.so.0 loaded by name, each function looked up per call.
#pragma once

#include <memory>

#include "platform/os/types.h"

// Opaque libldap objects; their layout never crosses this binding.
struct QemLdap;         // LDAP
struct QemLdapMessage;  // LDAPMessage

// struct berval and struct timeval as libldap passes them on LP64 Linux.
struct QemLdapBerval {
  unsigned long bv_len;
  char* bv_val;
};
struct QemLdapTimeval {
  long tv_sec;
  long tv_usec;
};

// What a wrapper answers when the library or its function is missing (WLDAP32's value).
inline constexpr int QEM_LDAP_UNAVAILABLE = 92;
inline constexpr int QEM_LDAP_SUCCESS = 0;
inline constexpr int QEM_LDAP_NO_SUCH_OBJECT = 0x20;
inline constexpr int QEM_LDAP_SERVER_DOWN = 0x51;    // WLDAP32 numbers, as CqemLdapWinCode answers
inline constexpr int QEM_LDAP_CONNECT_ERROR = 0x5B;
inline constexpr int QEM_LDAP_SCOPE_BASE = 0;
inline constexpr int QEM_LDAP_SCOPE_SUBTREE = 2;
// A directory request's answer without a session; OR the WLDAP32 number when connect, bind or
// search fail.
inline constexpr DWORD kQemLdapNoConnection = 0xC0000009u;

// The WLDAP32 number of a libldap status: libldap reports its client-side failures as negative
// codes (-1 server down to -17 referral limit), which WLDAP32 numbers from 0x51 to 0x61; other
// negative codes become 0x52 (local error); server codes stay.
int CqemLdapWinCode(int status) noexcept;

// libldap option numbers and values used here.
inline constexpr int QEM_LDAP_OPT_SIZELIMIT = 0x0003;
inline constexpr int QEM_LDAP_OPT_TIMELIMIT = 0x0004;
inline constexpr int QEM_LDAP_OPT_REFERRALS = 0x0008;
inline constexpr int QEM_LDAP_OPT_PROTOCOL_VERSION = 0x0011;
inline constexpr int QEM_LDAP_OPT_TIMEOUT = 0x5002;
inline constexpr int QEM_LDAP_OPT_NETWORK_TIMEOUT = 0x5005;
inline constexpr int QEM_LDAP_OPT_X_TLS_CACERTFILE = 0x6002;
inline constexpr int QEM_LDAP_OPT_X_TLS_REQUIRE_CERT = 0x6006;
inline constexpr int QEM_LDAP_OPT_X_TLS_NEWCTX = 0x600f;
inline constexpr int QEM_LDAP_OPT_X_TLS_DEMAND = 2;

// One object per search: the constructor loads the library, the destructor frees it. Every
// wrapper looks its function up again, so a missing library or function only makes that call
// answer its "unavailable" value (null or QEM_LDAP_UNAVAILABLE).
class CqemLdapLibrary final {
 public:
  CqemLdapLibrary() noexcept;
  ~CqemLdapLibrary();
  CqemLdapLibrary(const CqemLdapLibrary&) = delete;
  CqemLdapLibrary& operator=(const CqemLdapLibrary&) = delete;

  // Loads the library when no handle is held; IsLoaded afterwards.
  int Load() noexcept;
  int IsLoaded() const noexcept { return m_hModule ? 1 : 0; }
  void Free() noexcept;

  // ldap_initialize with "ldap://host:port" (null on failure or for a host that is no plain
  // name or address).
  QemLdap* LdapInit(const char* host, int port) const noexcept;
  // The same with "ldaps://host:port" when secure is not 0 (libldap has no ldap_sslinit).
  QemLdap* LdapSslInit(const char* host, int port, int secure) const noexcept;
  int LdapSetOption(QemLdap* session, int option, const void* value) const noexcept;
  // libldap's ldap_connect has no time-out argument: the time-out becomes the session's
  // network time-out first.
  int LdapConnect(QemLdap* session, const QemLdapTimeval* timeout) const noexcept;
  int LdapSimpleBindS(QemLdap* session, const char* dn, const char* password) const noexcept;
  // ldap_search_ext_s without controls; sizeLimit 0 means the server's limit.
  int LdapSearchSt(QemLdap* session, const char* base, int scope, const char* filter,
                   char** attributes, int attributesOnly, const QemLdapTimeval* timeout,
                   int sizeLimit, QemLdapMessage** result) const noexcept;
  QemLdapMessage* LdapFirstEntry(QemLdap* session, QemLdapMessage* result) const noexcept;
  QemLdapMessage* LdapNextEntry(QemLdap* session, QemLdapMessage* entry) const noexcept;
  char** LdapGetValues(QemLdap* session, QemLdapMessage* entry,
                       const char* attribute) const noexcept;
  int LdapValueFree(char** values) const noexcept;
  QemLdapBerval** LdapGetValuesLen(QemLdap* session, QemLdapMessage* entry,
                                   const char* attribute) const noexcept;
  int LdapValueFreeLen(QemLdapBerval** values) const noexcept;
  const char* LdapErr2String(int status) const noexcept;
  int LdapMsgFree(QemLdapMessage* message) const noexcept;
  int LdapUnbindS(QemLdap* session) const noexcept;

 private:
  template <typename Function>
  Function Find(const char* name) const noexcept;
  QemLdap* Initialize(const char* scheme, const char* host, int port) const noexcept;

  HMODULE m_hModule = nullptr;
};

// A session and a message freed through the library that made them (which must outlive them).
struct CqemLdapSessionCloser {
  const CqemLdapLibrary* library;
  void operator()(QemLdap* session) const noexcept { library->LdapUnbindS(session); }
};
struct CqemLdapMessageFreer {
  const CqemLdapLibrary* library;
  void operator()(QemLdapMessage* message) const noexcept { library->LdapMsgFree(message); }
};
using CqemLdapSession = std::unique_ptr<QemLdap, CqemLdapSessionCloser>;
using CqemLdapMessage = std::unique_ptr<QemLdapMessage, CqemLdapMessageFreer>;
