// CqemLocalAnchorCache: the trust anchors of the local sources, kept while the sources stay as they were.
//
// Without the certificate-supply module every verification (and every revocation list's issuer
// search within it) loaded the local sources again: the key-data and trust-list folders with
// their archives, the "Root" and "CA" stores and the signed trust lists, each file read and
// decoded. The list is kept with a CqemSourceStamp of those folders (and the library's Data
// folder, which holds the trust-list root key) and the root key as the data-file checker lets
// it be read, and loaded again when any of them differs: a file added, removed or rewritten
// counts at the next question. Where the folder watch (platform/os/folder_watch.h) vouches for
// the folders, they are listed again only once it saw a change. Safe from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/cert/cert_list.h"
#include "core/trust/source_stamp.h"
#include "core/trust/trust_anchors.h"

class CqemLocalAnchorCache final {
 public:
  // The one CqemInitTrustAnchors uses.
  static CqemLocalAnchorCache& Shared();

  // CqemLoadLocalTrustAnchors(list, folders, extra): for an empty list copies of the kept
  // anchors (loaded again first when the sources changed), then extra through the merge rule;
  // a list that holds certificates already is loaded into as before. 0x21000001.
  DWORD Load(CqemCertList& list, const CqemTrustAnchorFolders& folders, CqemCertList* extra) noexcept;
  // How often the sources were loaded into the kept list: how tests see the cache work.
  std::size_t Loads() const;

 private:
  mutable std::mutex m_lock;
  bool m_bLoaded = false;
  std::string m_sources;  // the folders and the root key the kept list was loaded with
  CqemSourceStamp m_stamp;
  std::uint64_t m_watched = 0;  // the folder watch's count when m_stamp was taken; 0: none
  CqemCertList m_kept;
  std::size_t m_loads = 0;
};
