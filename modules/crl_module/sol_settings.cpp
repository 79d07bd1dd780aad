// CqemSolSettings: reading qemSOL.ini, the request roads of one URL and the CRL download of one entry.
#include "modules/crl_module/sol_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/base/debug_log.h"
#include "core/base/exception.h"
#include "core/base/guard.h"
#include "core/cert/cert_folders.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/options_client.h"
#include "core/der/der_file.h"
#include "core/revocation/crl.h"
#include "core/zip/zip_reader.h"
#include "modules/crl_module/crl_files.h"
#include "modules/support/download/crl_from_pkcs7.h"
#include "modules/support/download/report.h"
#include "modules/support/download/tool_commands.h"
#include "modules/support/update/crl_update.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"
#include "platform/os/last_error.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"

namespace {

// The process-wide proxy settings of the file.
struct ProxySettings {
  CqemString user;
  CqemString password;
  CqemString proxy;
};

// One object serves the whole process because ProxyCredentialCallback is static and gets no
// settings object. Load clears and refills it, so the file loaded last decides the proxy for each
// CqemSolSettings in the process.
ProxySettings& Proxy() {
  static ProxySettings settings;
  return settings;
}

// Reads one value of any length up to the limit below. A missing key gives an empty text and
// *present false; a key with an empty value gives an empty text and *present true. Callers that
// treat both alike leave present out.
CqemString ReadValue(const char* section, const char* key, const char* path,
                     bool* present = nullptr) {
  // A marker that no settings file holds tells a missing key from an empty one.
  static constexpr const char* kMissing = "\x01missing\x01";
  std::string buffer(1024, '\0');
  DWORD got = 0;
  while (true) {
    got = GetPrivateProfileStringA(section, key, kMissing, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), path);
    // A return of the buffer size less one means the value was cut. A value of 3000 bytes gives
    // 1023, then 2047, then 3000 in a buffer of 4096, which ends the loop. At 1 MiB the loop stops
    // with what has been read.
    if (got + 1 < buffer.size() || buffer.size() >= (1u << 20)) break;
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(got);
  const bool found = buffer != kMissing;
  if (present) *present = found;
  CqemString out;
  if (found) out.SetText(buffer.c_str());
  return out;
}

bool EqualsNoCase(const CqemString& text, const char* other) {
  return text.GetLength() == std::strlen(other) &&
         text.CompareNoCase(other, static_cast<DWORD>(std::strlen(other))) == 0;
}

void EndWithSeparator(CqemString& path) {
  const DWORD n = path.GetLength();
  if (n == 0) return;
  const char last = path.GetText()[n - 1];
  if (last != '\\' && last != '/') path.AppendChar('/');
}

// "%VARENTEK%" at the start (any case) becomes the installation folder.
void ExpandInstallFolder(CqemString& path, const CqemString& installFolder) {
  if (!path.StartsWithNoCase("%VARENTEK%")) return;
  CqemString rest;
  // 10 is the length of "%VARENTEK%". With the installation folder "/opt/q/", "%VARENTEK%crl"
  // becomes "/opt/q/crl". Load has already ended that folder with a separator; when the registry
  // gave none, only the rest of the path remains.
  path.MidFrom(rest, 10);
  CqemString out = installFolder;
  out.AppendString(rest);
  path = out;
}

// Prepares an address for the "url=..." query that ServiceRequest appends: one ending in
// "update.der" gets a "?", while one that ends in "?" or "&" stays. An empty address stays empty,
// which Fetch takes as no update service.
void EndQuery(CqemString& url) {
  const DWORD n = url.GetLength();
  if (n == 0) return;
  const char last = url.GetText()[n - 1];
  if (last != '&' && last != '?') url.AppendChar('?');
}

DWORD Win32Status() {
  const DWORD error = GetLastError();
  return error == 0 ? QEM_E_EXCEPTION : (error | QEM_E_WIN32_BASE);
}

// A name of the CRL-file form: 14 digits, 'Z' or 'z', ".crl".
bool IsCrlFileName(const char* name) {
  // 19 is 14 digits, the letter and the four bytes of ".crl", as in "20240101000000Z.crl". The
  // digits are not checked as a date; RemoveOldCrls ranks by the time inside the list, not by this
  // name.
  if (std::strlen(name) != 19) return false;
  for (int i = 0; i < 14; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return (name[14] == 'Z' || name[14] == 'z') && std::strcmp(name + 15, ".crl") == 0;
}

// The UTC time of a list as 14 digits and "Z".
bool TimeFileName(const CqemTime& time, CqemString& name) {
  name.Free();
  if (time.Format(name, nullptr) != QEM_S_OK || name.GetLength() != 15) return false;
  name.Append(".crl");
  return true;
}

// The local list's head: its bytes up to the content of its entry list.
void ReadHead(const CqemString& path, CqemString& head) {
  head.Free();
  CqemCrl crl;
  if (!CqemSucceeded(crl.LoadFile(path.GetText())) || crl.m_dwEntriesOffset == 0) return;
  CqemDerFile file;
  if (file.Open(path.GetText()) != QEM_S_OK || file.SetPosition(crl.m_dwEntriesOffset) != 0 ||
      file.ReadNext() != 0x30)
    return;
  // The head runs from byte 0 to just past the tag and length of the entry SEQUENCE. It covers the
  // list's times and the encoded lengths, which lets the start of a newer list be told from this
  // one without reading the entries.
  if (head.LoadFile(path.GetText(), 0, file.GetContentStart()) != 1) head.Free();
}

// Whether the list is one of the issuers': its issuer name is the subject of one of them, and
// that certificate's key signed the tbsCertList.
bool IsListOf(CqemCrl& crl, const CqemCertList* issuers) {
  if (!issuers) return false;
  CqemCertList named;
  for (DWORD i = 0; i < issuers->GetCount(); ++i) {
    const CqemCertificate* issuer = issuers->GetAt(i);
    if (issuer && issuer->m_subjectName.IsEqual(crl.m_issuerDer))
      (void)named.AddCopyUnique(*issuer);
  }
  if (named.GetCount() == 0 || crl.FindIssuer(&named) != QEM_S_OK) return false;
  // The search also tries the trust anchors of that name: only the issuers' own keys count.
  const CqemCertificate* signer = crl.m_issuers.GetAt(0);
  // The keys are compared, not the certificates, so a signer certificate renewed with the same key
  // still counts. Without a signer the loop does not run and the list is refused.
  for (DWORD i = 0; signer && i < issuers->GetCount(); ++i) {
    const CqemCertificate* issuer = issuers->GetAt(i);
    if (issuer && issuer->m_subjectName.IsEqual(crl.m_issuerDer) &&
        issuer->m_subjectPublicKeyInfo.IsEqual(signer->m_subjectPublicKeyInfo))
      return true;
  }
  return false;
}

// Deletes its file when the scope ends, also on an early return or an exception. Freeing name
// gives the file up, as DownloadCrl does once the list has been moved to its final place.
struct TempFile {
  CqemString name;
  ~TempFile() {
    if (!name.IsEmpty()) DeleteFileA(name.GetText());
  }
};

}  // namespace

CqemSolSettings::CqemSolSettings() { m_download.m_bUseWinInet = 0; }

const char* CqemSolSettings::DefaultRegulatorUrl() noexcept {
  return "ldap://regulator.invalid:389/CN=CRL,O=Bundesnetzagentur,C=DE";
}

int CqemSolSettings::ProxyCredentialCallback(char* user, char* password, DWORD, int) {
  const ProxySettings& p = Proxy();
  std::snprintf(user, 128, "%.127s", p.user.GetText());
  std::snprintf(password, 128, "%.127s", p.password.GetText());
  return 0;
}

DWORD CqemSolSettings::Load(const char* iniPath) {
  ProxySettings& proxy = Proxy();
  proxy.user.Free();
  proxy.password.Free();
  proxy.proxy.Free();
  m_entries.clear();
  m_iniPath.SetText(iniPath);
  m_specialUrl.Free();
  m_bSpecialOnly = 0;
  m_bUseWinInet = 0;

  m_installFolder.Free();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillbox", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char folder[260] = {};
    DWORD size = sizeof(folder) - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, "InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(folder),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      m_installFolder.SetText(folder);
      EndWithSeparator(m_installFolder);
    }
    RegCloseKey(key);
  }

  std::string names(2048, '\0');
  DWORD count = 0;
  while (true) {
    count = GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()), iniPath);
    // The names come as NUL-separated texts, and a return of the size less 2 means they did not
    // fit: 2046 for 2048 bytes. The buffer doubles up to 16 MiB; a list that does not fit there
    // ends Load with QEM_E_MEMORY.
    if (count != names.size() - 2) break;
    if (names.size() >= (1u << 24)) return QEM_E_MEMORY;
    names.resize(names.size() * 2);
  }
  if (count == 0) return 0;

  bool present = false;
  // Read before the loop because a download section may stand above [SOLSettings] in the file, and
  // entries without a URLspecial of their own copy m_specialUrl while the loop runs.
  CqemString special = ReadValue("SOLSettings", "URLSpecial", iniPath, &present);
  if (present) {
    m_specialUrl = special;
    EndQuery(m_specialUrl);
  }

  for (const char* name = names.c_str(); *name; name += std::strlen(name) + 1) {
    if (std::strcmp(name, "ProxySettings") == 0) {
      CqemString user = ReadValue(name, "User", iniPath, &present);
      if (present) {
        proxy.user = user;
        proxy.password = ReadValue(name, "Pass", iniPath);
      }
      CqemString text = ReadValue(name, "Proxy", iniPath, &present);
      if (present) proxy.proxy = text;
      CqemString wininet = ReadValue(name, "WinInet", iniPath, &present);
      if (present) {
        const char first = wininet.GetText()[0];
        if (EqualsNoCase(wininet, "true") || (first >= '1' && first <= '9')) m_bUseWinInet = 1;
      }
      continue;
    }
    if (EqualsNoCase(CqemString(name), "SOLSettings")) {
      CqemString value = ReadValue(name, "URLStl", iniPath, &present);
      if (present) m_trustListUrl = value;
      if (EqualsNoCase(ReadValue(name, "URLSpecialOnly", iniPath), "only")) m_bSpecialOnly = 1;
      const std::pair<const char*, CqemString*> paths[] = {{"KAVRPath", &m_kavrPath},
                                                           {"CTLPath", &m_ctlPath},
                                                           {"PKDPath", &m_pkdPath},
                                                           {"CERPath", &m_cerPath},
                                                           {"CRLPath", &m_crlPath}};
      for (const auto& [pathKey, member] : paths) {
        value = ReadValue(name, pathKey, iniPath, &present);
        if (!present) continue;
        ExpandInstallFolder(value, m_installFolder);
        EndWithSeparator(value);
        *member = value;
      }
      value = ReadValue(name, "RemoveOld", iniPath, &present);
      if (present) m_dwRemoveOld = static_cast<DWORD>(std::strtoul(value.GetText(), nullptr, 0));
      continue;
    }
    CqemSolEntry entry;
    entry[CqemSolEntry::kName].SetText(name);
    const std::pair<int, const char*> keys[] = {{CqemSolEntry::kDescription, "Description"},
                                                {CqemSolEntry::kType, "Type"},
                                                {CqemSolEntry::kUrl, "URL"},
                                                {CqemSolEntry::kDirectory, "Directory"},
                                                {CqemSolEntry::kFolder, "Folder"},
                                                {CqemSolEntry::kRefresh, "Refresh"},
                                                {CqemSolEntry::kCrlsIni, "CRLs"},
                                                {CqemSolEntry::kTool, "TOOL"}};
    for (const auto& [index, entryKey] : keys) entry[index] = ReadValue(name, entryKey, iniPath);
    for (int i = 1; i <= 9; ++i) {
      const std::string urlKey = "URL" + std::to_string(i);
      entry[CqemSolEntry::kUrl1 + i - 1] = ReadValue(name, urlKey.c_str(), iniPath);
    }
    // Three cases: no key takes the general service address, "no" in any case leaves the entry's
    // address empty so that only the CA's own URLs are asked, and another value is the entry's own
    // service address.
    CqemString special = ReadValue(name, "URLspecial", iniPath, &present);
    if (!present) {
      entry[CqemSolEntry::kUrlSpecial] = m_specialUrl;
    } else if (!EqualsNoCase(special, "no")) {
      EndQuery(special);
      entry[CqemSolEntry::kUrlSpecial] = special;
    }
    if (entry[CqemSolEntry::kUrl].IsEqualText(DefaultRegulatorUrl())) continue;
    m_entries.push_back(std::move(entry));
  }
  m_dwLoaded = 1;
  m_download.m_bUseWinInet = static_cast<int>(m_bUseWinInet);
  return QEM_S_OK;
}

DWORD CqemSolSettings::GetCrlFolder(CqemString& folder) {
  if (!m_pOptions) return QEM_E_MODULE_INCOMPLETE;
  return m_pOptions->GetCrlFolder(folder);
}

DWORD CqemSolSettings::GetRemoveOld(DWORD& value) {
  if (!m_pOptions) return QEM_E_MODULE_INCOMPLETE;
  value = 0;
  return m_pOptions->GetDword(0x60, value);
}

DWORD CqemSolSettings::FindLocalCrl(const CqemString& folder, CqemString& path) {
  CqemString crlFolder;
  const DWORD rc = GetCrlFolder(crlFolder);
  if (!CqemSucceeded(rc)) return rc;
  crlFolder.AppendString(folder);
  EndWithSeparator(crlFolder);
  return CqemFindNewestFile(crlFolder.GetText(), "*.crl", path);
}

// Runs at the start of each Fetch, so changes to the public members or the shared proxy settings
// count from the next request on. With WinInet the callback follows the proxy user: none when it
// is empty. Without WinInet a callback set in m_pfnCredentials by the caller is kept.
void CqemSolSettings::PrepareDownload() {
  m_download.m_bUseWinInet = static_cast<int>(m_bUseWinInet);
  if (m_bUseWinInet) m_pfnCredentials = Proxy().user.IsEmpty() ? nullptr : ProxyCredentialCallback;
  m_download.m_pfnCredentials = m_pfnCredentials;
  m_download.m_nCredentialsData = m_nCredentialsData;
  m_download.m_strProxy = Proxy().proxy;
}

DWORD CqemSolSettings::ServiceRequest(const CqemString& specialUrl, const CqemString& query,
                                      const CqemString& compareData, CqemString& answerFile) {
  CqemString url = specialUrl;
  url.AppendString(query);
  answerFile.Free();
  return m_download.DoDownload(kDownloadToTempFile, url.GetText(), compareData, answerFile);
}

// Each failure gives 0, not an error code, and Fetch then falls back to the CA's own URL. Only the
// first entry of the archive is used, and target is written only after it has been unpacked, over
// the temporary file that is already there.
DWORD CqemSolSettings::SaveFirstZipEntry(const CqemString& answerFile, const CqemString& target) {
  CqemZipReader zip;
  if (!CqemSucceeded(zip.Open(answerFile.GetText())) || !zip.IsOpen()) return 0;
  DWORD position = 0;
  CqemZipEntry entry;
  CqemString data;
  if (!zip.NextEntry(position, entry) || !zip.ExtractEntry(data, entry)) return 0;
  return data.SaveFile(target.GetText(), CREATE_ALWAYS) == QEM_S_OK ? QEM_S_OK : 0;
}

// Without a service address the CRL URL is simply downloaded. With m_bSpecialOnly the service is
// asked for an update package, then for the whole list in a ZIP archive, and the CA's URL comes
// last. Otherwise a short read of the CA's URL comes first and decides whether there is a new
// list, and the service is used only for an update package. target must already name a file;
// QEM_E_DATA_EQUAL means the local list is the one offered.
DWORD CqemSolSettings::Fetch(const CqemString& specialUrl, DWORD flags, const CqemString& crlUrl,
                             const CqemString& compareData, CqemString& target,
                             const CqemString& localCrl, DWORD packageKind) {
  PrepareDownload();
  const CqemString empty;
  if (specialUrl.IsEmpty())
    return m_download.DoDownload(flags, crlUrl.GetText(), compareData, target);

  CqemString encodedUrl;
  crlUrl.UrlEncode(encodedUrl);
  CqemString updateQuery("url=");
  updateQuery.AppendString(encodedUrl);
  updateQuery.Append("&ver=1&crlOld=");
  {
    // The local list's base name: after the last separator, without the extension.
    CqemString base = localCrl;
    // Paths here can mix both separators, so the later one counts:
    // "crl\TestCA/20240105000000Z.crl" gives "20240105000000Z". ReverseFind gives a negative value
    // when the character is absent, and then nothing is cut.
    LONG cut = std::max(base.ReverseFind('\\'), base.ReverseFind('/'));
    if (cut >= 0) base.MidFrom(base, static_cast<DWORD>(cut + 1));
    const LONG dot = base.ReverseFind('.');
    if (dot >= 0) base.SetLength(static_cast<DWORD>(dot));
    CqemString encodedBase;
    base.UrlEncode(encodedBase);
    updateQuery.AppendString(encodedBase);
  }
  updateQuery.Append(packageKind == 2 ? "&flags=2" : "&flags=1");
  CqemString fullQuery("url=");
  fullQuery.AppendString(encodedUrl);
  fullQuery.Append("&ver=1&flags=16");

  if (m_bSpecialOnly) {
    bool done = false;
    // Starts as a success so that the whole list is asked for when the update attempt is skipped.
    // A failed update request leaves a failure here, and the service is then not asked a second
    // time.
    DWORD last = 1;
    if (!localCrl.IsEmpty() && !compareData.IsEmpty() && packageKind != 3) {
      TempFile answer;
      last = ServiceRequest(specialUrl, updateQuery, compareData, answer.name);
      if (CqemSucceeded(last))
        done = CqemApplyCrlUpdate(answer.name.GetText(), localCrl.GetText(), target.GetText()) == 1;
    }
    DWORD status = done ? QEM_S_OK : 0;
    if (!done && CqemSucceeded(last)) {
      TempFile answer;
      status = ServiceRequest(specialUrl, fullQuery, compareData, answer.name);
      if (CqemSucceeded(status)) status = SaveFirstZipEntry(answer.name, target);
    }
    if (CqemSucceeded(status)) return status;
    return m_download.DoDownload(flags, crlUrl.GetText(), compareData, target);
  }

  CqemString probe;
  // Reads only the start of the CA's current list into memory. It either equals compareData, and
  // nothing has to be loaded, or serves below to show which list the CA offers now.
  const DWORD probed = m_download.DoDownload(kDownloadToMemory | kDownloadPrefixRead,
                                             crlUrl.GetText(), compareData, probe);
  if (probed == QEM_E_DATA_EQUAL || (!compareData.IsEmpty() && probe.IsEqual(compareData)))
    return QEM_E_DATA_EQUAL;
  if (!CqemSucceeded(probed))
    return m_download.DoDownload(flags, crlUrl.GetText(), compareData, target);

  if (!localCrl.IsEmpty() && !compareData.IsEmpty() && packageKind != 3) {
    // The update attempt: a package whose new head continues the probe bytes rebuilds the
    // list from the local one; anything else falls back to the plain download.
    TempFile answer;
    if (CqemSucceeded(ServiceRequest(specialUrl, updateQuery, empty, answer.name))) {
      CqemString head;
      // The rebuilt head must be a prefix of what the CA serves, so a package for an outdated list
      // is not applied. The minimum of 50 bytes keeps a very short head, which would say little
      // about the list, from passing.
      if (CqemReadCrlUpdateHead(answer.name.GetText(), head) == 1 && head.GetLength() >= 50 &&
          head.GetLength() <= probe.GetLength() && probe.StartsWith(head) &&
          CqemApplyCrlUpdate(answer.name.GetText(), localCrl.GetText(), target.GetText()) == 1)
        return probed;
    }
  }
  return m_download.DoDownload(flags, crlUrl.GetText(), compareData, target);
}

void CqemSolSettings::RemoveOldCrls(const CqemString& folder, CqemCertList* issuers) {
  // Only lists that verify with the issuer count, and they are ranked by their thisUpdate, so
  // a list whose name (or forged date) claims a far future cannot push genuine lists out.
  struct Held {
    std::string path;
    CqemTime thisUpdate;
  };
  std::vector<Held> held;
  std::string pattern = std::string(folder.GetText()) + "*.crl";
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!IsCrlFileName(data.cFileName)) continue;
    const std::string path = std::string(folder.GetText()) + data.cFileName;
    CqemCrl crl;
    // Files that do not parse or are not of the issuers are left in place and take no rank.
    if (crl.ParseFile(path.c_str()) != 1 || !IsListOf(crl, issuers)) continue;
    held.push_back({path, crl.m_thisUpdate});
  } while (FindNextFileA(find, &data));
  FindClose(find);
  // Newest thisUpdate first. Files are deleted only after the directory scan has been closed. With
  // lists of January to April, April and March stay at 0 and 1, and February and January go.
  std::stable_sort(held.begin(), held.end(),
                   [](const Held& a, const Held& b) { return a.thisUpdate.IsLater(b.thisUpdate); });
  for (size_t i = 2; i < held.size(); ++i) DeleteFileA(held[i].path.c_str());
}

DWORD CqemSolSettings::DownloadCrl(CqemSolEntry* entry, CqemTime& nextCheck,
                                   CqemCertList* issuers) {
  if (!entry) return QEM_E_NULL_POINTER;
  try {
    CqemString crlFolder;
    const DWORD folderStatus = GetCrlFolder(crlFolder);
    if (!CqemSucceeded(folderStatus)) {
      ReportToCallback(&m_pfnMessage, kReportError, "Bad CRL path");
      return folderStatus;
    }
    CqemString caFolder = crlFolder;
    caFolder.AppendString((*entry)[CqemSolEntry::kFolder]);
    CreateDirectoryA(caFolder.GetText(), nullptr);
    EndWithSeparator(caFolder);

    const CqemTime start = CqemTime::GetCurrentLocalTime();
    nextCheck = start;
    {
      CqemString startText;
      start.Format(startText, nullptr);
      ReportToCallback(&m_pfnMessage, kReportProgress, "%s loading CRL '%s'", startText.GetText(),
                       (*entry)[CqemSolEntry::kName].GetText());
    }

    CqemString localCrl, compareData;
    CqemTime localNextUpdate;
    if (FindLocalCrl((*entry)[CqemSolEntry::kFolder], localCrl) == QEM_S_OK) {
      CqemCrl local;
      if (CqemSucceeded(local.LoadFile(localCrl.GetText()))) localNextUpdate = local.m_nextUpdate;
      ReadHead(localCrl, compareData);
    } else {
      localCrl.Free();
    }

    TempFile temp;
    // The file is made in the CA's own folder, so the later move stays within one volume. name
    // holds just the folder until SetTempFileName succeeds and is therefore freed on failure,
    // before the destructor would try to delete that path.
    temp.name = caFolder;
    if (temp.name.SetTempFileName("/qem") != QEM_S_OK) {
      temp.name.Free();
      return Win32Status();
    }

    const CqemString& refresh = (*entry)[CqemSolEntry::kRefresh];
    // No value means 5 minutes, "daily" one millisecond less than a day, and anything else is read
    // as minutes. A text without a number gives 0, so the entry is due again at once.
    if (refresh.IsEmpty())
      nextCheck.AddTime(0, 5, 0, 0);
    else if (EqualsNoCase(refresh, "daily") || EqualsNoCase(refresh, "dayly"))
      nextCheck.AddTime(23, 59, 59, 999);
    else
      nextCheck.AddTime(0, std::atol(refresh.GetText()), 0, 0);

    std::vector<const CqemString*> urls;
    if (!(*entry)[CqemSolEntry::kUrl].IsEmpty()) urls.push_back(&(*entry)[CqemSolEntry::kUrl]);
    // All nine are listed, but the loop below stops at the first empty one: with URL1 and URL3
    // set, URL3 is not tried. An empty URL is left out here, so it does not hide URL1.
    for (int i = CqemSolEntry::kUrl1; i <= CqemSolEntry::kUrl9; ++i) urls.push_back(&(*entry)[i]);
    DWORD status = 0;
    const CqemString* used = nullptr;
    for (const CqemString* url : urls) {
      if (url->IsEmpty()) break;
      status = Fetch((*entry)[CqemSolEntry::kUrlSpecial], kDownloadToNamedFile, *url, compareData,
                     temp.name, localCrl, 1);
      // Failure codes have the top bit set and are negative as LONG, so only a real success ends
      // the search; 0 moves on to the next address as well.
      if (static_cast<LONG>(status) >= 1) {
        used = url;
        break;
      }
    }

    const auto failed = [&](DWORD result) -> DWORD {
      // The fetched start equals the local list. nextCheck still holds the refresh time and is
      // brought forward to the list's nextUpdate: with a refresh of 10 minutes and 3 minutes left,
      // the next check is due in 3. A list already expired at the start only causes a warning.
      if (result == QEM_E_DATA_EQUAL) {
        if (localNextUpdate.GetKind() == 0 && localNextUpdate.IsEarlier(nextCheck))
          nextCheck = localNextUpdate;
        if (localNextUpdate.GetKind() == 0 && localNextUpdate.IsEarlier(start)) {
          CqemString when;
          localNextUpdate.Format(when, "");
          ReportToCallback(
              &m_pfnMessage, kReportWarning,
              "CRL from URL '%s' already local but is too old (nextUpdate should be: %s)",
              (*entry)[CqemSolEntry::kUrl].GetText(), when.GetText());
        }
        return QEM_E_CRL_CURRENT;
      }
      // Other failures replace the refresh time: the next try is 5 minutes from now, even for a
      // daily entry.
      nextCheck = CqemTime::GetCurrentLocalTime();
      nextCheck.AddTime(0, 5, 0, 0);
      return result;
    };
    if (!used) return failed(status);

    CqemCrl crl;
    DWORD loaded = crl.LoadFile(temp.name.GetText());
    if (!CqemSucceeded(loaded)) {
      // The answer may be a PKCS #7 file with the list inside. It is unpacked into a second
      // temporary file, which replaces the first; inner is freed after the move, and otherwise its
      // file is deleted.
      CqemString inner = caFolder;
      if (inner.SetTempFileName("/qem") == QEM_S_OK) {
        if (CqemExtractCrlFromPkcs7(temp.name.GetText(), inner) == QEM_S_OK &&
            MoveFileExA(inner.GetText(), temp.name.GetText(), MOVEFILE_REPLACE_EXISTING))
          inner.Free();
        if (!inner.IsEmpty()) DeleteFileA(inner.GetText());
      }
      loaded = crl.LoadFile(temp.name.GetText());
      if (!CqemSucceeded(loaded)) return failed(loaded == 0 ? QEM_E_INVALID_PARAMETER : loaded);
    }
    // A list is stored (and may displace older ones) only when it is a list of the job's
    // issuer, signed with that issuer's key; a genuine list of another CA is no list of this one.
    if (!IsListOf(crl, issuers)) {
      CqemString name;
      crl.m_issuerName.GetText(name);
      name.Replace("\r\n", ", ");
      const std::string message = std::string("CRL from URL '") + used->GetText() + "' (issuer '" +
                                  name.GetText() +
                                  "') is no list of the job's issuer signed with its key: dropped";
      // The message holds texts from outside, so it is passed as an argument to "%s": a percent
      // sign in the URL, as in "%20", would otherwise be read as a format.
      ReportToCallback(&m_pfnMessage, kReportError, "%s", message.c_str());
      CqemString line;
      (void)CqemDebugLog(line, __FILE__, __LINE__, message.c_str());
      return failed(QEM_E_INVALID_PARAMETER);
    }

    if (crl.m_nextUpdate.GetKind() == 0 && crl.m_nextUpdate.IsEarlier(nextCheck))
      nextCheck = crl.m_nextUpdate;
    if (crl.m_nextUpdate.GetKind() == 0 && crl.m_nextUpdate.IsEarlier(start)) {
      CqemString when;
      crl.m_nextUpdate.Format(when, "");
      ReportToCallback(&m_pfnMessage, kReportWarning,
                       "CRL from URL '%s' loaded now is already too old (nextUpdate should be: %s)",
                       used->GetText(), when.GetText());
    }

    CqemString fileName;
    if (!TimeFileName(crl.m_thisUpdate, fileName)) return failed(QEM_E_INVALID_PARAMETER);
    CqemString stored = caFolder;
    stored.AppendString(fileName);
    crl.Reset();
    if (MoveFileExA(temp.name.GetText(), stored.GetText(), MOVEFILE_REPLACE_EXISTING))
      temp.name.Free();

    if (!(*entry)[CqemSolEntry::kCrlsIni].IsEmpty())
      WritePrivateProfileStringA("CRLs", "CRL", stored.GetText(),
                                 (*entry)[CqemSolEntry::kCrlsIni].GetText());
    if (!(*entry)[CqemSolEntry::kTool].IsEmpty())
      CqemRunToolCommands(&m_pfnMessage, (*entry)[CqemSolEntry::kTool], stored);

    // Stays 0 without an options client, and then old lists are removed. The bit of value 2 in the
    // option keeps them; a value of 1 or 4, for instance, does not.
    DWORD removeOld = 0;
    GetRemoveOld(removeOld);
    if ((removeOld & 2) == 0) RemoveOldCrls(caFolder, issuers);
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    ReportToCallback(&m_pfnMessage, kReportError, "Exception caught loading a CRL.");
    return QEM_E_EXCEPTION;
  }
}
