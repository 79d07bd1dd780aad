// CqemZipReader: a ZIP archive read in place (PKWARE APPNOTE): its central directory entry by
// entry, and one entry's data at a time, stored or inflated through the unzip library qemZipLib.
//
// What is trusted: the central directory. An entry's method, sizes and CRC-32 come from its
// central-directory entry (the local header only tells where the data starts); sizes are capped
// and every entry's data is checked against its CRC-32 before anyone sees it.
#pragma once

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "platform/os/types.h"

// One central-directory entry (APPNOTE 4.3.12), the numeric fields in file order.
struct CqemZipEntry {
  WORD wVersionMadeBy = 0;
  WORD wVersionNeeded = 0;
  WORD wFlags = 0;
  WORD wMethod = 0;
  WORD wTime = 0;
  WORD wDate = 0;
  DWORD dwCrc32 = 0;
  DWORD dwCompressedSize = 0;
  DWORD dwUncompressedSize = 0;
  WORD wNameLength = 0;
  WORD wExtraLength = 0;
  WORD wCommentLength = 0;
  WORD wDiskStart = 0;
  WORD wInternalAttributes = 0;
  DWORD dwExternalAttributes = 0;
  DWORD dwLocalHeaderOffset = 0;
  CqemString name;
  CqemString extra;
  CqemString comment;
};

// One local file header (APPNOTE 4.3.7).
struct CqemZipLocalHeader {
  WORD wVersionNeeded = 0;
  WORD wFlags = 0;
  WORD wMethod = 0;
  WORD wTime = 0;
  WORD wDate = 0;
  DWORD dwCrc32 = 0;
  DWORD dwCompressedSize = 0;
  DWORD dwUncompressedSize = 0;
  WORD wNameLength = 0;
  WORD wExtraLength = 0;
  CqemString name;
  CqemString extra;
};

class CqemZipReader final {
 public:
  // An entry claiming more than this is refused (the whole entry is held in memory).
  static constexpr DWORD kMaxEntrySize = 0x40000000u;

  CqemZipReader() noexcept = default;
  CqemZipReader(const CqemZipReader&) = delete;
  CqemZipReader& operator=(const CqemZipReader&) = delete;
  ~CqemZipReader() { Close(); }

  // Closes, then opens the archive. 0x21000001, also for a file that is no usable archive (no end
  // record whose directory lies before it, no entries, 2 GiB or more): the reader is then closed
  // again and NextEntry finds nothing. The open status when the file cannot be opened.
  [[nodiscard]] DWORD Open(const char* path) noexcept;
  // The file's close result (0 when nothing was open).
  DWORD Close() noexcept;
  bool IsOpen() const noexcept { return m_file.IsOpen(); }

  // The entry at position (0: the first) into entry, and position moved to the next one. false
  // at the end of the directory, when closed, or for an entry that does not fit in the directory.
  bool NextEntry(DWORD& position, CqemZipEntry& entry) noexcept;

  // Reads the local header at offset: signature 50 4B 03 04, the 26 bytes, the name and the extra
  // field. true only when all of it was read.
  bool ReadLocalHeader(DWORD offset, CqemZipLocalHeader& header) noexcept;

  // out := the entry's data. A stored entry (method 0, equal sizes) is taken as it is; a deflated
  // one (method 8) is inflated through qemZipLib.dll beside the library, loaded on the first
  // need and kept for the process (a missing library or export is not tried again). false, with
  // out unchanged, for an encrypted entry, another method, a size above kMaxEntrySize or beyond
  // what deflate can give, data that does not lie before the central directory, an unreadable
  // header or data, a missing unzip library, a failed or short inflation, or a CRC-32 mismatch.
  bool ReadEntryData(CqemString& out, const CqemZipEntry& entry) noexcept;

 private:
  bool FindDirectory() noexcept;
  bool ReadAt(DWORD offset, void* buffer, DWORD n) noexcept;

  CqemFile m_file;
  DWORD m_dwSize = 0;
  WORD m_wEntries = 0;
  DWORD m_dwDirectorySize = 0;
  DWORD m_dwDirectoryOffset = 0;
};
