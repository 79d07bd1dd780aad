// CqemPluginApp: the process-wide state of qem4CRL0 (folders, caches, certificate pool, settings).
#pragma once

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "modules/crl_module/crl_cache_entry.h"
#include "modules/crl_module/ocsp_cache.h"
#include "modules/crl_module/sol_settings.h"
#include "platform/os/types.h"

class CqemCrlJob;

class CqemPluginApp final {
 public:
  CqemPluginApp();
  CqemPluginApp(const CqemPluginApp&) = delete;
  CqemPluginApp& operator=(const CqemPluginApp&) = delete;

  // The module's initialize after the record checks: language, folders, settings, certificates.
  DWORD Initialize();
  // The revocation lookup of one job (see the README): the status, also stored in the job's
  // caller through the entry point.
  DWORD DoJob(CqemCrlJob& job, LONG flags);
  // The entry of the issuer Name DER, searched from the last one; null when none.
  CqemCrlCacheEntry* FindCrlCacheEntry(const CqemString& issuerName);

  CqemOptionsClient& Options() noexcept { return *m_options; }
  CqemSolSettings& Settings() noexcept { return m_settings; }
  const CqemString& ModuleFolder() const noexcept { return m_moduleFolder; }

  // Module-wide host interfaces (module tokens, CqemFindModule).
  DWORD m_dwHostInterface = 0;
  DWORD m_dwCertModule = 0;

  CqemLanguageDlls m_languages;
  CqemString m_crlFolder;
  CqemString m_certificateFolder;
  CqemString m_crlRequestFolder;
  std::vector<std::unique_ptr<CqemCrlCacheEntry>> m_crlCache;
  CqemString m_lastCertificateKey;
  CqemCertList m_certificatePool;
  // The locally trusted certificates (trust anchors), apart from the saved ones of the pool:
  // a responder among them may answer for any issuer.
  CqemCertList m_trustAnchors;
  CqemCertList m_trustListCertificates;
  CqemOcspCache m_ocspCache;
  // Answers from a verified responder produced ahead of the local clock (the clock is left alone).
  DWORD m_dwClockSkewNotes = 0;
  // Responders whose last request ran into the time-out, by route (the certificate's own
  // responder address, else its issuer's name), with the address the front asked and when
  // that was: not asked again until one more time-out has passed, so the further
  // certificates of a verification go on at once.
  struct SilentResponder {
    CqemString route;
    CqemString address;
    std::chrono::steady_clock::time_point since;
  };
  std::vector<SilentResponder> m_silentResponders;

 private:
  // The lookup's OCSP request through the host job interface (kernel job 0x2021).
  void RequestOcsp(CqemCrlJob& job, const class CqemCertificate& certificate,
                   const class CqemCertificate* issuer, const CqemString& key,
                   const CqemString& orsPath, DWORD& status);

  CqemString m_moduleFolder;
  std::unique_ptr<CqemOptionsClient> m_options;
  CqemSolSettings m_settings;
  DWORD m_dwComServerVersion = 0;
};

// The one application object, made on first use.
CqemPluginApp& CqemGetPluginApp();
