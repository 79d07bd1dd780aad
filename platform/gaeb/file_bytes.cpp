// Whole-file reads and atomic writes of GAEB files.
#include "platform/gaeb/internal/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/replacement_file.h"

namespace platform::gaeb::internal {

// Maps a regular file read-only for parsing, gives back pages already read, and writes a whole
// file through a replacement. Load sets up the mapping, Release drops pages behind the reader, and
// the destructor unmaps, so views into the data must not outlive the object. StoreFile is
// independent of that state and commits only after the last byte is written.
FileBytes::~FileBytes() {
  if (m_mapped) ::munmap(const_cast<char*>(m_data), m_size);
}

LoadResult FileBytes::Load(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return LoadResult::Failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return LoadResult::Failed;
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxFileBytes) {
    ::close(fd);
    return LoadResult::TooLarge;
  }
  m_size = static_cast<std::size_t>(info.st_size);
  // mmap refuses a length of 0, so an empty file counts as loaded without a mapping.
  if (m_size == 0) {
    ::close(fd);
    return LoadResult::Loaded;
  }
  void* map = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
  // errno is saved before close, which may overwrite it.
  if (map == MAP_FAILED) error = errno;
  ::close(fd);
  if (map == MAP_FAILED) {
    m_size = 0;
    return LoadResult::Failed;
  }
  ::madvise(map, m_size, MADV_SEQUENTIAL);
  m_data = static_cast<const char*>(map);
  m_mapped = true;
  return LoadResult::Loaded;
}

void FileBytes::Release(const char* upTo) {
  if (!m_mapped || upTo <= m_data) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounded down to whole pages: with pages of 4096 bytes, an offset of 10000 gives 8192, and the
  // page still being read stays.
  const std::size_t end = std::min(static_cast<std::size_t>(upTo - m_data), m_size) / page * page;
  if (end <= m_released) return;
  // A private read-only mapping: dropped pages come back from the file when touched.
  ::madvise(const_cast<char*>(m_data) + m_released, end - m_released, MADV_DONTNEED);
  m_released = end;
}

bool StoreFile(const std::string& path, std::string_view bytes, int& error) {
  platform::ReplacementFile file;
  if ((error = file.Open(path)) != 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.Descriptor(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    // write may take fewer bytes than offered; the loop goes on from there.
    done += static_cast<std::size_t>(n);
  }
  return (error = file.Commit()) == 0;
}

}  // namespace platform::gaeb::internal
