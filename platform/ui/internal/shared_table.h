// A table file in the runtime folder, mapped by every process of the session, under one lock.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/os/types.h"

namespace platform::ui {

class SharedTable final {
 public:
  // Maps RuntimeDir()/name, created (mode 0600) and grown to size bytes of zeros when needed:
  // an all-zero table is an empty one. Null with the last error when that fails.
  static std::unique_ptr<SharedTable> Open(const std::string& name, std::size_t size);
  ~SharedTable();
  SharedTable(const SharedTable&) = delete;
  SharedTable& operator=(const SharedTable&) = delete;

  BYTE* Data() const { return m_data; }

  // Excludes the other threads (flock alone would not: they share the descriptor) and the
  // other processes. The kernel drops a dead holder's flock, so a crash never wedges the table.
  class Lock final {
   public:
    explicit Lock(SharedTable& table);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    std::unique_lock<std::mutex> m_threads;
    int m_fd;
  };

 private:
  SharedTable(int fd, BYTE* data, std::size_t size) : m_fd(fd), m_data(data), m_size(size) {}
  int m_fd;
  BYTE* m_data;
  std::size_t m_size;
  std::mutex m_mutex;
};

}  // namespace platform::ui
