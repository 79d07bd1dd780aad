// The revoked-certificate entries of one list file, indexed by serial number once per file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

namespace qem::revocation {

// Where each entry lies in the file and which certificateIssuer names apply to it. The entries'
// bytes stay in memory (about the list's size, less than a parsed list), so a hit reads its date
// and extensions without going back to the file.
class EntryIndex final {
 public:
  struct Entry {
    DWORD offset;        // file offset of the entry SEQUENCE
    DWORD length;        // its length with the header
    DWORD serialOffset;  // the serialNumber INTEGER element, as an offset into bytes
    DWORD serialLength;
    LONG group;          // index into issuerGroups, -1 before any certificateIssuer
  };

  // The index of the entries at entriesOffset in path, shared through a process-wide cache
  // keyed by path, size, modification time and the parse facts, so validations of the same
  // file share one index. Null when the element there is no SEQUENCE of SEQUENCEs or the file
  // cannot be read. Safe from several threads.
  static std::shared_ptr<const EntryIndex> ForFile(const char* path, DWORD entriesOffset,
                                                   bool indirect);

  // The entries with this serial, in file order.
  std::pair<const Entry*, const Entry*> Find(std::string_view serial) const noexcept;

  std::string_view Serial(const Entry& entry) const noexcept {
    return {reinterpret_cast<const char*>(bytes.GetData()) + entry.serialOffset,
            entry.serialLength};
  }
  // The entry SEQUENCE as a view of bytes (valid while the index lives).
  DWORD EntryView(const Entry& entry, CqemString& out) const noexcept {
    return out.SetViewAt(bytes, entry.offset - bytesStart, entry.length);
  }

  std::vector<Entry> entries;  // sorted by serial, then offset
  // Content of each certificateIssuer extension (a GeneralNames element), in file order.
  std::vector<std::string> issuerGroups;
  CqemString bytes;      // the content of the revokedCertificates SEQUENCE
  DWORD bytesStart = 0;  // its file offset
};

}  // namespace qem::revocation
