// The CA list file: sections per CA certificate (subject text and SHA-512) and issuer aliases.
#include "core/cert/ca_list_file.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_folders.h"
#include "core/cert/certificate.h"
#include "core/cert/internal/cert_text.h"
#include "core/base/ini_read.h"
#include "core/config/options_client.h"
#include "core/config/install_file.h"
#include "core/hash/sha1.h"
#include "core/ident/data_files.h"
#include "core/cert/der_value_text.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"

namespace {

// The file's path when it may be read.
bool CaListFile(std::string& path) {
  // The path is built before the checker is asked, so it may be filled even when the answer is
  // false. Callers use it only after true.
  CqemDataFiles& files = CqemGetDataFiles();
  CqemString folder;
  if (files.GetLibraryFolder(folder) != QEM_S_OK) return false;
  path.assign(qem::cert::View(folder));
  // Either separator counts as present, so ".../lib" and ".../lib/" lead to the same file path.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += "Data/qemCertCRL.ini";
  CqemString checked;
  if (checked.SetBytes(path.data(), static_cast<DWORD>(path.size())) != 1) return false;
  return files.MayRead(checked);
}

// The section lookup itself (subject text, digest) is the installation file's.
DWORD ReadDecodedProperty(const CqemCertificate& certificate, const CqemString& der,
                          const char* key, CqemString& out) {
  // The subject text is handed over as a callable, so the look-up decides whether it is built at
  // all. The callable holds the certificate by reference and must not outlive this call.
  const auto subject = [&certificate] {
    CqemString text;
#ifdef QEM_CONNECTOR_BUILD
    (void)CqemSetDerText(text, certificate.m_subjectName);
#else
    (void)certificate.m_subject.GetText(text);
#endif
    return text;
  };
  return CqemFindInstallFileValue(subject, der, key, out);
}

DWORD ReadProperty(const CqemString& der, const char* key, CqemString& out) {
  // A null or empty key answers 0 before the image is copied or decoded.
  if (!key || !*key) return 0;
  CqemCertificate certificate;
  // Decode works on m_der, so the image has to be in place first.
  certificate.m_der = der;
  const DWORD decoded = certificate.Decode();
  if (!CqemSucceeded(decoded)) return decoded;
  return ReadDecodedProperty(certificate, der, key, out);
}

// The decoded fields are views into m_der: a to-be-signed part inside it shows they came from
// decoding that image.
bool IsDecodedFromImage(const CqemCertificate& certificate) {
  // Tests that the to-be-signed part lies wholly within the image's memory. With a 1000-byte image
  // at A and a 700-byte part at A+4, the end A+704 is below A+1000 and the record counts as
  // decoded. A null or empty part, or one pointing into another buffer, does not.
  const BYTE* image = certificate.m_der.GetData();
  const BYTE* tbs = certificate.m_tbs.GetData();
  return image && tbs && certificate.m_tbs.GetLength() && tbs >= image &&
         tbs + certificate.m_tbs.GetLength() <= image + certificate.m_der.GetLength();
}

// Passes rc through unchanged and touches *value only when rc is QEM_S_OK and the text starts with
// a hex number.
DWORD HexValue(DWORD rc, const CqemString& text, DWORD* value) {
  if (rc != QEM_S_OK || !value) return rc;
  const char* begin = text.GetText();
  char* end = nullptr;
  // Base 16 also takes leading blanks and "0x", and stops at the first other character: "1F" and
  // "0x1F;" both give 31. For "xyz" nothing is consumed, end stays at begin and *value keeps the
  // caller's default.
  const unsigned long number = std::strtoul(begin, &end, 16);
  if (end != begin) *value = static_cast<DWORD>(number);
  return rc;
}

}  // namespace

DWORD CqemReadCertProperty(const CqemString& der, const char* key, CqemString& out) noexcept {
  try {
    return ReadProperty(der, key, out);
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  } catch (...) {
    return qem::Caught(__func__,
                       0);  // the crypto service refused its input: no section can be matched
  }
}

DWORD CqemReadCertPropertyHex(const CqemString& der, const char* key, DWORD* value) noexcept {
  CqemString text;
  // HexValue takes text by reference, so it sees what the inner call stored, whatever order the
  // arguments are evaluated in.
  return HexValue(CqemReadCertProperty(der, key, text), text, value);
}

DWORD CqemReadCertPropertyHex(const CqemCertificate& certificate, const char* key,
                              DWORD* value) noexcept {
  // Without decoded fields there is no subject to take from the record, so the image goes the full
  // way, with a decoding of its own.
  if (!IsDecodedFromImage(certificate))
    return CqemReadCertPropertyHex(certificate.m_der, key, value);
  CqemString text;
  DWORD rc;
  try {
    // The key is tested here because ReadDecodedProperty does not do it; on the other path
    // ReadProperty does.
    rc = key && *key ? ReadDecodedProperty(certificate, certificate.m_der, key, text) : 0;
  } catch (const std::bad_alloc&) {
    rc = QEM_E_MEMORY;
  } catch (...) {
    rc = qem::Caught(__func__, 0);
  }
  return HexValue(rc, text, value);
}

DWORD CqemReadIssuerAlias(const CqemString& issuerName, CqemString& alias) noexcept {
  // Emptied first, so that each early return below leaves no alias of an earlier call behind.
  alias.Free();
  try {
    std::string path;
    if (issuerName.IsEmpty() || !CaListFile(path)) return 0;
    std::string section;
    qem::cert::AppendHexPairs(section, issuerName.GetData(), issuerName.GetLength());
    CqemString hex;
    if (CqemReadIniString(path.c_str(), section.c_str(), "Issuer2Hex", hex, nullptr) != QEM_S_OK)
      return 0;
    // A text that is no valid hex, or that yields no bytes, counts as no alias. The Free drops
    // whatever a failed conversion may have left.
    if (!CqemSucceeded(alias.FromHex(2, hex.GetText())) || alias.IsEmpty()) {
      alias.Free();
      return 0;
    }
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    // Lack of memory is answered like a missing alias; a caller cannot tell the two apart from the
    // result.
    alias.Free();
    return 0;
  }
}

// ---------------------------------------------------------------- revocation-list files

namespace {

// The newest time-named list in the sub-folder of crlFolder that the "Folder" key names.
DWORD FromFolderProperty(std::string crlFolder, const CqemString& der, CqemString& path) {
  path.Free();
  CqemString sub;
  const DWORD rc = CqemReadCertProperty(der, "Folder", sub);
  if (!CqemSucceeded(rc)) return rc;
  if (!crlFolder.empty() && crlFolder.back() != '/' && crlFolder.back() != '\\') crlFolder += '/';
  // The closing "/" is needed because CqemFindNewestCrlInFolder appends "*.crl" directly. "/crl"
  // with the value "CA1" becomes "/crl/CA1/"; without the last "/" the search would run in "/crl"
  // for names beginning with "CA1".
  const std::string folder = crlFolder + std::string(qem::cert::View(sub)) + "/";
  return CqemFindNewestCrlInFolder(folder.c_str(), path);
}

}  // namespace

DWORD CqemFindNewestCrlFileIn(const char* crlFolder, const CqemString& der,
                              CqemString& path) noexcept {
  try {
    const DWORD rc = CqemFindCrlFileIn(crlFolder, der, path);
    // Any failure of the first look-up, not just an empty folder, leads on to the "Folder" key.
    if (CqemSucceeded(rc)) return rc;
    return FromFolderProperty(crlFolder ? crlFolder : "", der, path);
  } catch (...) {
    qem::NoteCaught(__func__);
    path.Free();
    return QEM_E_MEMORY;
  }
}

DWORD CqemFindNewestCrlFile(const CqemString& der, CqemString& path) noexcept {
  try {
    CqemOptionsClient& client = CqemGetOptionsClient();
    DWORD rc = CqemFindCrlFile(client, der, path);
    if (CqemSucceeded(rc)) return rc;
    // CqemFindCrlFile does not hand back the folder it used, so it is asked for again here.
    CqemString folder;
    rc = client.GetCrlFolder(folder);
    if (!CqemSucceeded(rc)) {
      path.Free();
      return rc;
    }
    return FromFolderProperty(std::string(qem::cert::View(folder)), der, path);
  } catch (...) {
    qem::NoteCaught(__func__);
    path.Free();
    return QEM_E_MEMORY;
  }
}

DWORD CqemFindCrlFiles(const CqemString& der, std::vector<std::string>& files) noexcept {
  files.clear();
  try {
    CqemString folder;
    const DWORD rc = CqemGetOptionsClient().GetCrlFolder(folder);
    if (!CqemSucceeded(rc)) return rc;
    (void)CqemFindCrlFilesIn(folder.GetText(), der, files);
    // The result of the sub-folder look-up is ignored on purpose: with no list there, the "Folder"
    // key may still name one.
    CqemString named;
    // Compared as path text, so a list already found under the same spelling is not entered twice.
    // The named list goes to the end even when its time is newer than those before it.
    if (CqemSucceeded(FromFolderProperty(std::string(qem::cert::View(folder)), der, named)) &&
        std::find(files.begin(), files.end(), std::string(qem::cert::View(named))) == files.end())
      files.emplace_back(qem::cert::View(named));
    return files.empty() ? QEM_E_NOT_IN_FOLDER : QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    // A partly filled list is dropped, so files is empty whenever memory runs out.
    files.clear();
    return QEM_E_MEMORY;
  }
}

// ---------------------------------------------------------------- CRL request folder

namespace {

// The path is either empty or ends in a separator, and is read and changed only with the lock
// held.
struct RequestFolder {
  std::mutex lock;
  std::string path;
};

// Setter and getter share this one object. It is built at the first call, which the language makes
// safe for concurrent callers.
RequestFolder& GetRequestFolder() noexcept {
  static RequestFolder folder;
  return folder;
}

}  // namespace

void CqemSetCrlRequestFolder(const char* path) noexcept {
  RequestFolder& folder = GetRequestFolder();
  try {
    // The new text is complete before the lock is taken, so an allocation that fails leaves the
    // stored path untouched.
    std::string text(path ? path : "");
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
    const std::lock_guard<std::mutex> guard(folder.lock);
    // The swap does not allocate. The old path ends up in text, which is destroyed after the guard
    // and so is freed outside the lock.
    folder.path.swap(text);
  } catch (...) {
    qem::NoteCaught(__func__);
    // Without memory the folder stays as it was.
  }
}

DWORD CqemGetCrlRequestFolder(CqemString& out) noexcept {
  RequestFolder& folder = GetRequestFolder();
  out.Free();
  try {
    // Held until the copy is made, since a concurrent CqemSetCrlRequestFolder could otherwise
    // replace the buffer being read.
    const std::lock_guard<std::mutex> guard(folder.lock);
    if (folder.path.empty()) return 0;
    out.SetText(folder.path.c_str());
    // The stored path is known to be non-empty here, so an empty copy can only mean that storing
    // it failed.
    return out.IsEmpty() ? QEM_E_MEMORY : QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, 0);
  }
}
