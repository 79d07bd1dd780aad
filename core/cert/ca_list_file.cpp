// The CA list file: sections per CA certificate (subject text and SHA-512) and issuer aliases.
#include "core/cert/ca_list_file.h"

#include <cctype>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "core/cert/certificate.h"
#include "core/cert/internal/cert_text.h"
#include "core/config/ini_read.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/data_files.h"
#include "platform/os/profile.h"

namespace {

constexpr DWORD kSha512 = 1218;

// The file's path when it may be read.
bool CaListFile(std::string& path) {
  CqemDataFiles& files = CqemGetDataFiles();
  CqemString folder;
  if (files.GetLibraryFolder(folder) != QEM_S_OK) return false;
  path.assign(qem::cert::View(folder));
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += "Data/qemCertCRL.ini";
  CqemString checked;
  if (checked.SetBytes(path.data(), static_cast<DWORD>(path.size())) != 1) return false;
  return files.MayRead(checked);
}

// The subject's text with CR LF and then LF turned into "," and trailing commas dropped.
std::string DisplayForm(const CqemCertificate& certificate) {
  CqemString text;
#ifdef QEM_CONNECTOR_BUILD
  (void)text.SetDerText(certificate.m_subjectName);
#else
  (void)certificate.m_subject.GetText(text);
#endif
  std::string form;
  const std::string_view raw = qem::cert::View(text);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      form += ',';
      ++i;
    } else {
      form += raw[i] == '\n' ? ',' : raw[i];
    }
  }
  while (!form.empty() && form.back() == ',') form.pop_back();
  return form;
}

// A section name without its sort prefix ("#", digits, white space).
std::string_view WithoutSortPrefix(std::string_view name) {
  if (name.empty() || name[0] != '#') return name;
  std::size_t i = 1;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i]))) ++i;
  return name.substr(i);
}

// Every section name of the file, NUL-separated; empty when there are none.
std::string SectionNames(const std::string& path) {
  for (DWORD size = 2048; size <= 0x10000000; size *= 2) {
    std::string names(size, '\0');
    const DWORD n = GetPrivateProfileSectionNamesA(names.data(), size, path.c_str());
    if (n == size - 2) continue;  // the list filled the buffer: a name may have been cut
    names.resize(n);
    return names;
  }
  throw std::bad_alloc();
}

DWORD ReadProperty(const CqemString& der, const char* key, CqemString& out) {
  std::string path;
  if (!key || !*key || !CaListFile(path)) return 0;
  CqemCertificate certificate;
  certificate.m_der = der;
  const DWORD decoded = certificate.Decode();
  if (static_cast<LONG>(decoded) <= 0) return decoded;
  const std::string form = DisplayForm(certificate);
  std::string digest;  // made when a section names the subject
  const std::string names = SectionNames(path);
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = std::min(names.find('\0', at), names.size());
    const std::string section = names.substr(at, end - at);
    at = end + 1;
    if (WithoutSortPrefix(section) != form) continue;
    if (digest.empty()) {
      CqemString bytes;
      if (CqemCryptoProvider::Instance().Digest(kSha512, der, bytes) != QEM_S_OK) return 0;
      qem::cert::AppendHexPairs(digest, bytes.GetData(), bytes.GetLength());
    }
    CqemString listed;
    if (CqemReadIniString(path.c_str(), section.c_str(), "DigestSHA512", listed, nullptr) !=
        QEM_S_OK)
      continue;
    std::string written(qem::cert::View(listed));
    std::erase(written, ' ');
    if (written != digest) continue;
    CqemString value;
    const DWORD rc = CqemReadIniString(path.c_str(), section.c_str(), key, value, nullptr);
    if (rc == QEM_E_MEMORY) return rc;
    if (rc != QEM_S_OK) continue;
    out.MoveFrom(value);
    return QEM_S_OK;
  }
  return 0;
}

}  // namespace

DWORD CqemReadCertProperty(const CqemString& der, const char* key, CqemString& out) noexcept {
  try {
    return ReadProperty(der, key, out);
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  } catch (...) {
    return 0;  // the crypto service refused its input: no section can be matched
  }
}

DWORD CqemReadCertPropertyHex(const CqemString& der, const char* key, DWORD* value) noexcept {
  CqemString text;
  const DWORD rc = CqemReadCertProperty(der, key, text);
  if (rc != QEM_S_OK || !value) return rc;
  const char* begin = text.GetText();
  char* end = nullptr;
  const unsigned long number = std::strtoul(begin, &end, 16);
  if (end != begin) *value = static_cast<DWORD>(number);
  return rc;
}

DWORD CqemReadIssuerAlias(const CqemString& issuerName, CqemString& alias) noexcept {
  alias.Free();
  try {
    std::string path;
    if (issuerName.IsEmpty() || !CaListFile(path)) return 0;
    std::string section;
    qem::cert::AppendHexPairs(section, issuerName.GetData(), issuerName.GetLength());
    CqemString hex;
    if (CqemReadIniString(path.c_str(), section.c_str(), "Issuer2Hex", hex, nullptr) != QEM_S_OK)
      return 0;
    if (static_cast<LONG>(alias.FromHex(2, hex.GetText())) <= 0 || alias.IsEmpty()) {
      alias.Free();
      return 0;
    }
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    alias.Free();
    return 0;
  }
}
