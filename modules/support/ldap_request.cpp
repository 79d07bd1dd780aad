// The LDAP search of a revocation list, through the core's libldap binding.
#include "modules/support/ldap_request.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/file.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/ldap_binding.h"
#include "core/config/ldap_t61.h"
#include "modules/support/ldap_unescape.h"

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Case-blind replacement of the escaped forms (hex digits may come in either case).
std::string ReplaceEscaped(const std::string& text, std::string_view escaped, std::string_view to) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.size() - i >= escaped.size() &&
        SameIgnoringCase(std::string_view(text).substr(i, escaped.size()), escaped)) {
      out.append(to);
      i += escaped.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Decodes the escapes of a filter whose escapes are all well formed, but keeps the escape of
// every byte that means something in a filter: a decoded "\2a" or "\29" must stay a value, so
// an escaped value cannot add wildcards or clauses.
std::string DecodeKeepingSpecials(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 2 >= text.size() || HexValue(text[i + 1]) < 0 ||
        HexValue(text[i + 2]) < 0) {
      out.push_back(text[i]);
      continue;
    }
    const char byte = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    if (byte == '*' || byte == '(' || byte == ')' || byte == '\\' || byte == '\0')
      out.append(text, i, 3);
    else
      out.push_back(byte);
    i += 2;
  }
  return out;
}

DWORD Failure(int status) {
  return kQemLdapNoConnection | static_cast<DWORD>(CqemLdapWinCode(status));
}

CqemString ToCqem(const std::string& text) {
  CqemString out;
  out.Append(text.c_str());
  return out;
}

const char* Text(const CqemString& s) {
  return s.GetData() ? reinterpret_cast<const char*>(s.GetData()) : "";
}

}  // namespace

CqemString CqemLdapSearchFilter(const char* filter) {
  const std::string original = filter ? filter : "";
  const std::string converted = CqemLdapToT61(original);
  std::string current = converted == original ? original : "(|" + converted + original + ")";
  CqemString decoded;
  if (CqemLdapUnescapeFilter(decoded, original.c_str())) {
    const std::string safe = DecodeKeepingSpecials(original);
    if (safe != original) current = "(|" + safe + current + ")";
  }
  return ToCqem(current);
}

CqemString CqemLdapAlternativeBase(const char* baseName) {
  // The directory speaks UTF-8: the escaped letters become their UTF-8 bytes, not code page 1252.
  std::string base = baseName ? baseName : "";
  for (const CqemLdapGermanLetter& letter : CqemLdapGermanLetters())
    base = ReplaceEscaped(base, letter.escaped, letter.utf8);
  return ToCqem(base);
}

DWORD CqemLdapRequest::Search(const char* filter, CqemFile& target) const noexcept {
  try {
    CqemLdapLibrary library;
    if (!library.IsLoaded()) return QEM_E_INVALID_PARAMETER;
    const CqemString searchFilter = CqemLdapSearchFilter(filter);
    const CqemString alternative = CqemLdapAlternativeBase(Text(m_baseName));
    const int port = m_nPort > 0 ? m_nPort : (m_bTls ? 636 : 389);

    CqemLdapSession session(
        m_bTls ? library.LdapSslInit(Text(m_host), port, 1) : library.LdapInit(Text(m_host), port),
        CqemLdapSessionCloser{&library});
    if (!session) return kQemLdapNoConnection;
    const int version = 3;
    int status = library.LdapSetOption(session.get(), QEM_LDAP_OPT_PROTOCOL_VERSION, &version);
    // Referrals would lead the anonymous search to hosts nobody configured.
    if (status == QEM_LDAP_SUCCESS)
      status = library.LdapSetOption(session.get(), QEM_LDAP_OPT_REFERRALS, nullptr);
    if (status == QEM_LDAP_SUCCESS && m_bTls) {
      // The server certificate must verify against the anchors: never accept an unchecked peer.
      const int demand = QEM_LDAP_OPT_X_TLS_DEMAND;
      status = library.LdapSetOption(session.get(), QEM_LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
      if (status == QEM_LDAP_SUCCESS && !m_caFile.IsEmpty())
        status =
            library.LdapSetOption(session.get(), QEM_LDAP_OPT_X_TLS_CACERTFILE, Text(m_caFile));
      const int server = 0;
      if (status == QEM_LDAP_SUCCESS)
        status = library.LdapSetOption(session.get(), QEM_LDAP_OPT_X_TLS_NEWCTX, &server);
    }
    if (status != QEM_LDAP_SUCCESS) return Failure(status);

    const QemLdapTimeval connectTimeout{10, 0};
    status = library.LdapConnect(session.get(), &connectTimeout);
    if (status != QEM_LDAP_SUCCESS) return Failure(status);
    status = library.LdapSimpleBindS(session.get(), "", "");
    if (status != QEM_LDAP_SUCCESS) return Failure(status);

    static const char* const kAsked[] = {"certificateRevocationList",
                                         "certificateRevocationList;binary",
                                         "certificaterevocationlist",
                                         "certificaterevocationlist;binary",
                                         "authorityRevocationList",
                                         "authorityRevocationList;binary",
                                         nullptr};
    const DWORD seconds = m_dwSearchTimeout ? m_dwSearchTimeout : kDefaultSearchTimeout;
    const QemLdapTimeval searchTimeout{static_cast<long>(seconds), 0};
    // A base search answers one entry; the limits also bind the server's side.
    const int limit = static_cast<int>(seconds);
    library.LdapSetOption(session.get(), QEM_LDAP_OPT_TIMELIMIT, &limit);
    auto search = [&](const CqemString& base, CqemLdapMessage& answer) {
      QemLdapMessage* raw = nullptr;
      const int result =
          library.LdapSearchSt(session.get(), Text(base), QEM_LDAP_SCOPE_BASE, Text(searchFilter),
                               const_cast<char**>(kAsked), 0, &searchTimeout, 1, &raw);
      answer.reset(raw);
      return result;
    };
    CqemLdapMessage answer(nullptr, CqemLdapMessageFreer{&library});
    status = search(m_baseName, answer);
    if (status == QEM_LDAP_NO_SUCH_OBJECT) {
      if (alternative.GetLength() == m_baseName.GetLength() &&
          std::memcmp(Text(alternative), Text(m_baseName), alternative.GetLength()) == 0)
        return 0;
      status = search(alternative, answer);
    }
    if (status == QEM_LDAP_NO_SUCH_OBJECT) return 0;
    if (status != QEM_LDAP_SUCCESS) return Failure(status);

    QemLdapMessage* entry = library.LdapFirstEntry(session.get(), answer.get());
    if (!entry) return 0;
    static const char* const kRead[] = {
        "certificateRevocationList;binary", "certificateRevocationList",
        "certificaterevocationlist;binary", "certificaterevocationlist",
        "authorityRevocationList;binary",   "authorityRevocationList"};
    for (const char* attribute : kRead) {
      QemLdapBerval** values = library.LdapGetValuesLen(session.get(), entry, attribute);
      if (!values) continue;
      DWORD result = 0;
      const bool hasValue = values[0] != nullptr;
      if (hasValue) {
        DWORD written = 0;
        result = target.Write(values[0]->bv_val, static_cast<DWORD>(values[0]->bv_len), &written);
        if (CqemSucceeded(result)) result = QEM_S_OK;
      }
      library.LdapValueFreeLen(values);
      if (hasValue) return result;
    }
    return 0;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}
