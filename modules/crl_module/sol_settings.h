// CqemSolSettings: the CRL download configuration of qem4CRL0 (Data/qemSOL.ini) and the CRL download.
//
// Holds the proxy settings, the update-service address and one download entry per CA, owns the
// download object, and downloads the CRL of one entry into that CA's folder of the CRL folder:
// first from the update service when one is configured (an update package for the local list,
// or the whole list in a ZIP archive), then from the CA's own URLs. A downloaded list is stored
// only when it is a list of the job's issuer, signed with that issuer's key.
#pragma once

#include <array>
#include <vector>

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "modules/support/download/download.h"
#include "platform/os/types.h"

class CqemCertList;
class CqemOptionsClient;

// The texts of one download entry (a section of qemSOL.ini), by index.
struct CqemSolEntry {
  enum Index {
    kName = 0,
    kDescription,
    kType,
    kUrl,
    kDirectory,
    kFolder,
    kRefresh,
    kResult = 9,
    kCrlsIni = 10,
    kTool = 11,
    kUrlSpecial = 12,
    kUrl1 = 13,
    kUrl9 = 21,
  };
  std::array<CqemString, 22> text;
  CqemString& operator[](int index) { return text[index]; }
  const CqemString& operator[](int index) const { return text[index]; }
};

// Statuses of DownloadCrl besides 0x21000001.
inline constexpr DWORD QEM_E_CRL_CURRENT = 0xE100FFF4u;  // the local list is current

class CqemSolSettings final {
 public:
  CqemSolSettings();
  CqemSolSettings(const CqemSolSettings&) = delete;
  CqemSolSettings& operator=(const CqemSolSettings&) = delete;

  // Reads the file: 0x21000001 after the last section, 0 when it has none.
  DWORD Load(const char* iniPath);
  void SetOptionsClient(CqemOptionsClient* client) noexcept { m_pOptions = client; }
  const char* GetIniPath() const noexcept { return m_iniPath.GetText(); }

  // Option 48 (created, ends with a separator); 0xE100FFF3 without an options client.
  DWORD GetCrlFolder(CqemString& folder);
  // Option 0x60 as a number; 0xE100FFF3 without an options client.
  DWORD GetRemoveOld(DWORD& value);
  // The newest "*.crl" with a time as base name in the entry's folder of the CRL folder.
  DWORD FindLocalCrl(const CqemString& folder, CqemString& path);

  // One request road for one URL (see the README): download flags 2, the CRL URL, the compare
  // data (the local list's head), the target file, the local list, the package kind.
  DWORD Fetch(const CqemString& specialUrl, DWORD flags, const CqemString& crlUrl,
              const CqemString& compareData, CqemString& target, const CqemString& localCrl,
              DWORD packageKind);

  // Downloads the entry's CRL: 0x21000001 a new list stored, 0xE100FFF4 the local list is
  // current, 0xE100FFF9 no entry, 0xE100FFFF an exception, or the failure of the folder or
  // of the last request. issuers are the certificates whose lists the entry holds (the job's
  // issuer, and a cRLIssuer its distribution point names): a list is stored, and ranked and
  // removed with the folder's lists, only when its issuer name is the subject of one of them
  // and that certificate's key signed it; any other list (also a genuine one of another CA)
  // is dropped with a report and a debug-log line. nextCheck gets the time of the next check.
  DWORD DownloadCrl(CqemSolEntry* entry, CqemTime& nextCheck, CqemCertList* issuers);

  std::vector<CqemSolEntry>& Entries() noexcept { return m_entries; }
  CqemDownload& Download() noexcept { return m_download; }

  // The default regulator LDAP URL: entries with exactly this URL are neither loaded nor
  // downloaded.
  static const char* DefaultRegulatorUrl() noexcept;
  // The proxy credentials of the settings file, for the download object.
  static int ProxyCredentialCallback(char* user, char* password, DWORD flags, int data);

  DWORD m_dwLoaded = 0;
  CqemCredentialFunction m_pfnCredentials = nullptr;
  int m_nCredentialsData = 0;
  CqemMessageFunction m_pfnMessage = nullptr;
  DWORD m_bUseWinInet = 0;
  DWORD m_bSpecialOnly = 0;
  CqemString m_specialUrl;
  CqemString m_trustListUrl;
  CqemString m_kavrPath, m_ctlPath, m_pkdPath, m_cerPath, m_crlPath;
  DWORD m_dwRemoveOld = 0;

 private:
  void PrepareDownload();
  // The request URL: the special URL followed by the query.
  DWORD ServiceRequest(const CqemString& specialUrl, const CqemString& query,
                       const CqemString& compareData, CqemString& answerFile);
  DWORD SaveFirstZipEntry(const CqemString& answerFile, const CqemString& target);
  // Keeps the two lists of issuers (as DownloadCrl takes them) with the greatest thisUpdate;
  // see the README.
  void RemoveOldCrls(const CqemString& folder, CqemCertList* issuers);

  std::vector<CqemSolEntry> m_entries;
  CqemDownload m_download;
  CqemOptionsClient* m_pOptions = nullptr;
  CqemString m_iniPath;
  CqemString m_installFolder;
};
