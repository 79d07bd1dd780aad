// ZIP central directory reader (PKWARE APPNOTE 4.3.12, 4.3.16): every field bounds-checked.
#include "platform/suite/unzip/internal/zip_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/suite/unzip/zip_lib.h"

namespace qem::zip {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50u;
constexpr std::uint32_t kCentralSignature = 0x02014B50u;
constexpr std::uint32_t kLocalSignature = 0x04034B50u;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;

std::uint16_t Get16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct EndRecord {
  std::uint64_t offset = 0;  // of the record itself
  std::uint16_t entries = 0;
  std::uint32_t directorySize = 0;
  std::uint32_t directoryOffset = 0;
};

// The last end record in the tail whose directory lies before it. A comment may hold the
// signature too; the one nearest the end that fits is the archive's.
int FindEndRecord(int fd, std::uint64_t fileSize, EndRecord& end) {
  if (fileSize < kEndRecordSize) return QEM_ZIP_NOT_AN_ARCHIVE;
  const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kEndRecordSize + kMaxComment);
  const std::uint64_t tailStart = fileSize - tailSize;
  std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
  if (!ReadAt(fd, tailStart, tail.data(), tail.size())) return QEM_ZIP_CANNOT_READ;
  int failure = QEM_ZIP_NOT_AN_ARCHIVE;
  for (std::size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
    const unsigned char* p = tail.data() + i;
    if (Get32(p) != kEndSignature) continue;
    const std::uint16_t disk = Get16(p + 4);
    const std::uint16_t directoryDisk = Get16(p + 6);
    const std::uint16_t entriesHere = Get16(p + 8);
    const std::uint16_t entries = Get16(p + 10);
    const std::uint32_t size = Get32(p + 12);
    const std::uint32_t offset = Get32(p + 16);
    const std::uint16_t commentLength = Get16(p + 20);
    if (i + kEndRecordSize + commentLength > tail.size()) continue;
    const std::uint64_t recordOffset = tailStart + i;
    if (entries == 0xFFFF || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu || disk != 0 ||
        directoryDisk != 0 || entriesHere != entries) {
      failure = QEM_ZIP_UNSUPPORTED;  // ZIP64 or several disks, unless an earlier record fits
      continue;
    }
    if (static_cast<std::uint64_t>(offset) + size > recordOffset) continue;
    end = {recordOffset, entries, size, offset};
    return QEM_ZIP_OK;
  }
  return failure;
}

}  // namespace

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t n) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (n > 0) {
    const ssize_t got = pread(fd, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

int ReadDirectory(int fd, Directory& directory) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return QEM_ZIP_CANNOT_READ;
  EndRecord end;
  if (const int rc = FindEndRecord(fd, static_cast<std::uint64_t>(st.st_size), end);
      rc != QEM_ZIP_OK) {
    return rc;
  }
  std::vector<unsigned char> central(end.directorySize);
  if (!ReadAt(fd, end.directoryOffset, central.data(), central.size())) return QEM_ZIP_CANNOT_READ;

  directory.entries.clear();
  directory.entries.reserve(end.entries);
  directory.offset = end.directoryOffset;
  std::size_t pos = 0;
  for (std::uint16_t i = 0; i < end.entries; ++i) {
    if (central.size() - pos < kCentralHeaderSize) return QEM_ZIP_NOT_AN_ARCHIVE;
    const unsigned char* p = central.data() + pos;
    if (Get32(p) != kCentralSignature) return QEM_ZIP_NOT_AN_ARCHIVE;
    const std::size_t nameLength = Get16(p + 28);
    const std::size_t variable = nameLength + Get16(p + 30) + Get16(p + 32);
    if (central.size() - pos - kCentralHeaderSize < variable) return QEM_ZIP_NOT_AN_ARCHIVE;
    Entry entry;
    entry.flags = Get16(p + 8);
    entry.method = Get16(p + 10);
    entry.crc = Get32(p + 16);
    entry.compressedSize = Get32(p + 20);
    entry.uncompressedSize = Get32(p + 24);
    entry.localHeaderOffset = Get32(p + 42);
    if (Get16(p + 34) != 0) return QEM_ZIP_UNSUPPORTED;  // starts on another disk
    if (entry.compressedSize == 0xFFFFFFFFu || entry.uncompressedSize == 0xFFFFFFFFu ||
        entry.localHeaderOffset == 0xFFFFFFFFu) {
      return QEM_ZIP_UNSUPPORTED;  // ZIP64
    }
    entry.name.assign(reinterpret_cast<const char*>(p + kCentralHeaderSize), nameLength);
    directory.entries.push_back(std::move(entry));
    pos += kCentralHeaderSize + variable;
  }
  return QEM_ZIP_OK;
}

int LocateData(int fd, const Directory& directory, const Entry& entry, std::uint64_t& dataOffset) {
  unsigned char header[kLocalHeaderSize];
  if (entry.localHeaderOffset + kLocalHeaderSize > directory.offset) return QEM_ZIP_NOT_AN_ARCHIVE;
  if (!ReadAt(fd, entry.localHeaderOffset, header, sizeof header)) return QEM_ZIP_CANNOT_READ;
  if (Get32(header) != kLocalSignature) return QEM_ZIP_NOT_AN_ARCHIVE;
  dataOffset = static_cast<std::uint64_t>(entry.localHeaderOffset) + kLocalHeaderSize +
               Get16(header + 26) + Get16(header + 28);
  if (dataOffset + entry.compressedSize > directory.offset) return QEM_ZIP_NOT_AN_ARCHIVE;
  return QEM_ZIP_OK;
}

}  // namespace qem::zip
