// The libldap functions, looked up by name at each call.
#include "core/config/ldap_binding.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/os/library.h"

namespace {

constexpr const char* kLibraryName = "libldap-2.5.so.0";

// A host may only be a name or an IPv4 address: anything else could change the URL.
bool IsPlainHost(const char* host) noexcept {
  if (!host || !*host) return false;
  for (const char* p = host; *p; ++p) {
    const char ch = *p;
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

CqemLdapLibrary::CqemLdapLibrary() noexcept { Load(); }

CqemLdapLibrary::~CqemLdapLibrary() { Free(); }

int CqemLdapLibrary::Load() noexcept {
  if (!m_hModule) {
    m_hModule = LoadLibraryA(kLibraryName);
    // libldap and its TLS library keep process-wide state that does not survive an unload:
    // one extra reference, taken once, keeps them mapped for the life of the process.
    static std::atomic<bool> pinned{false};
    if (m_hModule && !pinned.exchange(true)) (void)LoadLibraryA(kLibraryName);
  }
  return IsLoaded();
}

void CqemLdapLibrary::Free() noexcept {
  if (m_hModule) FreeLibrary(m_hModule);
  m_hModule = nullptr;
}

template <typename Function>
Function CqemLdapLibrary::Find(const char* name) const noexcept {
  if (!m_hModule) return nullptr;
  return reinterpret_cast<Function>(GetProcAddress(m_hModule, name));
}

QemLdap* CqemLdapLibrary::Initialize(const char* scheme, const char* host,
                                     int port) const noexcept {
  using InitializeFn = int (*)(QemLdap**, const char*);
  const auto initialize = Find<InitializeFn>("ldap_initialize");
  if (!initialize || !IsPlainHost(host) || port <= 0 || port > 65535) return nullptr;
  char url[320];
  const int n = std::snprintf(url, sizeof url, "%s://%s:%d", scheme, host, port);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof url) return nullptr;
  QemLdap* session = nullptr;
  if (initialize(&session, url) != QEM_LDAP_SUCCESS) return nullptr;
  return session;
}

QemLdap* CqemLdapLibrary::LdapInit(const char* host, int port) const noexcept {
  return Initialize("ldap", host, port);
}

QemLdap* CqemLdapLibrary::LdapSslInit(const char* host, int port, int secure) const noexcept {
  return Initialize(secure ? "ldaps" : "ldap", host, port);
}

int CqemLdapLibrary::LdapSetOption(QemLdap* session, int option, const void* value) const noexcept {
  using Fn = int (*)(QemLdap*, int, const void*);
  const auto fn = Find<Fn>("ldap_set_option");
  return fn ? fn(session, option, value) : QEM_LDAP_UNAVAILABLE;
}

int CqemLdapLibrary::LdapConnect(QemLdap* session, const QemLdapTimeval* timeout) const noexcept {
  using Fn = int (*)(QemLdap*);
  const auto fn = Find<Fn>("ldap_connect");
  if (!fn) return QEM_LDAP_UNAVAILABLE;
  if (timeout) {
    const int status = LdapSetOption(session, QEM_LDAP_OPT_NETWORK_TIMEOUT, timeout);
    if (status != QEM_LDAP_SUCCESS) return status;
  }
  return fn(session);
}

int CqemLdapLibrary::LdapSimpleBindS(QemLdap* session, const char* dn,
                                     const char* password) const noexcept {
  using Fn = int (*)(QemLdap*, const char*, const char*);
  const auto fn = Find<Fn>("ldap_simple_bind_s");
  return fn ? fn(session, dn, password) : QEM_LDAP_UNAVAILABLE;
}

int CqemLdapLibrary::LdapSearchSt(QemLdap* session, const char* base, int scope, const char* filter,
                                  char** attributes, int attributesOnly,
                                  const QemLdapTimeval* timeout, int sizeLimit,
                                  QemLdapMessage** result) const noexcept {
  using Fn = int (*)(QemLdap*, const char*, int, const char*, char**, int, void**, void**,
                     const QemLdapTimeval*, int, QemLdapMessage**);
  const auto fn = Find<Fn>("ldap_search_ext_s");
  if (result) *result = nullptr;
  if (!fn) return QEM_LDAP_UNAVAILABLE;
  // libldap rejects a zero time-out; no bound is the null pointer.
  const QemLdapTimeval* bound =
      (timeout && (timeout->tv_sec || timeout->tv_usec)) ? timeout : nullptr;
  return fn(session, base, scope, filter, attributes, attributesOnly, nullptr, nullptr, bound,
            sizeLimit, result);
}

QemLdapMessage* CqemLdapLibrary::LdapFirstEntry(QemLdap* session,
                                                QemLdapMessage* result) const noexcept {
  using Fn = QemLdapMessage* (*)(QemLdap*, QemLdapMessage*);
  const auto fn = Find<Fn>("ldap_first_entry");
  return fn ? fn(session, result) : nullptr;
}

QemLdapMessage* CqemLdapLibrary::LdapNextEntry(QemLdap* session,
                                               QemLdapMessage* entry) const noexcept {
  using Fn = QemLdapMessage* (*)(QemLdap*, QemLdapMessage*);
  const auto fn = Find<Fn>("ldap_next_entry");
  return fn ? fn(session, entry) : nullptr;
}

char** CqemLdapLibrary::LdapGetValues(QemLdap* session, QemLdapMessage* entry,
                                      const char* attribute) const noexcept {
  using Fn = char** (*)(QemLdap*, QemLdapMessage*, const char*);
  const auto fn = Find<Fn>("ldap_get_values");
  return fn ? fn(session, entry, attribute) : nullptr;
}

int CqemLdapLibrary::LdapValueFree(char** values) const noexcept {
  using Fn = void (*)(char**);
  const auto fn = Find<Fn>("ldap_value_free");
  if (!fn) return QEM_LDAP_UNAVAILABLE;
  fn(values);
  return QEM_LDAP_SUCCESS;
}

QemLdapBerval** CqemLdapLibrary::LdapGetValuesLen(QemLdap* session, QemLdapMessage* entry,
                                                  const char* attribute) const noexcept {
  using Fn = QemLdapBerval** (*)(QemLdap*, QemLdapMessage*, const char*);
  const auto fn = Find<Fn>("ldap_get_values_len");
  return fn ? fn(session, entry, attribute) : nullptr;
}

int CqemLdapLibrary::LdapValueFreeLen(QemLdapBerval** values) const noexcept {
  using Fn = void (*)(QemLdapBerval**);
  const auto fn = Find<Fn>("ldap_value_free_len");
  if (!fn) return QEM_LDAP_UNAVAILABLE;
  fn(values);
  return QEM_LDAP_SUCCESS;
}

const char* CqemLdapLibrary::LdapErr2String(int status) const noexcept {
  using Fn = const char* (*)(int);
  const auto fn = Find<Fn>("ldap_err2string");
  return fn ? fn(status) : nullptr;
}

int CqemLdapLibrary::LdapMsgFree(QemLdapMessage* message) const noexcept {
  using Fn = int (*)(QemLdapMessage*);
  const auto fn = Find<Fn>("ldap_msgfree");
  return fn ? fn(message) : QEM_LDAP_UNAVAILABLE;
}

int CqemLdapLibrary::LdapUnbindS(QemLdap* session) const noexcept {
  using Fn = int (*)(QemLdap*, void**, void**);
  const auto fn = Find<Fn>("ldap_unbind_ext_s");
  return fn ? fn(session, nullptr, nullptr) : QEM_LDAP_UNAVAILABLE;
}

int CqemLdapWinCode(int status) noexcept {
  if (status >= -17 && status <= -1) return 0x50 - status;
  if (status < 0) return 0x52;
  return status;
}
