// CqemZipReader: reads a ZIP archive in place (end record, central directory, one entry's data).
//
// The archive is the published PKWARE format, one disk, without ZIP64 or encryption. An entry's
// sizes and CRC-32 come from its central-directory entry (the local header only tells where the
// data starts); its data is stored (method 0) or deflated (method 8, inflated through the unzip
// library qemZipLib) and is handed out only when it comes to exactly the recorded size, which may
// not exceed kMaxEntrySize, and its CRC-32 matches. Nothing throws.
#pragma once

#include "core/base/byte_string.h"
#include "core/base/file.h"
#include "platform/os/types.h"

// The 18 bytes behind the end-of-central-directory signature 50 4B 05 06.
struct CqemZipEndRecord {
  WORD diskNumber = 0;
  WORD centralDirectoryDisk = 0;
  WORD entriesOnDisk = 0;
  WORD totalEntries = 0;
  DWORD centralDirectorySize = 0;
  DWORD centralDirectoryOffset = 0;
  WORD commentLength = 0;
};

// One central-directory entry: the 42 bytes behind the signature 50 4B 01 02, then its name,
// extra field and comment.
struct CqemZipEntry {
  WORD versionMadeBy = 0;
  WORD versionNeeded = 0;
  WORD flags = 0;
  WORD compressionMethod = 0;
  WORD modificationTime = 0;
  WORD modificationDate = 0;
  DWORD crc32 = 0;
  DWORD compressedSize = 0;
  DWORD uncompressedSize = 0;
  WORD nameLength = 0;
  WORD extraLength = 0;
  WORD commentLength = 0;
  WORD startingDisk = 0;
  WORD internalAttributes = 0;
  DWORD externalAttributes = 0;
  DWORD localHeaderOffset = 0;
  CqemString name;
  CqemString extra;
  CqemString comment;
};

// A local file header: the 26 bytes behind the signature 50 4B 03 04, its name and extra field.
struct CqemZipLocalHeader {
  WORD versionNeeded = 0;
  WORD flags = 0;
  WORD compressionMethod = 0;
  WORD modificationTime = 0;
  WORD modificationDate = 0;
  DWORD crc32 = 0;
  DWORD compressedSize = 0;
  DWORD uncompressedSize = 0;
  WORD nameLength = 0;
  WORD extraLength = 0;
  CqemString name;
  CqemString extra;
};

class CqemZipReader final {
 public:
  // Certificates, revocation lists and trust lists are far smaller; a larger claim is refused
  // before anything is allocated.
  static constexpr DWORD kMaxEntrySize = 64u * 1024 * 1024;

  CqemZipReader() noexcept = default;
  CqemZipReader(const CqemZipReader&) = delete;
  CqemZipReader& operator=(const CqemZipReader&) = delete;
  ~CqemZipReader() { Close(); }

  // Closes first, then opens the file for reading and looks for its end record. The open's
  // failure status when the file cannot be opened; otherwise the result of reading the size
  // (0x21000001). A file that is no ZIP archive (or an archive without entries, or one on
  // several disks) still answers positively but leaves the reader closed: it has no entries.
  [[nodiscard]] DWORD Open(const char* path) noexcept;
  // The same over an archive in memory (not owned: it must stay unchanged while the reader is
  // open), so bytes already checked are read, not a file that may have changed since.
  [[nodiscard]] DWORD OpenMemory(const CqemString& archive) noexcept;
  // The file object's close result (0 when nothing was open); name, size and records cleared.
  DWORD Close() noexcept;
  bool IsOpen() const noexcept { return m_file.IsOpen(); }

  const CqemString& GetName() const noexcept { return m_name; }
  DWORD GetSize() const noexcept { return m_dwSize; }
  const CqemZipEndRecord& GetEndRecord() const noexcept { return m_end; }
  const CqemString& GetComment() const noexcept { return m_comment; }

  // The offset of the end record's signature: the first 50 4B 05 06 in the last 65536 bytes
  // whose central-directory offset holds a central header (50 4B 01 02). false when none.
  bool FindEndRecord(DWORD* offset) noexcept;
  // Reads the signature and the 18 bytes at offset into out. false when either is missing.
  bool ReadEndRecord(DWORD offset, CqemZipEndRecord& out) noexcept;
  // Reads the central entry at offset (signature, 42 bytes, name, extra field, comment).
  bool ReadCentralEntry(DWORD offset, CqemZipEntry& entry) noexcept;
  // Position 0 starts at the central directory; on success the entry and the position of the
  // next one. false after the last entry (at the end record) or on a read failure.
  bool NextEntry(DWORD& position, CqemZipEntry& entry) noexcept;
  // Reads the local header at offset (signature, 26 bytes, name, extra field).
  bool ReadLocalHeader(DWORD offset, CqemZipLocalHeader& out) noexcept;
  // The entry's data into out: stored (method 0, equal sizes) as it is, deflated (method 8)
  // through qemZipLib.dll beside the library, loaded on the first deflated entry and kept for the
  // process (a missing library or export is not tried again; stored entries still read). Exactly
  // uncompressedSize bytes with the entry's CRC-32. false, with out as it was, for an encrypted,
  // ZIP64 or oversized entry (above kMaxEntrySize, or more than deflate can make of the
  // compressed size), an unknown method, an unreadable local header, data that does not lie
  // before the central directory, a missing unzip library, a failed or short inflation, a CRC
  // that does not match, or a closed reader.
  bool ExtractEntry(CqemString& out, const CqemZipEntry& entry) noexcept;
  bool ReadEntryData(CqemString& out, const CqemZipEntry& entry) noexcept {
    return ExtractEntry(out, entry);
  }

 private:
  bool SeekTo(DWORD offset) noexcept;
  bool ReadExact(void* buffer, DWORD count) noexcept;
  bool ReadField(CqemString& out, DWORD length) noexcept;
  DWORD ReadDirectory() noexcept;

  CqemFile m_file;
  CqemString m_memory;  // a borrowed view of the archive given to OpenMemory
  CqemString m_name;
  DWORD m_dwSize = 0;
  DWORD m_dwEndOffset = 0;
  CqemZipEndRecord m_end;
  CqemString m_comment;
};
