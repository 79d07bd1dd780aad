// The serial index of a revocation list's entries and the process-wide cache of such indexes.
#include "core/revocation/internal/entry_index.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <new>
#include <system_error>
#include <tuple>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/extension_list.h"
#include "core/base/der_cursor.h"
#include "core/der/der_file.h"
#include "core/ident/suite_ids.h"
#include "core/der/der_tags.h"

namespace qem::revocation {
namespace {

constexpr LONG kQemIdCertificateIssuer = 2029;
// A ninth index pushes the least recently used one out; callers still holding it keep it alive
// through their shared_ptr.
constexpr size_t kCachedFiles = 8;

// A changed size or modification time makes a different key, so a replaced file gets a new index
// and the old one ages out of the cache. The offset and the indirect flag belong to it because
// they change what Build produces from the same bytes.
struct Key {
  std::string path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified;
  DWORD entriesOffset = 0;
  bool indirect = false;
  bool operator==(const Key& other) const {
    return std::tie(path, size, modified, entriesOffset, indirect) ==
           std::tie(other.path, other.size, other.modified, other.entriesOffset, other.indirect);
  }
};


// The reasonCode (1 to 8) of an entry's extensions; -1 otherwise.
LONG ReasonOf(const CqemExtensionList& extensions) {
  CqemExtension* reason = nullptr;
  if (!extensions.FindExtension(kQemIdReasonCode, &reason) || !reason) return -1;
  const CqemString& value = reason->m_value;
  CqemDerCursor octets;
  // The extension value is an OCTET STRING around an ENUMERATED: 04 03 0A 01 04 gives reason 4.
  if (octets.ReadNext(value) != kTagOctetString) return -1;
  CqemDerCursor code;
  code.SetToElement(octets);
  if (code.ReadNext(value) != kTagEnumerated || code.m_dwContentLength != 1) return -1;
  const LONG n = value.GetData()[code.m_dwContentOffset];
  // 0 (unspecified) and values above 8 end up as -1, the same as an entry without the extension.
  return n >= 1 && n <= 8 ? n : -1;
}

// The certificateIssuer names of an entry's extensions, when it carries one.
bool CertificateIssuer(const CqemString& entries, const CqemDerCursor& extensionsElement,
                       std::string& out) {
  CqemString element;
  if (entries.GetTlv(element, extensionsElement) != 1) return false;
  CqemExtensionList extensions;
  if (extensions.ReadDer(element) != QEM_S_OK) return false;
  CqemExtension* issuer = nullptr;
  if (!extensions.FindExtension(kQemIdCertificateIssuer, &issuer) || !issuer) return false;
  CqemDerCursor octets;
  if (octets.ReadNext(issuer->m_value) != kTagOctetString) return false;
  out.assign(reinterpret_cast<const char*>(issuer->m_value.GetData()) + octets.m_dwContentOffset,
             octets.m_dwContentLength);
  return true;
}

std::shared_ptr<EntryIndex> Build(const char* path, DWORD entriesOffset, bool indirect) {
  CqemDerFile file;
  if (file.Open(path) != QEM_S_OK || file.SetPosition(entriesOffset) != 0 ||
      file.ReadNext() != kTagSequence)
    return nullptr;
  // The file object is needed only for the header; the content is then loaded in one block, and
  // the cursor offsets below are relative to that block.
  const DWORD contentStart = file.GetContentStart();
  const DWORD contentLength = file.GetContentLength();
  (void)file.Close();
  if (contentLength == 0) return nullptr;
  CqemString entries;
  if (entries.LoadFile(path, contentStart, contentLength) != 1 ||
      entries.GetLength() != contentLength)
    return nullptr;

  auto index = std::make_shared<EntryIndex>();
  CqemDerCursor entry;
  LONG tag = entry.ReadNext(entries);
  if (tag != kTagSequence) return nullptr;
  LONG group = -1;
  for (; tag == kTagSequence; tag = entry.ReadNext(entries)) {
    CqemDerCursor field;
    field.SetToElement(entry);
    if (field.ReadNext(entries) != kTagInteger) break;
    // The serial is kept as its whole element, tag and length bytes included, so a look-up must
    // pass the same form. For 02 01 05 at offset 2 the position after reading is 5 and the length
    // 3.
    const DWORD serialStart = field.GetElementOffset();
    const DWORD serialLength = field.m_dwPosition - serialStart;
    const LONG dateTag = field.ReadNext(entries);
    if (dateTag != 23 && dateTag != 24) break;
    CqemString dateElement;
    (void)dateElement.SetViewOfTlv(entries, &field);
    const CqemTime date(dateElement);
    DWORD extensionsOffset = 0;
    DWORD extensionsLength = 0;
    LONG reason = -1;
    if (field.ReadNext(entries) == kTagSequence) {
      CqemString extensionsElement;
      (void)extensionsElement.SetViewOfTlv(entries, &field);
      extensionsOffset = field.GetElementOffset();
      extensionsLength = extensionsElement.GetLength();
      CqemExtensionList extensions;
      if (extensions.ReadDer(extensionsElement) == QEM_S_OK) reason = ReasonOf(extensions);
      // RFC 5280 5.3.3: in an indirect list a certificateIssuer applies to this entry and the
      // ones after it until the next one.
      std::string names;
      // Names are stored once and entries refer to them by index. If the second and fourth of four
      // entries carry an issuer, the groups are -1, 0, 0, 1.
      if (indirect && CertificateIssuer(entries, field, names)) {
        index->issuerGroups.push_back(std::move(names));
        group = static_cast<LONG>(index->issuerGroups.size() - 1);
      }
    }
    const DWORD entryStart = entry.GetElementOffset();
    const std::string_view serial(reinterpret_cast<const char*>(entries.GetData()) + serialStart,
                                  serialLength);
    // Two bases are mixed here: the entry offset counts from the start of the file (content at
    // 500, entry at 40 gives 540), the serial and extension offsets from the start of the loaded
    // content.
    index->entries.push_back({EntryIndex::KeyOf(serial), contentStart + entryStart,
                              entry.m_dwPosition - entryStart, serialStart, serialLength, group,
                              extensionsOffset, extensionsLength, reason, date});
  }
  index->entries.shrink_to_fit();
  // The bytes must be in place before the sort: its comparison takes serials from index->bytes,
  // and Find relies on the same order later.
  index->bytes.MoveFrom(entries);
  index->bytesStart = contentStart;
  const EntryIndex& sorted = *index;
  // Stable, because entries with the same serial must stay in file order, as Find returns them.
  std::stable_sort(index->entries.begin(), index->entries.end(),
                   [&sorted](const EntryIndex::Entry& a, const EntryIndex::Entry& b) {
                     return sorted.Before(a, b.serialKey, sorted.Serial(b));
                   });
  return index;
}

}  // namespace

std::shared_ptr<const EntryIndex> EntryIndex::ForFile(const char* path, DWORD entriesOffset,
                                                      bool indirect) {
  if (!path || !*path || entriesOffset == 0) return nullptr;
  try {
    std::error_code error;
    Key key;
    key.path = std::filesystem::absolute(path, error).string();
    if (error) return nullptr;
    key.size = std::filesystem::file_size(path, error);
    if (error) return nullptr;
    key.modified = std::filesystem::last_write_time(path, error);
    if (error) return nullptr;
    key.entriesOffset = entriesOffset;
    key.indirect = indirect;

    static std::mutex lock;
    static std::list<std::pair<Key, std::shared_ptr<const EntryIndex>>> cache;  // most recent first
    {
      const std::lock_guard<std::mutex> guard(lock);
      for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (!(it->first == key)) continue;
        // Relinks the node without copying or allocating, which keeps the list ordered by last
        // use.
        cache.splice(cache.begin(), cache, it);
        return cache.front().second;
      }
    }
    // Built outside the lock: two threads may build the same index once each, never wrongly.
    std::shared_ptr<const EntryIndex> built = Build(path, entriesOffset, indirect);
    if (!built) return nullptr;
    const std::lock_guard<std::mutex> guard(lock);
    cache.emplace_front(std::move(key), built);
    if (cache.size() > kCachedFiles) cache.pop_back();
    return built;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::pair<const EntryIndex::Entry*, const EntryIndex::Entry*> EntryIndex::Find(
    std::string_view serial) const noexcept {
  const ULONGLONG key = KeyOf(serial);
  // The serial's key is computed once for the search; Before and Equals compare bytes only when a
  // longer serial shares it.
  const auto first = std::lower_bound(
      entries.begin(), entries.end(), serial,
      [this, key](const Entry& a, std::string_view b) { return Before(a, key, b); });
  // Equal serials are rare (indirect lists): walk on instead of a second search.
  auto last = first;
  while (last != entries.end() && Equals(*last, key, serial)) ++last;
  if (first == last) return {nullptr, nullptr};
  // A half-open range: matches at 4 and 5 give pointers to 4 and 6. The end is computed from the
  // first match because last may be end(), which must not be dereferenced. The pointers live only
  // as long as the index, so the caller has to hold its shared_ptr.
  return {&*first, &*first + (last - first)};
}

}  // namespace qem::revocation
