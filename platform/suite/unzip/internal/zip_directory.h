// The central directory of a ZIP archive on an open descriptor, and the data range of an entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qem::zip {

// One central-directory entry: what extraction trusts (the local header only locates the data).
struct Entry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint32_t localHeaderOffset = 0;
};

struct Directory {
  std::vector<Entry> entries;
  std::uint64_t offset = 0;  // where the central directory starts: entry data ends before it
};

// Reads the end record (searched backwards in the last 64 KiB plus the record) and every central
// entry. QEM_ZIP_OK, QEM_ZIP_CANNOT_READ, QEM_ZIP_NOT_AN_ARCHIVE or QEM_ZIP_UNSUPPORTED.
int ReadDirectory(int fd, Directory& directory);

// Checks the entry's local header and gives the offset of its data, which must end before the
// central directory. QEM_ZIP_OK, QEM_ZIP_CANNOT_READ or QEM_ZIP_NOT_AN_ARCHIVE.
int LocateData(int fd, const Directory& directory, const Entry& entry, std::uint64_t& dataOffset);

// Reads exactly n bytes at offset; false on a short read or an error.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t n);

}  // namespace qem::zip
