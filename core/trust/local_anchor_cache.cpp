// CqemLocalAnchorCache: the local sources' anchors with the stamp they were loaded under.
#include "core/trust/local_anchor_cache.h"

#include <cstdint>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/ident/data_files.h"
#include "platform/os/folder_watch.h"
#include "platform/os/folders.h"

namespace {

// The loaders read a folder's files and those of its sub-folders.
constexpr int kSourceDepth = 1;

std::string Text(const CqemString& s) { return s.IsEmpty() ? std::string() : std::string(s.GetText(), s.GetLength()); }

// The folders the stamp lists: those read to kSourceDepth, then those read alone.
struct SourceFolders {
  std::vector<std::string> deep, flat;
};

SourceFolders FoldersOf(const CqemTrustAnchorFolders& folders) {
  SourceFolders list;
  for (const CqemString* folder : {&folders.keyDataFolder, &folders.trustListFolder})
    if (!folder->IsEmpty()) list.deep.push_back(Text(*folder));
  list.flat.push_back(platform::UserConfigDir() + "certstore");
  list.flat.push_back(platform::RootDir() + "certstore");
  CqemString library;
  if (CqemGetDataFiles().GetLibraryFolder(library) == QEM_S_OK) list.flat.push_back(Text(library) + "Data");
  return list;
}

CqemSourceStamp StampOf(const SourceFolders& folders) {
  CqemSourceStamp stamp;
  for (const std::string& folder : folders.deep) stamp.AddFolder(folder, kSourceDepth);
  for (const std::string& folder : folders.flat) stamp.AddFolder(folder, 0);
  return stamp;
}

// The watch's count over all the folders; 0 when any set cannot be watched.
std::uint64_t WatchCount(const SourceFolders& folders) {
  platform::FolderWatch& watch = platform::FolderWatch::Shared();
  const std::uint64_t deep = folders.deep.empty() ? 0 : watch.Count(folders.deep, kSourceDepth);
  const std::uint64_t flat = watch.Count(folders.flat, 0);
  if (flat == 0 || (!folders.deep.empty() && deep != flat)) return 0;
  return flat;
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
    // While the folder watch vouches that nothing under them changed, they are not listed.
    const SourceFolders sourceFolders = FoldersOf(folders);
    const std::uint64_t watched = WatchCount(sourceFolders);
    std::unique_lock lock(m_lock);
    const bool unchanged = m_bLoaded && sources == m_sources && watched != 0 && watched == m_watched;
    if (!unchanged) {
      lock.unlock();
      CqemSourceStamp stamp = StampOf(sourceFolders);
      lock.lock();
      if (!m_bLoaded || sources != m_sources || !stamp.Matches(m_stamp)) {
        m_bLoaded = false;
        m_kept.DeleteAll();
        static_cast<void>(CqemLoadLocalTrustAnchors(m_kept, folders, nullptr));
        m_sources = std::move(sources);
        m_stamp = std::move(stamp);
        m_bLoaded = true;
        ++m_loads;
      }
      m_watched = watched;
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
