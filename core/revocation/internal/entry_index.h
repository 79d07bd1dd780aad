// The revoked-certificate entries of one list file, indexed by serial number once per file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "platform/os/types.h"

namespace qem::revocation {

// Where each entry lies in the file and which certificateIssuer names apply to it. The entries'
// bytes stay in memory (about the list's size, less than a parsed list), so a hit reads its date
// and extensions without going back to the file.
class EntryIndex final {
 public:
  struct Entry {
    // The serial element's first 8 bytes big-endian (zeros behind a shorter one): most
    // comparisons of a look-up end here, without touching bytes.
    ULONGLONG serialKey;
    DWORD offset;        // file offset of the entry SEQUENCE
    DWORD length;        // its length with the header
    DWORD serialOffset;  // the serialNumber INTEGER element, as an offset into bytes
    DWORD serialLength;
    LONG group;          // index into issuerGroups, -1 before any certificateIssuer
    // What a hit hands to the certificate, read once when the index is built: the
    // crlEntryExtensions element (offset into bytes, length 0 without one), its reasonCode
    // (1 to 8, else -1) and the revocation date.
    DWORD extensionsOffset;
    DWORD extensionsLength;
    LONG reason;
    CqemTime date;
  };

  // The index of the entries at entriesOffset in path, shared through a process-wide cache
  // keyed by path, size, modification time and the parse facts, so validations of the same
  // file share one index. Null when the element there is no SEQUENCE of SEQUENCEs or the file
  // cannot be read. Safe from several threads.
  static std::shared_ptr<const EntryIndex> ForFile(const char* path, DWORD entriesOffset,
                                                   bool indirect);

  // The entries with this serial, in file order.
  std::pair<const Entry*, const Entry*> Find(std::string_view serial) const noexcept;

  static ULONGLONG KeyOf(std::string_view serial) noexcept {
    ULONGLONG key = 0;
    for (size_t i = 0; i < 8; ++i)
      key = (key << 8) | (i < serial.size() ? static_cast<BYTE>(serial[i]) : 0);
    return key;
  }
  // The order of entries: by key, then by the whole serial element.
  bool Before(const Entry& a, ULONGLONG key, std::string_view serial) const noexcept {
    if (a.serialKey != key) return a.serialKey < key;
    // Within 8 bytes the key holds the whole element; the shorter one (zero-padded) sorts first.
    if (a.serialLength <= 8 && serial.size() <= 8) return a.serialLength < serial.size();
    return Serial(a) < serial;
  }
  bool Equals(const Entry& a, ULONGLONG key, std::string_view serial) const noexcept {
    if (a.serialKey != key || a.serialLength != serial.size()) return false;
    return serial.size() <= 8 || Serial(a) == serial;
  }
  std::string_view Serial(const Entry& entry) const noexcept {
    return {reinterpret_cast<const char*>(bytes.GetData()) + entry.serialOffset,
            entry.serialLength};
  }
  // A copy of the entry's crlEntryExtensions element: 1 (empty without extensions), else the
  // SetBytes failure.
  DWORD CopyExtensions(const Entry& entry, CqemString& out) const noexcept {
    (void)out.Free();
    if (entry.extensionsLength == 0) return 1;
    return out.SetBytes(bytes.GetData() + entry.extensionsOffset, entry.extensionsLength);
  }

  std::vector<Entry> entries;  // sorted by key and serial, then offset
  // Content of each certificateIssuer extension (a GeneralNames element), in file order.
  std::vector<std::string> issuerGroups;
  CqemString bytes;      // the content of the revokedCertificates SEQUENCE
  DWORD bytesStart = 0;  // its file offset
};

}  // namespace qem::revocation
