// The revoked-certificate entries of one list file, indexed by serial number once per file.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/types.h"

namespace qem::revocation {

// Where each entry lies in the file and which certificateIssuer names apply to it.
class EntryIndex final {
 public:
  struct Entry {
    std::string serial;  // the serialNumber INTEGER element
    DWORD offset;        // file offset of the entry SEQUENCE
    DWORD length;        // its length with the header
    LONG group;          // index into issuerGroups, -1 before any certificateIssuer
  };

  // The index of the entries at entriesOffset in path, shared through a process-wide cache
  // keyed by path, size, modification time and the parse facts, so validations of the same
  // file share one index. Null when the element there is no SEQUENCE of SEQUENCEs or the file
  // cannot be read. Safe from several threads.
  static std::shared_ptr<const EntryIndex> ForFile(const char* path, DWORD entriesOffset,
                                                   bool indirect);

  // The entries with this serial, in file order.
  std::pair<const Entry*, const Entry*> Find(const std::string& serial) const noexcept;

  std::vector<Entry> entries;  // sorted by serial, then offset
  // Content of each certificateIssuer extension (a GeneralNames element), in file order.
  std::vector<std::string> issuerGroups;
};

}  // namespace qem::revocation
