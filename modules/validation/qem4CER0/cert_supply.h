// CqemCertSupply: the certificate pool and issuer cache of the certificate-supply module.
//
// The pool holds the installation's trust anchors (core/trust's local sources) less the
// certificates qemSO.ini excludes; it is loaded on the first request and again only when the
// key-data folder's DE1.zip is newer than at the last load, or, when there is none, when any
// of its sources changed (CqemSourceStamp: the folders, the stores, the Data folder). The cache
// keeps the issuer chains built for earlier requests, keyed by the issuer Name they were built
// for; it holds at most kMaxChains, the oldest dropped first. Requests come from several
// threads (the kernel and the front modules), so pool and cache are taken under one lock.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/cert/cert_list.h"
#include "core/trust/source_stamp.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemOptionsClient;
struct CqemTrustAnchorFolders;

class CqemCertSupply final {
 public:
  static constexpr std::size_t kMaxChains = 256;

  // soIni: the path of Data/qemSO.ini beside the module; options: the module's.
  CqemCertSupply(std::string soIni, CqemOptionsClient& options);
  CqemCertSupply(const CqemCertSupply&) = delete;
  CqemCertSupply& operator=(const CqemCertSupply&) = delete;

  // One request (after the pool refresh), with kind the DoJob flags:
  //   no certificate        every pool certificate into result
  //   0x80000000            the chain cached for the certificate's issuer Name (built from the
  //                         pool when not cached: the issuers of each pool certificate of that
  //                         subject) into result
  //   0x80000001            the chain cached under the bytes of the certificate's DER image
  //                         (nothing when none is)
  //   any other             the certificate linked to its issuers in the pool, the chain cached;
  //                         result not filled
  // extra (may be null) joins result by the merge rule. 0x21000001, 0xE100FFFA without memory.
  DWORD Request(CqemCertList* result, CqemCertificate* certificate, CqemCertList* extra,
                DWORD kind);

  // For tests and the benchmark: how often the pool was loaded, and its size.
  std::size_t Loads() const;
  DWORD PoolCount() const;

 private:
  struct Chain {
    CqemString key;
    CqemCertList chain;
  };
  // Reloads the pool when the rule above says so.
  void Refresh();
  CqemSourceStamp SourceStamp(const CqemTrustAnchorFolders& folders) const;
  void Exclude();
  const Chain* Find(const CqemString& key) const;
  void Append(std::unique_ptr<Chain> chain);

  std::string m_soIni;
  CqemOptionsClient& m_options;
  mutable std::mutex m_lock;
  CqemCertList m_pool;
  std::vector<std::unique_ptr<Chain>> m_cache;  // oldest first
  std::optional<std::filesystem::file_time_type> m_archiveTime;
  CqemSourceStamp m_stamp;  // the sources as they were at the last load
  bool m_bLoaded = false;
  std::size_t m_loads = 0;
};
