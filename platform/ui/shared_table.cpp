// Shared table files: open, grow, map and lock.
#include "platform/ui/internal/shared_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"

namespace platform::ui {
namespace {

// A signal can interrupt a blocking flock; without the retry the caller would go on without the
// lock.
void FlockRetrying(int fd, int op) {
  while (flock(fd, op) != 0 && errno == EINTR) {}
}

}  // namespace

std::unique_ptr<SharedTable> SharedTable::Open(const std::string& name, std::size_t size) {
  // Another user's table planted in the folder would let them read and change ours.
  const int fd = OpenRuntimeFile(name, O_RDWR | O_CREAT);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  // Held across the size check and the growth, so processes opening together take turns. A file
  // already larger keeps its size; bytes added by ftruncate read as zero.
  FlockRetrying(fd, LOCK_EX);
  struct stat st {};
  int err = 0;
  if (fstat(fd, &st) != 0) {
    err = errno;
  } else if (static_cast<std::size_t>(st.st_size) < size &&
             ftruncate(fd, static_cast<off_t>(size)) != 0) {
    err = errno;
  }
  FlockRetrying(fd, LOCK_UN);
  void* data = err ? MAP_FAILED : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    SetLastErrorFromErrno(err ? err : errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<SharedTable>(new SharedTable(fd, static_cast<BYTE*>(data), size));
}

SharedTable::~SharedTable() {
  munmap(m_data, m_size);
  close(m_fd);
}

// flock belongs to the open file description, which this table's threads share through m_fd, so it
// excludes other processes only; m_mutex excludes the threads.
SharedTable::Lock::Lock(SharedTable& table) : m_threads(table.m_mutex), m_fd(table.m_fd) {
  FlockRetrying(m_fd, LOCK_EX);
}

// Runs before m_threads is destroyed, so this unlock cannot drop the next thread's file lock.
SharedTable::Lock::~Lock() { FlockRetrying(m_fd, LOCK_UN); }

}  // namespace platform::ui
