// CqemLocalAnchorCache: the local sources' anchors with the stamp they were loaded under.
#include "core/trust/local_anchor_cache.h"

#include <new>
#include <system_error>
#include <utility>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/ident/data_files.h"
#include "platform/os/folders.h"

namespace {

// The loaders read a folder's files and those of its sub-folders.
constexpr int kSourceDepth = 1;

std::string Text(const CqemString& s) { return s.IsEmpty() ? std::string() : std::string(s.GetText(), s.GetLength()); }

CqemSourceStamp StampOf(const CqemTrustAnchorFolders& folders) {
  CqemSourceStamp stamp;
  for (const CqemString* folder : {&folders.keyDataFolder, &folders.trustListFolder})
    if (!folder->IsEmpty()) stamp.AddFolder(Text(*folder), kSourceDepth);
  stamp.AddFolder(platform::UserConfigDir() + "certstore", 0);
  stamp.AddFolder(platform::RootDir() + "certstore", 0);
  CqemString library;
  if (CqemGetDataFiles().GetLibraryFolder(library) == QEM_S_OK) stamp.AddFolder(Text(library) + "Data", 0);
  return stamp;
}

}  // namespace

CqemLocalAnchorCache& CqemLocalAnchorCache::Shared() {
  static CqemLocalAnchorCache shared;
  return shared;
}

std::size_t CqemLocalAnchorCache::Loads() const {
  std::lock_guard lock(m_lock);
  return m_loads;
}

DWORD CqemLocalAnchorCache::Load(CqemCertList& list, const CqemTrustAnchorFolders& folders,
                                 CqemCertList* extra) noexcept {
  if (list.GetCount() != 0) return CqemLoadLocalTrustAnchors(list, folders, extra);
  try {
    // The root key as it may be read now: a checker that refuses it (or another key) changes
    // which trust lists count.
    CqemString rootKey;
    static_cast<void>(CqemGetTrustListRootKey(rootKey));
    std::string sources = Text(folders.keyDataFolder) + '\0' + Text(folders.trustListFolder) + '\0' + Text(rootKey);
    // Taken before loading: a file changed while the list loads counts at the next question.
    CqemSourceStamp stamp = StampOf(folders);
    std::lock_guard lock(m_lock);
    if (!m_bLoaded || sources != m_sources || !stamp.Matches(m_stamp)) {
      m_bLoaded = false;
      m_kept.DeleteAll();
      static_cast<void>(CqemLoadLocalTrustAnchors(m_kept, folders, nullptr));
      m_sources = std::move(sources);
      m_stamp = std::move(stamp);
      m_bLoaded = true;
      ++m_loads;
    }
    for (DWORD i = 0; i < m_kept.GetCount(); ++i)
      if (const CqemCertificate* certificate = m_kept.GetAt(i)) static_cast<void>(list.AddCopyUnique(*certificate));
  } catch (const std::bad_alloc&) {
    qem::NoteCaught(__func__);
    list.DeleteAll();
    return CqemLoadLocalTrustAnchors(list, folders, extra);
  } catch (const std::system_error&) {
    qem::NoteCaught(__func__);
    list.DeleteAll();
    return CqemLoadLocalTrustAnchors(list, folders, extra);
  }
  if (extra) static_cast<void>(list.AddAllUnique(extra));
  return QEM_S_OK;
}
