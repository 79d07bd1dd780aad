// The address book's directories and its certificate search, through the core's libldap binding.
#include "kernel/jobs/ldap_directory.h"

#include <cstring>
#include <string_view>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/ldap_binding.h"
#include "core/config/ldap_t61.h"
#include "kernel/base/kernel_message_box.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"

namespace {

// Collects LDAP directories from the user's registry accounts and from an ini file, and searches
// one of them for certificates. Build reads the registry first, lets the ini file's ignore section
// strike out registry entries, and adds the ini file's own directories last. The filter functions
// turn a name and a mail address into an escaped search filter, which SearchCertificates widens by
// a T.61 form before it connects, binds anonymously and searches. Entries that carry a revocation
// time, cannot be decoded or lack the wanted key usage are left out. Failures and empty results
// are shown to the user where they occur, so a caller need only look at the code.
constexpr UINT kNothingFoundText = 5069;
constexpr UINT kServerDownText = 5070;
constexpr const char* kIniName = "qemLDAP.ini";
constexpr const char* kIgnoreSection = "#Ignore#";
constexpr const char* kAccountKeys[] = {
    "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts",
    "Software\\Microsoft\\Internet Account Manager\\Accounts"};
constexpr DWORD kValueBuffer = 260;

std::string_view View(const CqemString& text) { return {text.GetText(), text.GetLength()}; }

// A REG_SZ value read into 260 bytes; empty when missing, of another type or too long.
std::string ReadText(HKEY key, const char* name) {
  // A value that does not fit makes the query fail, so it reads as empty and never as a cut-off
  // text. The strnlen below is needed because the registry does not guarantee a terminating zero
  // in a REG_SZ value.
  char buffer[kValueBuffer] = {};
  DWORD type = 0, size = sizeof buffer;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// Leaves the field as it was when the value is missing, of another type or not four bytes long, so
// the default of a new CqemLdapDirectory stands.
void ReadDword(HKEY key, const char* name, DWORD& field) {
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value)
    field = value;
}

std::unique_ptr<CqemLdapDirectory> ReadAccount(HKEY key) {
  const std::string name = ReadText(key, "Account Name");
  const std::string server = ReadText(key, "LDAP Server");
  // The literal text NULL counts as missing. A directory needs both a name, by which the list
  // tells entries apart, and a server; the other values may be empty.
  if (name.empty() || name == "NULL" || server.empty() || server == "NULL") return nullptr;
  auto directory = std::make_unique<CqemLdapDirectory>();
  directory->m_strName.SetText(name.c_str());
  directory->m_strServer.SetText(server.c_str());
  directory->m_strUrl.SetText(ReadText(key, "LDAP URL").c_str());
  directory->m_strLogo.SetText(ReadText(key, "LDAP Logo").c_str());
  directory->m_strSearchBase.SetText(ReadText(key, "LDAP Search Base").c_str());
  ReadDword(key, "LDAP Secure Connection", directory->m_bSecure);
  ReadDword(key, "LDAP Port", directory->m_dwPort);
  ReadDword(key, "LDAP Timeout", directory->m_dwTimeout);
  ReadDword(key, "LDAP Search Return", directory->m_dwSearchReturn);
  ReadDword(key, "LDAP Authentication", directory->m_dwAuthentication);
  ReadDword(key, "LDAP Simple Search", directory->m_dwSimpleSearch);
  return directory;
}

void ReadAccounts(const char* path, CqemLdapDirectoryList& list) {
  HKEY accounts = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &accounts) != ERROR_SUCCESS) return;
  // The names are gathered before any account is opened, so the enumeration is finished by the
  // time the subkeys are read.
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[kValueBuffer];
    DWORD length = sizeof name;
    const LONG status =
        RegEnumKeyExA(accounts, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_SUCCESS) names.emplace_back(name, length);
  }
  for (const std::string& name : names) {
    HKEY account = nullptr;
    if (RegOpenKeyExA(accounts, name.c_str(), 0, KEY_READ, &account) != ERROR_SUCCESS) continue;
    // Append refuses a name already held, so of two accounts with the same name the first one read
    // wins. As kAccountKeys is read in order, Outlook's accounts go before those of the Internet
    // Account Manager.
    if (auto directory = ReadAccount(account)) static_cast<void>(list.Append(std::move(directory)));
    RegCloseKey(account);
  }
  RegCloseKey(accounts);
}

std::string Profile(const char* section, const char* key, const std::string& file) {
  char buffer[kValueBuffer] = {};
  // The returned length leaves out the terminating zero; a longer value is cut to 259 characters.
  // A missing key and an empty value look alike to the callers.
  const DWORD length =
      GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, file.c_str());
  return std::string(buffer, length);
}

std::unique_ptr<CqemLdapDirectory> ReadSection(const char* section, const std::string& file) {
  const std::string server = Profile(section, "Server", file);
  // Sections without a Server entry are passed over, so the ini file may hold sections that
  // describe no directory.
  if (server.empty()) return nullptr;
  auto directory = std::make_unique<CqemLdapDirectory>();
  directory->m_strName.SetText(section);
  directory->m_strServer.SetText(server.c_str());
  directory->m_strUrl.SetText(Profile(section, "URL", file).c_str());
  directory->m_strLogo.SetText(Profile(section, "Logo", file).c_str());
  directory->m_strSearchBase.SetText(Profile(section, "SearchBase", file).c_str());
  // The mere presence of a value switches this on: Secure=1 and Secure=0 both give 1, and only a
  // missing or empty entry gives 0.
  directory->m_bSecure = Profile(section, "Secure", file).empty() ? 0 : 1;
  const char* name = file.c_str();
  // Port 0 means that none was configured; Port() then picks one by the Secure setting. The
  // time-out falls back to 10 seconds.
  directory->m_dwPort = GetPrivateProfileIntA(section, "Port", 0, name);
  directory->m_dwTimeout = GetPrivateProfileIntA(section, "Timeout", 10, name);
  directory->m_dwSearchReturn = GetPrivateProfileIntA(section, "SearchReturn", 0, name);
  directory->m_dwAuthentication = GetPrivateProfileIntA(section, "Authentication", 0, name);
  directory->m_dwSimpleSearch = GetPrivateProfileIntA(section, "SimpleSearch", 0, name);
  return directory;
}

void ShowText(UINT number) { CqemKernelMessageBox(number, CqemString(), 0); }

// A failed connect or bind: its message, and the code for the caller.
DWORD ConnectFailure(const CqemLdapLibrary& library, int status) {
  const int code = CqemLdapWinCode(status);
  // Both codes mean that the server could not be reached and share one text of the kernel's own;
  // other failures show libldap's wording.
  if (code == QEM_LDAP_SERVER_DOWN || code == QEM_LDAP_CONNECT_ERROR)
    ShowText(kServerDownText);
  else
    static_cast<void>(CqemKernelMessageBox(library.LdapErr2String(status), 0, nullptr));
  // The Windows-style code is merged into the no-connection code, so the caller can still tell the
  // cause from the result.
  return kQemLdapNoConnection | static_cast<DWORD>(code);
}

// Escapes the characters that have a meaning in a filter as a backslash and two hex digits, as RFC
// 4515 asks: '*' (0x2A) becomes \2a and '(' (0x28) becomes \28. Without this a typed name could
// change the structure of the filter. Bytes from 0x80 upwards pass unchanged.
void AppendEscaped(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : value) {
    if (ch == '*' || ch == '(' || ch == ')' || ch == '\\' || ch == '\0') {
      const auto byte = static_cast<unsigned char>(ch);
      out += '\\';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += ch;
    }
  }
}

}  // namespace

// A configured port wins; otherwise the standard LDAP ports apply, 636 for LDAP over TLS and 389
// for plain LDAP.
int CqemLdapDirectory::Port() const noexcept {
  if (m_dwPort != 0) return static_cast<int>(m_dwPort);
  return m_bSecure ? 636 : 389;
}

// Takes ownership in any case: a directory that is refused, because its name is already held, is
// destroyed on return. Names are compared byte by byte, so a difference in case makes two entries.
bool CqemLdapDirectoryList::Append(std::unique_ptr<CqemLdapDirectory> directory) {
  if (!directory) return false;
  for (const auto& held : m_directories)
    if (View(held->m_strName) == View(directory->m_strName)) return false;
  m_directories.push_back(std::move(directory));
  return true;
}

std::string CqemLdapDirectoryList::IniFile(const CqemString& iniFolder) {
  // The file name is joined on without a separator, so the folder has to end with one.
  return std::string(View(iniFolder.IsEmpty() ? CqemKernelFolder() : iniFolder)) + kIniName;
}

void CqemLdapDirectoryList::Build(const CqemString& iniFolder) {
  // The registry comes first because the ignore section below can strike out only what is already
  // in the list.
  for (const char* path : kAccountKeys) ReadAccounts(path, *this);
  const std::size_t fromRegistry = m_directories.size();

  const std::string file = IniFile(iniFolder);
  char sections[2048] = {};
  const DWORD length =
      GetPrivateProfileStringA(nullptr, nullptr, "", sections, sizeof sections, file.c_str());
  std::size_t registryLeft = fromRegistry;
  // Directories from the file are held apart until the end. The ignore section therefore touches
  // registry entries only, wherever it stands in the file.
  CqemLdapDirectoryList fromFile;
  // The section names lie one after another, each ended by a zero, with an empty name after the
  // last. With "A\0B\0\0" pos goes 0, 2, 4 and stops there.
  for (std::size_t pos = 0; pos < length && sections[pos];) {
    const char* section = sections + pos;
    pos += std::strlen(section) + 1;
    if (std::strcmp(section, kIgnoreSection) != 0) {
      if (auto directory = ReadSection(section, file))
        static_cast<void>(fromFile.Append(std::move(directory)));
      continue;
    }
    auto registryEnd = [&] {
      return m_directories.begin() + static_cast<std::ptrdiff_t>(registryLeft);
    };
    // Any non-empty IgnoreAll value drops all registry entries, and the numbered Ignore entries
    // are then not read.
    if (!Profile(section, "IgnoreAll", file).empty()) {
      m_directories.erase(m_directories.begin(), registryEnd());
      registryLeft = 0;
      continue;
    }
    // Counts Ignore1, Ignore2 and so on up to the first gap: with Ignore1 and Ignore3 only Ignore1
    // takes effect. With accounts A, B, C and Ignore1=B, B is erased and registryLeft goes from 3
    // to 2.
    for (int n = 1;; ++n) {
      const std::string ignored = Profile(section, ("Ignore" + std::to_string(n)).c_str(), file);
      if (ignored.empty()) break;
      for (auto it = m_directories.begin(); it != registryEnd(); ++it) {
        if (View((*it)->m_strName) != ignored) continue;
        // Erasing invalidates the iterator, so the loop must end here. One match is enough, since
        // Append keeps names unique.
        m_directories.erase(it);
        --registryLeft;
        break;
      }
    }
  }
  // Moved over without Append, so a directory from the file stays in the list even when a registry
  // account has the same name.
  for (auto& directory : fromFile.m_directories) m_directories.push_back(std::move(directory));
}

// An empty argument adds no term, and two empty ones give an empty filter. The name A*B with the
// mail address x@y gives (&(cn=A\2aB)(mail=x@y)).
std::string CqemLdapCertificateFilter(const std::string& commonName, const std::string& mail) {
  std::string terms;
  if (!commonName.empty()) {
    terms += "(cn=";
    AppendEscaped(terms, commonName);
    terms += ')';
  }
  if (!mail.empty()) {
    terms += "(mail=";
    AppendEscaped(terms, mail);
    terms += ')';
  }
  // Two terms need the enclosing parentheses of RFC 4515's and-filter: "&(a)(b)" alone is no
  // filter for libldap.
  return !commonName.empty() && !mail.empty() ? "(&" + terms + ")" : terms;
}

std::string CqemLdapT61Filter(const std::string& filter) {
  const std::string copy = CqemLdapToT61(filter);
  // When the T.61 form differs, the whole filter is put twice into an or-filter, so an entry
  // matches in either encoding. Text that stays the same is searched once.
  return copy == filter ? filter : "(|" + filter + copy + ")";
}

DWORD CqemLdapDirectory::SearchCertificates(const char* filter, WORD keyUsage,
                                            CqemCertList& list) const noexcept {
  return qem::Guard("CqemLdapDirectory::SearchCertificates", [&]() -> DWORD {
    // Declared before the session and the answer because both are released through it; destruction
    // in reverse order frees the answer, then the session, then the library.
    CqemLdapLibrary library;
    if (!library.IsLoaded()) return QEM_E_INVALID_PARAMETER;
    const std::string searchFilter = CqemLdapT61Filter(filter ? filter : "");
    const std::string server(View(m_strServer));
    CqemLdapSession session(m_bSecure ? library.LdapSslInit(server.c_str(), Port(), 1)
                                      : library.LdapInit(server.c_str(), Port()),
                            CqemLdapSessionCloser{&library});
    if (!session) {
      const CqemString text = CqemKernelTextOr(
          9702, "Die Verbindung zum Verzeichnisdienst konnte nicht hergestellt werden.");
      static_cast<void>(CqemKernelMessageBox(text.GetText(), 0, nullptr));
      return kQemLdapNoConnection;
    }
    // The options must be set before the connect below, as they decide how the connection is made.
    const int version = 3;
    int status = library.LdapSetOption(session.get(), QEM_LDAP_OPT_PROTOCOL_VERSION, &version);
    // Referrals would lead the anonymous search to hosts nobody configured.
    if (status == QEM_LDAP_SUCCESS)
      status = library.LdapSetOption(session.get(), QEM_LDAP_OPT_REFERRALS, nullptr);
    if (status == QEM_LDAP_SUCCESS && m_bSecure) {
      // The server certificate must verify against the system's anchors.
      const int demand = QEM_LDAP_OPT_X_TLS_DEMAND, client = 0;
      // The demand comes before the new context because libldap applies TLS settings to a context
      // when it is created; the 0 in client asks for a client context.
      status = library.LdapSetOption(session.get(), QEM_LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
      if (status == QEM_LDAP_SUCCESS)
        status = library.LdapSetOption(session.get(), QEM_LDAP_OPT_X_TLS_NEWCTX, &client);
    }
    if (status != QEM_LDAP_SUCCESS) return ConnectFailure(library, status);
    const QemLdapTimeval connectTimeout{10, 0};
    status = library.LdapConnect(session.get(), &connectTimeout);
    // Empty name and password make this an anonymous bind.
    if (status == QEM_LDAP_SUCCESS) status = library.LdapSimpleBindS(session.get(), "", "");
    if (status != QEM_LDAP_SUCCESS) return ConnectFailure(library, status);

    const QemLdapTimeval searchTimeout{static_cast<long>(m_dwTimeout), 0};
    const std::string base(View(m_strSearchBase));
    QemLdapMessage* raw = nullptr;
    // No attribute list asks for all user attributes, among them the certificate read below, and
    // the size limit 0 sets no limit on the client's side.
    status = library.LdapSearchSt(session.get(), base.c_str(), QEM_LDAP_SCOPE_SUBTREE,
                                  searchFilter.c_str(), nullptr, 0, &searchTimeout, 0, &raw);
    // Takes over the result before the status is looked at, since libldap may hand one back with
    // an error too; each return below then frees it.
    CqemLdapMessage answer(raw, CqemLdapMessageFreer{&library});
    if (status == QEM_LDAP_NO_SUCH_OBJECT) {
      ShowText(kNothingFoundText);
      return 0;
    }
    // Any other status ends the search, and entries that came with it, as when the server's size
    // limit is exceeded, are not used.
    if (status != QEM_LDAP_SUCCESS) {
      static_cast<void>(CqemKernelMessageBox(library.LdapErr2String(status), 0, nullptr));
      return kQemLdapNoConnection | static_cast<DWORD>(CqemLdapWinCode(status));
    }

    bool added = false;
    for (QemLdapMessage* entry = library.LdapFirstEntry(session.get(), answer.get()); entry;
         entry = library.LdapNextEntry(session.get(), entry)) {
      // One revokeTimestamp value is enough to skip the entry, whatever time it names. The values
      // are freed before the decision, so the continue leaks nothing.
      if (char** revoked = library.LdapGetValues(session.get(), entry, "revokeTimestamp")) {
        const bool any = revoked[0] != nullptr;
        library.LdapValueFree(revoked);
        if (any) continue;
      }
      QemLdapBerval** values =
          library.LdapGetValuesLen(session.get(), entry, "userCertificate;binary");
      if (!values) continue;
      auto certificate = std::make_unique<CqemCertificate>();
      const bool read =
          values[0] && certificate->m_der.SetBytes(values[0]->bv_val,
                                                   static_cast<DWORD>(values[0]->bv_len)) == 1;
      // Freed here, ahead of the checks, so that no continue below can miss it. Of several
      // certificates in an entry only the first is read.
      library.LdapValueFreeLen(values);
      if (!read || certificate->Decode() != 1 ||
          !CqemSucceeded(certificate->HasKeyUsage(keyUsage, 1)))
        continue;
      // Only a certificate that the list accepts counts; if it refuses them all, the user is told
      // that nothing was found and the result is 0.
      if (CqemSucceeded(list.Add(std::move(certificate)))) added = true;
    }
    if (!added) {
      ShowText(kNothingFoundText);
      return 0;
    }
    return QEM_S_OK;
  });
}
