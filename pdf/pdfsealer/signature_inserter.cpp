// CqemSignatureInserter: the /ByteRange of the prepared bytes, and the signed file built from
// them in blocks.
#include "pdf/pdfsealer/signature_inserter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/result_codes.h"
#include "platform/os/descriptor_io.h"
#include "platform/os/file_stamp.h"
#include "platform/os/replacement_file.h"

namespace {

constexpr char kByteRange[] = "/ByteRange";
constexpr std::int64_t kKeyLength = 10;
// The prepared file is read from its end in windows of this size for the /ByteRange, and
// copied in blocks of it.
constexpr std::int64_t kBlock = 1 << 20;
// Signature files larger than this are never the value of a signature.
constexpr std::int64_t kMaxSignature = 16 << 20;

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) platform::CloseDescriptor(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  bool Close() {
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || platform::CloseDescriptor(fd);
  }

 private:
  int m_fd;
};

bool ReadAt(int fd, char* data, std::int64_t length, std::int64_t offset) {
  while (length > 0) {
    const long got = platform::ReadAt(fd, data, static_cast<std::size_t>(length), static_cast<std::uint64_t>(offset));
    if (got <= 0) return false;
    data += got;
    length -= got;
    offset += got;
  }
  return true;
}

bool WriteAll(int fd, const char* data, std::int64_t length) {
  return platform::WriteAll(fd, std::string_view(data, static_cast<std::size_t>(length)));
}

bool CopyRange(int from, std::int64_t offset, std::int64_t length, int to) {
  std::vector<char> block(static_cast<std::size_t>(std::min(length, kBlock)));
  while (length > 0) {
    const std::int64_t n = std::min<std::int64_t>(length, static_cast<std::int64_t>(block.size()));
    if (!ReadAt(from, block.data(), n, offset) || !WriteAll(to, block.data(), n)) return false;
    offset += n;
    length -= n;
  }
  return true;
}

std::int64_t SizeOf(int fd) {
  const platform::FileStamp stamp = platform::RegularFileStampOf(fd);
  return stamp.exists ? static_cast<std::int64_t>(stamp.size) : -1;
}

// The /ByteRange of the prepared file, searched from its end window by window.
bool FindRangesInFile(int fd, std::int64_t size, CqemSignatureInserter::Ranges& ranges) {
  // A window keeps the key and its numbers of the window after it, so an entry across two
  // windows is found whole.
  constexpr std::int64_t kOverlap = 256;
  for (std::int64_t end = size; end > kKeyLength;) {
    const std::int64_t start = std::max<std::int64_t>(0, end - kBlock);
    const std::int64_t stop = std::min(size, end + kOverlap);
    std::string window(static_cast<std::size_t>(stop - start), '\0');
    if (!ReadAt(fd, window.data(), stop - start, start)) return false;
    std::int64_t limit = end - start;  // keys starting at or after this were searched already
    while (limit > kKeyLength) {
      const std::int64_t at = CqemSignatureInserter::FindByteRange(window, limit);
      if (at < 0) break;
      // A key this close to the window's start may be one whose numbers the window holds.
      if (start + at >= kKeyLength && CqemSignatureInserter::ParseByteRange(window, at, ranges)) return true;
      limit = at;
    }
    if (start == 0) return false;
    // Keys in the first bytes of this window are candidates of the next one.
    end = start + kKeyLength;
  }
  return false;
}

}  // namespace

std::int64_t CqemSignatureInserter::FindByteRange(const std::string& bytes, std::int64_t end) {
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  std::int64_t n = end > 0 ? std::min(end, size) : size;
  while (n > kKeyLength) {
    const std::int64_t candidate = n - 1;
    if (candidate + kKeyLength <= size && std::memcmp(bytes.data() + candidate, kByteRange, kKeyLength) == 0) {
      std::int64_t after = candidate + kKeyLength;
      while (after < size && bytes[static_cast<std::size_t>(after)] == ' ') ++after;
      if (after < size && bytes[static_cast<std::size_t>(after)] == '[') return candidate;
    }
    n = candidate;
  }
  return -1;
}

bool CqemSignatureInserter::ParseByteRange(const std::string& bytes, std::int64_t position, Ranges& out) {
  std::int64_t values[4] = {};
  std::size_t at = static_cast<std::size_t>(position + kKeyLength);
  for (std::int64_t& value : values) {
    while (at < bytes.size() && (bytes[at] < '0' || bytes[at] > '9')) ++at;
    if (at >= bytes.size()) return false;
    value = 0;
    int digits = 0;
    for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at)
      if (++digits <= 10) value = value * 10 + (bytes[at] - '0');
    if (digits > 10 || value > 0x7FFFFFFF) return false;  // a signed 32-bit number
  }
  out = {values[0], values[1], values[2], values[3]};
  return true;
}

bool CqemSignatureInserter::Usable(const Ranges& r, std::int64_t preparedSize) {
  return r.a0 == 0 && r.a2 >= r.a0 + r.a1 + 2 && r.a1 + r.a3 <= preparedSize;
}

bool CqemSignatureInserter::Fits(const Ranges& r, std::int64_t preparedSize, std::int64_t signatureSize) {
  return Usable(r, preparedSize) && 2 * signatureSize <= r.a2 - r.a0 - r.a1 - 2;
}

DWORD InsertSignatureFiles(const std::string& prepared, const std::string& signature, const std::string& output) {
  if (prepared.empty() || signature.empty() || output.empty()) return QEM_E_INVALID_PARAMETER;
  Fd source(platform::OpenForReading(prepared));
  Fd value(platform::OpenForReading(signature));
  if (source.get() < 0 || value.get() < 0) return QEM_E_EXCEPTION;
  const std::int64_t preparedSize = SizeOf(source.get()), signatureSize = SizeOf(value.get());
  if (preparedSize < 0 || signatureSize < 0) return QEM_E_EXCEPTION;
  CqemSignatureInserter::Ranges ranges;
  if (!FindRangesInFile(source.get(), preparedSize, ranges) || !CqemSignatureInserter::Usable(ranges, preparedSize))
    return CqemSignatureInserter::kRefused;
  if (signatureSize > kMaxSignature || !CqemSignatureInserter::Fits(ranges, preparedSize, signatureSize))
    return CqemSignatureInserter::kTooLarge;
  std::string der(static_cast<std::size_t>(signatureSize), '\0');
  if (!ReadAt(value.get(), der.data(), signatureSize, 0)) return QEM_E_EXCEPTION;

  // The gap: "<", the hex text, "0" up to the end, ">".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string gap(static_cast<std::size_t>(ranges.a2 - ranges.a1), '0');
  gap.front() = '<';
  gap.back() = '>';
  for (std::size_t i = 0; i < der.size(); ++i) {
    gap[1 + 2 * i] = kHex[static_cast<unsigned char>(der[i]) >> 4];
    gap[2 + 2 * i] = kHex[static_cast<unsigned char>(der[i]) & 15];
  }

  // Written to the output's one temporary file and renamed over it: the output is whole or as
  // it was, and a file left by a writer killed on the way is taken over by the next one.
  platform::ReplacementFile work;
  if (work.Open(output) != 0) return QEM_E_EXCEPTION;
  const bool written = CopyRange(source.get(), 0, ranges.a1, work.Descriptor()) &&
                       WriteAll(work.Descriptor(), gap.data(), static_cast<std::int64_t>(gap.size())) &&
                       CopyRange(source.get(), ranges.a1, ranges.a3, work.Descriptor());
  if (!written || work.Commit() != 0) return QEM_E_EXCEPTION;
  return 0;
}
