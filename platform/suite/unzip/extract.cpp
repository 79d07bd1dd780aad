// QemZipLibExtract: a whole archive into a folder, checked entry by entry before anything lands.
#include "platform/suite/unzip/zip_lib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/suite/unzip/internal/zip_directory.h"
#include "platform/os/fault.h"
#include "platform/os/replacement_file.h"

namespace {

using qem::zip::Directory;
using qem::zip::Entry;

// Deflate cannot expand more than 1032:1 (RFC 1951: a 258-byte match in as little as two bits
// per symbol pair), so a larger claim is a bomb, refused before anything is inflated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::size_t kChunk = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// A written, checked file waiting for its rename: the target's one temporary file
// (platform/os/replacement_file.h), removed again unless it was renamed.
struct PendingFile {
  platform::ReplacementFile file;
  std::string target;
};

struct Plan {
  const Entry* entry;
  std::vector<std::string> parts;  // the name's folders and file, each safe on its own
  bool isFolder;
  std::uint64_t dataOffset = 0;
};

// The name's parts, or nothing when it could leave the target folder: absolute, a drive, a
// "..", or no file name at all. Both '/' and '\' separate (archives made on Windows use '\').
std::optional<std::vector<std::string>> SafeParts(std::string_view name, bool& isFolder) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;
  isFolder = name.back() == '/' || name.back() == '\\';
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

int CheckEntry(const Entry& entry, std::uint64_t maxEntrySize) {
  if (entry.flags & 0x0001) return QEM_ZIP_UNSUPPORTED;  // encrypted
  if (entry.method != 0 && entry.method != 8) return QEM_ZIP_UNSUPPORTED;
  if (entry.uncompressedSize > maxEntrySize) return QEM_ZIP_TOO_LARGE;
  if (entry.method == 0 && entry.compressedSize != entry.uncompressedSize) return QEM_ZIP_BAD_DATA;
  if (entry.method == 8 && entry.uncompressedSize > entry.compressedSize * kMaxDeflateRatio) {
    return QEM_ZIP_TOO_LARGE;
  }
  return QEM_ZIP_OK;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// Streams the entry's data into out, never more than the directory's size, and checks the
// length and the CRC-32 against the directory.
int CopyEntry(int archive, const Plan& plan, int out) {
  const Entry& entry = *plan.entry;
  std::vector<unsigned char> in(kChunk);
  std::vector<unsigned char> buffer(kChunk);
  std::uint64_t readPos = plan.dataOffset;
  std::uint64_t remaining = entry.compressedSize;
  std::uint64_t written = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  auto readChunk = [&](std::size_t& n) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunk));
    if (!qem::zip::ReadAt(archive, readPos, in.data(), n)) return false;
    readPos += n;
    remaining -= n;
    return true;
  };
  auto emit = [&](const unsigned char* data, std::size_t n) -> int {
    if (written + n > entry.uncompressedSize) return QEM_ZIP_BAD_DATA;  // more than announced
    crc = crc32(crc, data, static_cast<uInt>(n));
    written += n;
    return WriteAll(out, data, n) ? QEM_ZIP_OK : QEM_ZIP_CANNOT_WRITE;
  };

  if (entry.method == 0) {
    while (remaining > 0) {
      std::size_t n = 0;
      if (!readChunk(n)) return QEM_ZIP_CANNOT_READ;
      if (const int rc = emit(in.data(), n); rc != QEM_ZIP_OK) return rc;
    }
  } else {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return QEM_ZIP_NO_MEMORY;
    std::unique_ptr<z_stream, int (*)(z_stream*)> cleanup(&z, inflateEnd);
    for (;;) {
      if (z.avail_in == 0 && remaining > 0) {
        std::size_t n = 0;
        if (!readChunk(n)) return QEM_ZIP_CANNOT_READ;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_MEM_ERROR) return QEM_ZIP_NO_MEMORY;
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return QEM_ZIP_BAD_DATA;
      if (const int outRc = emit(buffer.data(), buffer.size() - z.avail_out); outRc != QEM_ZIP_OK) {
        return outRc;
      }
      if (rc == Z_STREAM_END) break;
      // No progress without more input, and none is left: the stream was cut short.
      if (rc == Z_BUF_ERROR && z.avail_in == 0 && remaining == 0) return QEM_ZIP_BAD_DATA;
    }
  }
  if (written != entry.uncompressedSize) return QEM_ZIP_BAD_DATA;
  if (static_cast<std::uint32_t>(crc) != entry.crc) return QEM_ZIP_CRC_MISMATCH;
  return QEM_ZIP_OK;
}

// Makes (or finds) the folders of the parts under root, refusing any that is a link or a file,
// so no entry is written through a link planted in the target. The folder's path, or nothing.
std::optional<std::string> MakeFolders(const std::string& root,
                                       const std::vector<std::string>& parts, std::size_t count) {
  std::string path = root;
  for (std::size_t i = 0; i < count; ++i) {
    path += '/';
    path += parts[i];
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::nullopt;
      continue;
    }
    if (errno != ENOENT || (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)) return std::nullopt;
  }
  return path;
}

int Extract(const char* archivePath, const char* folderPath, DWORD maxEntrySize) {
  const std::uint64_t cap = maxEntrySize ? maxEntrySize : QEM_ZIP_DEFAULT_MAX_ENTRY;
  Descriptor archive(open(archivePath, O_RDONLY | O_CLOEXEC));
  if (archive.get() < 0) return QEM_ZIP_CANNOT_READ;
  Directory directory;
  if (const int rc = qem::zip::ReadDirectory(archive.get(), directory); rc != QEM_ZIP_OK) return rc;

  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(folderPath, nullptr), &std::free);
  struct stat st {};
  if (!resolved || stat(resolved.get(), &st) != 0 || !S_ISDIR(st.st_mode))
    return QEM_ZIP_CANNOT_WRITE;
  const std::string root = resolved.get();

  // Every entry is judged before anything is written.
  std::vector<Plan> plans;
  plans.reserve(directory.entries.size());
  for (const Entry& entry : directory.entries) {
    bool isFolder = false;
    auto parts = SafeParts(entry.name, isFolder);
    if (!parts) return QEM_ZIP_UNSAFE_NAME;
    if (isFolder && entry.uncompressedSize != 0) return QEM_ZIP_BAD_DATA;
    if (const int rc = CheckEntry(entry, cap); rc != QEM_ZIP_OK) return rc;
    Plan plan{&entry, std::move(*parts), isFolder};
    if (const int rc = qem::zip::LocateData(archive.get(), directory, entry, plan.dataOffset);
        rc != QEM_ZIP_OK) {
      return rc;
    }
    plans.push_back(std::move(plan));
  }

  std::vector<std::unique_ptr<PendingFile>> pending;
  for (const Plan& plan : plans) {
    const std::size_t folders = plan.isFolder ? plan.parts.size() : plan.parts.size() - 1;
    const auto folder = MakeFolders(root, plan.parts, folders);
    if (!folder) return QEM_ZIP_UNSAFE_NAME;
    if (plan.isFolder) continue;
    const std::string target = *folder + "/" + plan.parts.back();
    if (lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return QEM_ZIP_CANNOT_WRITE;
    // A later entry of the same name wins, as it would on disk.
    std::erase_if(pending, [&](const auto& file) { return file->target == target; });
    auto file = std::make_unique<PendingFile>();
    file->target = target;
    // Never waits: another extraction writing the same file at once is a failure, not a queue.
    if (file->file.Open(target, false) != 0) return QEM_ZIP_CANNOT_WRITE;
    const int out = file->file.Descriptor();
    pending.push_back(std::move(file));
    if (fchmod(out, 0644) != 0) return QEM_ZIP_CANNOT_WRITE;
    if (const int rc = CopyEntry(archive.get(), plan, out); rc != QEM_ZIP_OK) return rc;
    if (fsync(out) != 0) return QEM_ZIP_CANNOT_WRITE;
  }
  for (const auto& file : pending)
    if (file->file.Commit() != 0) return QEM_ZIP_CANNOT_WRITE;
  return QEM_ZIP_OK;
}

}  // namespace

extern "C" int QemZipLibExtract(LPCSTR archive, LPCSTR folder, DWORD maxEntrySize) noexcept {
  if (!archive || !*archive || !folder || !*folder) return QEM_ZIP_BAD_ARGUMENT;
  try {
    return Extract(archive, folder, maxEntrySize);
  } catch (const std::bad_alloc&) {
    return platform::Caught(__func__, QEM_ZIP_NO_MEMORY);
  } catch (...) {
    return platform::Caught(__func__, QEM_ZIP_BAD_DATA);
  }
}
