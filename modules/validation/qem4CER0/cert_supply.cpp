// CqemCertSupply: the pool's refresh and exclusions, and the four request kinds.
#include "modules/validation/qem4CER0/cert_supply.h"

#include <cctype>
#include <new>

#include "core/base/ini_read.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/options_client.h"
#include "core/crypto/crypto_provider.h"
#include "core/trust/trust_anchors.h"
#include "modules/support/frame/module_frame.h"
#include "modules/validation/common/validation_ids.h"
#include "platform/os/ascii_case.h"
#include "platform/os/folders.h"

namespace {

// Keeps a pool of trust-anchor certificates and a cache of issuer chains, and answers requests
// from both. Request takes the lock, lets Refresh decide whether the pool must be read again, and
// then adds the pool to the result, looks up or builds a chain, or links the caller's certificate
// to its issuers. A reload empties the pool, loads it and then runs Exclude, so requests see it
// already filtered. The private methods take no lock themselves and rely on Request holding it.
constexpr const char* kArchive = "DE1.zip";
constexpr const char* kExcludedSection = "Certificates";
constexpr const char* kKept = "null";
constexpr DWORD kDigestSha1 = 1212;
constexpr int kHexKind = 2;
constexpr int kEveryPath = 0;

std::string Str(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

// The depth of the sub-folders the loaders read: the folder's files and its sub-folders' files.
constexpr int kSourceDepth = 1;


}  // namespace

CqemCertSupply::CqemCertSupply(std::string soIni, CqemOptionsClient& options)
    : m_soIni(std::move(soIni)), m_options(options) {}

std::size_t CqemCertSupply::Loads() const {
  const std::lock_guard guard(m_lock);
  return m_loads;
}

DWORD CqemCertSupply::PoolCount() const {
  const std::lock_guard guard(m_lock);
  return m_pool.GetCount();
}

void CqemCertSupply::Refresh() {
  CqemTrustAnchorFolders folders;
  // A folder option that cannot be read counts as no folder, so the load goes on with what is
  // left.
  if (!CqemSucceeded(m_options.GetPkdFolder(folders.keyDataFolder))) folders.keyDataFolder.Free();
  if (!CqemSucceeded(m_options.GetTrustListFolder(folders.trustListFolder)))
    folders.trustListFolder.Free();

  std::optional<std::filesystem::file_time_type> archive;
  if (!folders.keyDataFolder.IsEmpty()) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(
        std::filesystem::path(Str(folders.keyDataFolder)) / kArchive, error);
    // A missing archive, or one whose time cannot be read, leaves archive empty, and the source
    // stamp then decides about a reload.
    if (!error) archive = time;
  }
  // An archive replaced by an older file does not count as new.
  if (m_bLoaded && archive && m_archiveTime && *archive <= *m_archiveTime) return;
  // Taken before loading: a file changed while the pool loads counts at the next request.
  CqemSourceStamp stamp = SourceStamp(folders);
  // An archive that gets this far forces a reload whatever the stamp says: with 10:00 kept from
  // the last load, a time of 10:00 has returned above and 10:01 comes through.
  if (m_bLoaded && !archive && stamp.Matches(m_stamp)) return;
  if (archive) m_archiveTime = archive;
  m_stamp = std::move(stamp);
  m_pool.DeleteAll();
  // The status is dropped: whatever was read, even nothing, is the pool until the rules above ask
  // for another load.
  static_cast<void>(CqemLoadLocalTrustAnchors(m_pool, folders, nullptr));
  Exclude();
  m_bLoaded = true;
  ++m_loads;
}

CqemSourceStamp CqemCertSupply::SourceStamp(const CqemTrustAnchorFolders& folders) const {
  CqemSourceStamp stamp;
  for (const CqemString* folder : {&folders.keyDataFolder, &folders.trustListFolder})
    if (!folder->IsEmpty()) stamp.AddFolder(Str(*folder), kSourceDepth);
  // The "Root" and "CA" stores, and the Data folder of qemSO.ini, the trust-list root key and
  // the key that checks both.
  stamp.AddFolder(platform::UserConfigDir() + "certstore", 0);
  stamp.AddFolder(platform::RootDir() + "certstore", 0);
  stamp.AddFolder(std::filesystem::path(m_soIni).parent_path().string(), 0);
  return stamp;
}

void CqemCertSupply::Exclude() {
  // Counting down keeps the index right, since RemoveAt(i) disturbs only places already visited.
  // With three certificates i runs 2, 1, 0, and with none the loop does not start.
  for (DWORD i = m_pool.GetCount(); i-- > 0;) {
    const CqemCertificate* certificate = m_pool.GetAt(i);
    CqemString digest, hex;
    if (!CqemSucceeded(CqemCryptoProvider::Instance().Digest(kDigestSha1, certificate->m_der, digest)) ||
        !CqemSucceeded(digest.ToHex(kHexKind, hex)))
      continue;
    std::string key = Str(hex);
    key = platform::LowerAsciiText(key);
    CqemString value;
    // A missing (or empty) key keeps the certificate; any value but "null" removes it.
    if (!CqemSucceeded(CqemReadIniString(m_soIni.c_str(), kExcludedSection, key.c_str(), value,
                                         kKept)) ||
        value.IsEmpty() || Str(value) == kKept)
      continue;
    static_cast<void>(m_pool.RemoveAt(static_cast<LONG>(i)));
  }
}

// Searches newest first, because the linking branch of Request appends without looking for an
// equal key, and the latest chain has to win. The pointer leads into the cache and is valid only
// until Append drops that chain.
const CqemCertSupply::Chain* CqemCertSupply::Find(const CqemString& key) const {
  for (auto it = m_cache.rbegin(); it != m_cache.rend(); ++it)
    if ((*it)->key.IsEqual(key)) return it->get();
  return nullptr;
}

void CqemCertSupply::Append(std::unique_ptr<Chain> chain) {
  if (m_cache.size() >= kMaxChains) m_cache.erase(m_cache.begin());
  m_cache.push_back(std::move(chain));
}

DWORD CqemCertSupply::Request(CqemCertList* result, CqemCertificate* certificate,
                              CqemCertList* extra, DWORD kind) {
  try {
    const std::lock_guard guard(m_lock);
    Refresh();
    DWORD status = QEM_S_OK;
    if (!certificate) {
      if (result) static_cast<void>(result->AddAllUnique(&m_pool));
    } else if (kind == QEMJOB_FLAG_CER_BY_KEY || kind == QEMJOB_FLAG_CER_BY_ISSUERNAME) {
      const CqemString& key =
          kind == QEMJOB_FLAG_CER_BY_KEY ? certificate->m_der : certificate->m_issuerName;
      if (const Chain* hit = Find(key)) {
        if (result) static_cast<void>(result->AddAllUnique(&hit->chain));
      } else if (kind == QEMJOB_FLAG_CER_BY_ISSUERNAME) {
        auto chain = std::make_unique<Chain>();
        chain->key = certificate->m_issuerName;
        for (DWORD i = m_pool.GetCount(); i-- > 0;) {
          const CqemCertificate* candidate = m_pool.GetAt(i);
          if (!candidate->m_subjectName.IsEqual(certificate->m_issuerName)) continue;
          // The issuer links are set on a copy and not on the pool's own entry. Several pool
          // certificates may bear the wanted subject, and their chains are gathered into one.
          CqemCertificate copy(*candidate);
          static_cast<void>(copy.FindIssuers(&m_pool));
          static_cast<void>(copy.CollectIssuers(chain->chain, kEveryPath));
        }
        if (result) static_cast<void>(result->AddAllUnique(&chain->chain));
        // The result is filled before this line, since the move leaves chain empty.
        Append(std::move(chain));
      }
    } else {
      auto chain = std::make_unique<Chain>();
      chain->key = certificate->m_issuerName;
      // This links the caller's own certificate, unlike the copy above, so the links remain after
      // the request.
      static_cast<void>(certificate->FindIssuers(&m_pool));
      static_cast<void>(certificate->CollectIssuers(chain->chain, kEveryPath));
      Append(std::move(chain));
    }
    // From RunRequest, extra comes only without a certificate, so its entries join the result
    // after the pool's.
    if (result && extra) static_cast<void>(result->AddAllUnique(extra));
    return status;
  } catch (const std::bad_alloc&) {
    // Only lack of memory becomes a status here; other exceptions pass on to the RunExport around
    // DoJob.
    qem::frame::Log("CER0: out of memory in a request");
    return QEM_E_MEMORY;
  }
}
