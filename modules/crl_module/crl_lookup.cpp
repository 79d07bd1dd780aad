// CqemPluginApp::DoJob: OCSP answer from the caches, the response file or the kernel, then the CRL.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/der/time_value.h"
#include "core/cert/cert_folders.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cert/dist_point.h"
#include "core/cert/dist_point_list.h"
#include "core/cert/general_name.h"
#include "core/config/com_server_version.h"
#include "core/config/module.h"
#include "core/config/module_job_run.h"
#include "core/config/module_token.h"
#include "core/base/der_cursor.h"
#include "core/hash/sha1.h"
#include "core/revocation/crl.h"
#include "modules/crl_module/cert_urls.h"
#include "modules/crl_module/crl_files.h"
#include "modules/crl_module/crl_job.h"
#include "modules/crl_module/ocsp_answer.h"
#include "modules/crl_module/plugin_app.h"
#include "modules/crl_module/safe_names.h"
#include "modules/support/download/prefer_http_url.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/file.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"
#include "platform/contract/verify_codes.h"

namespace {

constexpr BYTE kDirectoryName = 0xA4;  // GeneralName [4]

// The name's text with its lines joined by ", ".
CqemString JoinedLines(CqemString text) {
  text.Replace("\r\n", ", ");
  while (text.GetLength() >= 2 && std::strcmp(text.GetText() + text.GetLength() - 2, ", ") == 0)
    text.SetLength(text.GetLength() - 2);
  return text;
}

CqemString IssuerText(const CqemCertificate& c) {
  CqemString text;
  c.m_issuer.GetText(text);
  return JoinedLines(text);
}

CqemString SubjectText(const CqemCertificate& c) {
  CqemString text;
  c.m_subject.GetText(text);
  return JoinedLines(text);
}

CqemString SerialHex(const CqemCertificate& c) {
  CqemString hex;
  CqemDerCursor cursor;
  if (c.m_serialNumber.ReadTlv(cursor) == 0x02) c.m_serialNumber.ToHex(2, hex, &cursor);
  return hex;
}

CqemString Sha1Hex(const CqemString& bytes) {
  CqemSha1 sha;
  sha.Init();
  sha.Update(bytes.GetData(), static_cast<LONG>(bytes.GetLength()));
  sha.Final();
  BYTE digest[CqemSha1::kDigestSize];
  CqemString raw, hex;
  if (CqemSucceeded(sha.GetDigest(digest)) && raw.SetBytes(digest, sizeof(digest)) == 1)
    raw.ToHex(2, hex);
  return hex;
}

bool ReadBase64(const CqemString& text, CqemString& der) {
  CqemString source = text;
  return der.Base64Decode(source) == 1 && !der.IsEmpty();
}

// Option value; a missing option reads as 0.
DWORD Option(CqemOptionsClient& options, DWORD id) {
  DWORD value = 0;
  if (!CqemSucceeded(options.GetDword(id, value))) value = 0;
  return value;
}

// The mask shifted by 8 bits for every byte of the flags above the lowest one up to the highest
// non-zero byte, its low byte ANDed with the flags' low byte.
DWORD LevelMask(DWORD mask, ULONGLONG flags) {
  int shifts = 0;
  for (ULONGLONG rest = flags >> 8; rest != 0; rest >>= 8) ++shifts;
  const DWORD shifted = shifts >= 4 ? 0 : (mask >> (8 * shifts));
  return shifted & 0xFF & static_cast<DWORD>(flags & 0xFF);
}

bool RefreshIsNever(const CqemString& refresh) {
  return refresh.GetLength() == 5 && refresh.CompareNoCase("never", 5) == 0;
}

void AddRefresh(CqemTime& time, const CqemString& refresh) {
  if (refresh.IsEmpty() || (refresh.GetLength() == 5 && refresh.CompareNoCase("daily", 5) == 0) ||
      (refresh.GetLength() == 5 && refresh.CompareNoCase("dayly", 5) == 0)) {
    time.AddTime(23, 59, 59, 999);
    return;
  }
  if (RefreshIsNever(refresh)) return;
  time.AddTime(0, std::atol(refresh.GetText()), 0, 0);
}

// The certificates of the pool whose subject a directory name of the cRLIssuer of the
// certificate's distribution point is, as copies into out.
void AddNamedCrlIssuers(CqemCertificate& certificate, const CqemCertList& pool, CqemCertList& out) {
  (void)certificate.GetCrlDistributionPoint();
  const CqemGeneralNames& names = certificate.m_distributionPoints.m_issuerNames;
  for (DWORD n = 0; n < names.GetCount(); ++n) {
    const CqemGeneralName* name = names.GetAt(n);
    if (!name || name->m_bKind != kDirectoryName) continue;
    for (DWORD i = 0; i < pool.GetCount(); ++i) {
      const CqemCertificate* candidate = pool.GetAt(i);
      if (candidate && candidate->m_subjectName.IsEqual(name->m_value))
        (void)out.AddCopyUnique(*candidate);
    }
  }
}

CqemString FolderOf(const CqemString& path) {
  CqemString folder = path;
  const LONG cut = std::max(folder.ReverseFind('\\'), folder.ReverseFind('/'));
  folder.SetLength(cut >= 0 ? static_cast<DWORD>(cut + 1) : 0);
  return folder;
}

// The time-out of one OCSP request, in seconds (the OCSP jobs take seconds).
constexpr LONG kOcspTimeoutSeconds = 60;

// Which responder a request for the certificate goes to, as far as the module can tell: the
// certificate's own responder address, else its issuer (the front's settings go by issuer).
CqemString ResponderRoute(const CqemCertificate& certificate) {
  CqemString route;
  CqemCertificate copy(certificate);
  if (CqemSucceeded(copy.BuildStatusText(110, route)) && !route.IsEmpty()) return route;
  route = "issuer:";
  route.AppendString(certificate.m_issuerName);
  return route;
}

// The cache record of a judged answer (its response text is the caller's).
CqemOcspCacheEntry KeptRecord(const CqemString& key, const CqemOcspAnswer& judged) {
  CqemOcspCacheEntry record;
  record.key = key;
  record.producedAt = judged.producedAt;
  record.signerStatus = judged.signerStatus;
  record.revoked = judged.revoked;
  record.revocationTime = judged.revocationTime;
  record.windowFrom = judged.windowFrom;
  record.windowUntil = judged.windowUntil;
  return record;
}

// Whether a kept answer speaks for the check time: one produced at or after it (an empty check
// time is earlier than any); a revocation for every time from the revocation on, since a
// revocation is final; a good answer for the times of its window (thisUpdate to nextUpdate).
bool ServesCheckTime(const CqemOcspCacheEntry& record, const CqemTime& checkTime) {
  if (!checkTime.IsLater(record.producedAt)) return true;
  if (record.revoked)
    return record.revocationTime.GetKind() == 0 && record.revocationTime.IsNotLater(checkTime);
  return record.windowFrom.GetKind() == 0 && record.windowUntil.GetKind() == 0 &&
         record.windowFrom.IsNotLater(checkTime) && checkTime.IsEarlier(record.windowUntil);
}

// A kept answer younger than the lifetime in minutes (0: unlimited), by the present time.
bool WithinLifetime(const CqemTime& producedAt, DWORD lifetime) {
  if (lifetime == 0) return true;
  CqemTime until = producedAt;
  return until.AddTime(0, static_cast<LONG>(lifetime), 0, 0) == QEM_S_OK &&
         CqemTime::GetCurrentLocalTime().IsEarlier(until);
}

// The time a list file's name gives (its base name is a time text).
CqemTime NamedTime(const CqemString& path) {
  const CqemString folder = FolderOf(path);
  std::string name(path.GetText() + folder.GetLength(), path.GetLength() - folder.GetLength());
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  CqemTime time;
  (void)time.SetText(name.c_str());
  return time;
}

}  // namespace

void CqemPluginApp::RequestOcsp(CqemCrlJob& job, const CqemCertificate& certificate,
                                const CqemCertificate* issuer, const CqemString& key,
                                const CqemString& orsPath, DWORD& status) {
  m_lastCertificateKey = key;
  CqemModule* host = CqemFindModule(job.m_dwHostInterface);
  if (!host || !host->m_bLoaded) return;
  // A responder that just let a request run into the time-out is not asked again for a while:
  // each further certificate would wait the whole time-out once more.
  const auto now = std::chrono::steady_clock::now();
  const CqemString route = ResponderRoute(certificate);
  std::erase_if(m_silentResponders, [&](const SilentResponder& silent) {
    return now - silent.since >= std::chrono::seconds(kOcspTimeoutSeconds);
  });
  for (const SilentResponder& silent : m_silentResponders)
    if (silent.route.IsEqual(route)) {
      job.m_ocspResponder = silent.address;
      job.m_lOcspResponderStatus = kQemOcspNoAnswer;
      return;
    }
  // An export answers 0 when it stored its status in the last argument, else a failure code.
  CqemModuleJobRun run(*host, QEMJOB_JOB_GETOCSP);
  if (!run.Succeeded()) return;

  // The DER images, whatever form (DER, PEM, Base64) the caller handed in.
  CqemString text;
  text.Base64Encode(certificate.m_der);
  static_cast<void>(run.PutText(QEMJOB_NP_CERTIFICATE, text));
  text.Base64Encode(issuer ? issuer->m_der : job.m_issuerCertificate);
  static_cast<void>(run.PutText(QEMJOB_NP_ISSUERCERT, text));
  // The OCSP jobs take their time-out in seconds.
  static_cast<void>(run.PutI4(QEMJOB_NP_TIMEOUT, kOcspTimeoutSeconds));

  platform::OwnedVariant answer;
  // The kernel hands out good answers only; a revoked certificate's answer it leaves as evidence.
  const bool done = CqemSucceeded(run.Do(kQemDoJobNoDialogs));
  const bool revoked =
      !done && run.LastStored() == static_cast<LONG>(QEM_E_VERIFY_CERTIFICATE_FAILED);
  // Which responder the front asked and, without an answer to take, what it did: the
  // certificate's text names it.
  CqemString asked;
  if (CqemSucceeded(run.ReadText(QEMJOB_NP_URL, asked))) job.m_ocspResponder = asked;
  job.m_lOcspResponderStatus = kQemOcspNoAnswer;
  if (!done && !revoked) {
    platform::OwnedVariant said;
    if (CqemSucceeded(run.Get(QEMJOB_NP_OCSP_RESPONDER_STATUS, 0, said)) && said->vt == VT_I4)
      job.m_lOcspResponderStatus = said->lVal;
  }
  const auto waited = std::chrono::steady_clock::now() - now;
  if (!done && waited >= std::chrono::seconds(kOcspTimeoutSeconds - 1))
    m_silentResponders.push_back({route, job.m_ocspResponder, std::chrono::steady_clock::now()});
  if ((done || revoked) &&
      CqemSucceeded(run.Get(done ? QEMJOB_NP_OCSPRESPONSE : QEMJOB_NP_OCSP_REVOKED, 0, answer)) &&
      answer->vt == VT_BSTR && answer->bstrVal) {
    const std::string base64 =
        platform::Utf16ToUtf8(std::u16string_view(answer->bstrVal, SysStringLen(answer->bstrVal)));
    CqemString responseText, der;
    (void)responseText.SetBytes(base64.data(), static_cast<DWORD>(base64.size()));
    CqemOcspAnswer judged;
    if (ReadBase64(responseText, der))
      CqemJudgeOcspAnswer(der, certificate, issuer, m_certificatePool, &m_trustAnchors, judged,
                          Option(*m_options, 0x65));
    // Error statuses (tryLater and the rest), answers about other certificates and answers of
    // responders the issuer did not authorise are neither taken, cached nor saved.
    // An answer the module's own check refuses: its error status, else refused.
    if (!judged.usable && judged.decoded)
      job.m_lOcspResponderStatus = judged.responseStatus > 0 ? judged.responseStatus : 0;
    if (judged.usable) {
      job.m_ocspResponse = responseText;
      job.m_lOcspSignerStatus = judged.signerStatus;
      CqemOcspCacheEntry record = KeptRecord(key, judged);
      record.response = responseText;
      m_ocspCache.Store(record);
      // The clock is never set from a response; a verified responder ahead of the local
      // clock is only noted.
      if (job.m_lOcspSignerStatus == static_cast<LONG>(QEM_S_OK) &&
          CqemTime::GetCurrentLocalTime().IsEarlier(judged.producedAt))
        m_dwClockSkewNotes++;
      if (m_dwComServerVersion == 0) m_dwComServerVersion = CqemGetComServerVersion();
      if ((m_dwComServerVersion == 0x02050001u || m_dwComServerVersion == 0x02050101u) &&
          !job.m_checkTime.IsEmpty() && judged.revoked && judged.revocationTime.GetKind() == 0) {
        CqemString when;
        judged.revocationTime.Format(when, nullptr);
        if (when.Compare(job.m_checkTime.GetData(), job.m_checkTime.GetLength()) > 0)
          job.m_ocspResponse.Free();
      }
      if (!orsPath.IsEmpty() && !job.m_ocspResponse.IsEmpty())
        der.SaveFile(orsPath.GetText(), CREATE_ALWAYS);
    }
    status = QEM_S_OK;
  }
}

DWORD CqemPluginApp::DoJob(CqemCrlJob& job, LONG flags) {
  job.m_dwRunFlags = static_cast<DWORD>(flags);
  if (job.m_dwJobType != 0) return QEM_E_INVALID_PARAMETER;
  const CqemTime start = CqemTime::GetCurrentLocalTime();
  const ULONGLONG checkFlags = job.m_qwCheckFlags;

  CqemTime checkTime;
  if (!job.m_checkTime.IsEmpty()) checkTime.SetText(job.m_checkTime.GetText());
  if (checkFlags < 0x100) m_lastCertificateKey.Free();

  const DWORD removeOld = Option(*m_options, 0x60);
  DWORD ocspMask = Option(*m_options, 0x61);
  const DWORD lifetime = Option(*m_options, 0x65);
  DWORD downloadMask = Option(*m_options, 0x62);
  if (removeOld == 0 && ocspMask == 0 && downloadMask == 0) {
    ocspMask = 0x3FFF;
    downloadMask = 0xFFFFFFFFu;
  }
  job.m_bLocalOnly = (checkFlags >> 56) != 0 || (LevelMask(ocspMask, checkFlags) == 0 &&
                                                 LevelMask(downloadMask, checkFlags) == 0);

  CqemCertificate certificate;
  certificate.m_der = job.m_certificate;
  DWORD status = CqemSucceeded(certificate.Decode()) ? 1 : QEM_E_INVALID_PARAMETER;
  CqemCrlCacheEntry* cacheEntry = nullptr;
  std::unique_ptr<CqemCertificate> issuer;

  if (status == 1) {
    const CqemString issuerText = IssuerText(certificate);
    CqemString key = issuerText;
    key.Append(";");
    key.AppendString(SerialHex(certificate));
    cacheEntry = FindCrlCacheEntry(certificate.m_issuerName);
    if (!cacheEntry) {
      auto created = std::make_unique<CqemCrlCacheEntry>();
      created->issuerName = certificate.m_issuerName;
      cacheEntry = created.get();
      m_crlCache.push_back(std::move(created));
    }

    CqemString cerPath, orsPath;
    if (!m_certificateFolder.IsEmpty()) {
      cerPath = m_certificateFolder;
      cerPath.AppendString(CqemSafeFileName(key, ".cer"));
      certificate.m_der.SaveFile(cerPath.GetText(), CREATE_ALWAYS);
      orsPath = cerPath;
      orsPath.Append(".ors");
    }

    bool settled = (checkFlags >> 56) != 0;
    if (!job.m_issuerCertificate.IsEmpty()) {
      issuer = std::make_unique<CqemCertificate>();
      issuer->m_der = job.m_issuerCertificate;
      if (CqemSucceeded(issuer->Decode())) {
        certificate.m_issuers.Add(std::make_unique<CqemCertificate>(*issuer));
        if (issuer->m_issuerName.IsEqual(issuer->m_subjectName)) {
          job.m_bIssuerSelfSigned = 1;
          job.m_bIssuerInTrustList = m_trustListCertificates.FindLastMatch(*issuer) >= 0 ? 1 : 0;
          if (checkFlags & kQemCrlSelfSignedSettles) job.m_bSelfSignedIssuerSettles = 1;
        }
      } else {
        issuer.reset();
      }
    }
    const bool has4016 = certificate.HasExtension4016() == QEM_S_OK;
    if ((job.m_bIssuerSelfSigned && (checkFlags & kQemCrlSelfSignedSettles)) || has4016)
      settled = true;

    // Cached answer, or the response file beside the saved certificate.
    if (!settled) {
      CqemOcspCacheEntry record;
      bool use = false;
      if (m_ocspCache.Find(key, record)) {
        if (ServesCheckTime(record, checkTime)) {
          if (checkFlags & 1)
            use = record.revoked || WithinLifetime(record.producedAt, lifetime);
          else
            use = (checkFlags & (0x02 | 0x40 | 0x20 | 0x10 | 0x08)) != 0;
        }
      } else if (!orsPath.IsEmpty()) {
        CqemString der;
        CqemOcspAnswer judged;
        if (der.LoadFile(orsPath.GetText()) == 1)
          CqemJudgeOcspAnswer(der, certificate, issuer.get(), m_certificatePool, &m_trustAnchors,
                              judged, lifetime);
        if (judged.usable) {
          record = KeptRecord(key, judged);
          record.response.Base64Encode(der);
          use = ServesCheckTime(record, checkTime) && (record.revoked || !(checkFlags & 1) ||
                                                       WithinLifetime(record.producedAt, lifetime));
          if (use) m_ocspCache.Store(record);
        }
      }
      if (use) {
        job.m_ocspResponse = record.response;
        job.m_lOcspSignerStatus = record.signerStatus;
        m_lastCertificateKey = key;
        settled = true;
      }
    }
    if ((checkFlags & 0xFF) == 0 && m_lastCertificateKey.IsEqual(key) && !key.IsEmpty()) {
      job.m_ocspResponse.Free();
      settled = true;
    }

    CqemString httpUrl, ldapUrl;
    CqemFindCrlUrls(certificate, httpUrl, ldapUrl);
    if (!settled && (status == 0 || CqemSucceeded(status)) && !has4016 &&
        (LevelMask(ocspMask, checkFlags) != 0 ||
         (httpUrl.IsEmpty() && ldapUrl.IsEmpty() && job.m_bSelfSignedIssuerSettles == 0)))
      RequestOcsp(job, certificate, issuer.get(), key, orsPath, status);

    // The CRL part.
    if ((status == 0 || CqemSucceeded(status)) && job.m_ocspResponse.IsEmpty()) {
      httpUrl.PercentDecode(httpUrl);
      ldapUrl.PercentDecode(ldapUrl);
      const LONG query = ldapUrl.Find("?");
      if (query >= 0) ldapUrl.SetLength(static_cast<DWORD>(query));
      const bool firstIsHttp = CqemFirstCrlUrlIsHttp(certificate, httpUrl);

      CqemSolEntry* entry = nullptr;
      std::vector<CqemSolEntry>& entries = m_settings.Entries();
      for (CqemSolEntry& candidate : entries) {
        const bool match =
            (httpUrl.IsEmpty() && ldapUrl.IsEmpty())
                ? candidate[CqemSolEntry::kFolder].GetLength() == issuerText.GetLength() &&
                      candidate[CqemSolEntry::kFolder].CompareNoCase(issuerText.GetText(),
                                                                     issuerText.GetLength()) == 0
                : candidate[CqemSolEntry::kUrl].IsEqual(ldapUrl.IsEmpty() ? httpUrl : ldapUrl) != 0;
        if (match) {
          entry = &candidate;
          break;
        }
      }
      if (entry) {
        if (issuer) {
          CqemString folder = m_crlFolder;
          folder.AppendString((*entry)[CqemSolEntry::kFolder]);
          CreateDirectoryA(folder.GetText(), nullptr);
          folder.AppendChar('/');
          // Named by the certificate's issuer name (the issuer certificate's subject), not by
          // the issuer certificate's own issuer.
          CqemString name = issuerText;
          name.Append("-");
          name.AppendString(Sha1Hex(issuer->m_der));
          folder.AppendString(CqemSafeFileName(name, ".cer"));
          issuer->m_der.SaveFile(folder.GetText(), CREATE_ALWAYS);
        }
        status = QEM_S_OK;
      } else if ((!httpUrl.IsEmpty() || !ldapUrl.IsEmpty()) &&
                 certificate.m_issuers.GetCount() > 0) {
        const CqemCertificate& ca = *certificate.m_issuers.GetAt(0);
        const CqemString name = CqemSafeSectionName(SubjectText(ca));
        if (!name.IsEmpty()) {
          const CqemString folderName = CqemSafeFileName(name, "");
          CqemString folder = m_crlFolder;
          folder.AppendString(folderName);
          CreateDirectoryA(folder.GetText(), nullptr);
          folder.AppendChar('/');
          CqemString file = folderName;
          file.Append("-");
          file.AppendString(Sha1Hex(ca.m_der));
          file.Append(".cer");
          folder.AppendString(file);
          ca.m_der.SaveFile(folder.GetText(), CREATE_ALWAYS);

          const char* ini = m_settings.GetIniPath();
          const bool http = !httpUrl.IsEmpty() && CqemPreferHttpUrl(ini, firstIsHttp);
          const char* section = name.GetText();
          WritePrivateProfileStringA(section, "Description", section, ini);
          WritePrivateProfileStringA(section, "Type", "CRL", ini);
          WritePrivateProfileStringA(section, "Directory", "CRLs", ini);
          WritePrivateProfileStringA(section, "Folder", folderName.GetText(), ini);
          WritePrivateProfileStringA(section, "URL", http ? httpUrl.GetText() : ldapUrl.GetText(),
                                     ini);
          WritePrivateProfileStringA(section, "Refresh", "10", ini);

          CqemSolEntry created;
          created[CqemSolEntry::kName] = name;
          created[CqemSolEntry::kDescription] = name;
          created[CqemSolEntry::kType] = "CRL";
          created[CqemSolEntry::kUrl] = httpUrl.IsEmpty() ? ldapUrl : httpUrl;
          created[CqemSolEntry::kDirectory] = "CRLs";
          created[CqemSolEntry::kFolder] = folderName;
          created[CqemSolEntry::kRefresh] = "30";
          entries.push_back(std::move(created));
          entry = &entries.back();
          status = QEM_S_OK;
        }
      }

      if ((status == 0 || CqemSucceeded(status)) && job.m_ocspResponse.IsEmpty() &&
          LevelMask(downloadMask, checkFlags) != 0 && entry) {
        bool download = true;
        if (cacheEntry) {
          if (cacheEntry->crlFolder.IsEmpty()) {
            cacheEntry->crlFolder = m_crlFolder;
            cacheEntry->crlFolder.AppendString((*entry)[CqemSolEntry::kFolder]);
            cacheEntry->crlFolder.AppendChar('/');
          }
          bool loaded = false;
          if (CqemFindNewestCrlInFolder(cacheEntry->crlFolder.GetText(), job.m_crlFile) ==
              QEM_S_OK) {
            if (!cacheEntry->crl || !cacheEntry->loadedFile.IsEqual(job.m_crlFile)) {
              cacheEntry->crl = std::make_unique<CqemCrl>();
              if (cacheEntry->crl->ParseFile(job.m_crlFile.GetText()) == 1) {
                cacheEntry->loadedFile = job.m_crlFile;
                loaded = true;
              } else {
                cacheEntry->crl.reset();
                cacheEntry->loadedFile.Free();
              }
            } else {
              loaded = true;
            }
          }
          if (loaded) {
            const CqemString& refresh = (*entry)[CqemSolEntry::kRefresh];
            CqemTime due = cacheEntry->lastDownload.GetKind() == 0 ? cacheEntry->lastDownload
                                                                   : cacheEntry->crl->m_thisUpdate;
            AddRefresh(due, refresh);
            const CqemTime& nextUpdate = cacheEntry->crl->m_nextUpdate;
            if (nextUpdate.GetKind() == 0 && nextUpdate.IsNotLater(start))
              download = true;
            else
              download = !(RefreshIsNever(refresh) || due.IsLater(start));
          }
        }
        if (download &&
            !(*entry)[CqemSolEntry::kUrl].IsEqualText(CqemSolSettings::DefaultRegulatorUrl()) &&
            !RefreshIsNever((*entry)[CqemSolEntry::kRefresh])) {
          // Only lists of the job's issuer are stored: its own, and those of a cRLIssuer that
          // the certificate's distribution point names.
          CqemCertList listIssuers;
          if (issuer) listIssuers.Add(std::make_unique<CqemCertificate>(*issuer));
          AddNamedCrlIssuers(certificate, m_certificatePool, listIssuers);
          CqemTime nextCheck;
          const DWORD downloaded = m_settings.DownloadCrl(entry, nextCheck, &listIssuers);
          if (CqemSucceeded(downloaded) || downloaded == QEM_E_CRL_CURRENT) {
            if (cacheEntry) cacheEntry->lastDownload = start;
          }
        }
      }
    }
  }

  // The newest local list of the issuer.
  job.m_crlFile.Free();
  if (cacheEntry && !cacheEntry->crlFolder.IsEmpty()) {
    const DWORD found = CqemFindNewestCrlInFolder(cacheEntry->crlFolder.GetText(), job.m_crlFile);
    if (found == QEM_S_OK) status = QEM_S_OK;
    // The entry's folder may be one this job has just made: a newer list that the installation
    // holds in another folder of the issuer is named instead.
    CqemString held;
    if (!job.m_issuerCertificate.IsEmpty() &&
        CqemFindNewestCrlForIssuer(m_crlFolder, job.m_issuerCertificate, held) == QEM_S_OK &&
        (job.m_crlFile.IsEmpty() || NamedTime(held).IsLater(NamedTime(job.m_crlFile)))) {
      job.m_crlFile = held;
      status = QEM_S_OK;
    }
  } else {
    const DWORD found =
        CqemFindNewestCrlForIssuer(m_crlFolder, job.m_issuerCertificate, job.m_crlFile);
    if (found == QEM_S_OK) {
      status = QEM_S_OK;
      if (cacheEntry) cacheEntry->crlFolder = FolderOf(job.m_crlFile);
    } else if (status == 0) {
      status = found;
    }
  }
  return status;
}
