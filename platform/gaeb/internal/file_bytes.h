// Whole-file reads under the readers' size limit, and atomic writes for the writers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::gaeb::internal {

// Larger inputs are refused before they are read (a bill of 150 MB is far from it).
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

enum class LoadResult { Loaded, Failed, TooLarge };

// A file's bytes, mapped read-only while the object lives (no copy, no large allocation).
class FileBytes final {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();
  // Failed with errno in error.
  LoadResult Load(const std::string& path, int& error);
  std::string_view View() const { return {m_data, m_size}; }
  // Drops the resident pages below upTo (a pointer into View()); reading them again reads
  // the file again.
  void Release(const char* upTo);

 private:
  const char* m_data = nullptr;
  std::size_t m_size = 0;
  bool m_mapped = false;
  std::size_t m_released = 0;
};
// The bytes through a temporary file beside path, flushed and renamed over it; false with
// errno in error, the old file then unchanged.
bool StoreFile(const std::string& path, std::string_view bytes, int& error);

}  // namespace platform::gaeb::internal
