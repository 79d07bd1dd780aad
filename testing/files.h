// Files for tests: the program's private temporary folder, folders that remove themselves, and
// whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qem::testing {

// The test program's private temporary folder ($QEM_TEST_TMP, made and removed by the test
// main); throws std::runtime_error when the variable is not set.
std::filesystem::path TestTempDir();

// TestTempDir() / name as a path string; neither makes nor checks the file.
std::string TempPath(std::string_view name);

// A folder TestTempDir() / name, emptied when made and removed with everything in it when the
// owner goes; a name may hold slashes. The removal ignores errors, so a destructor never throws.
class TempFolder {
 public:
  explicit TempFolder(std::string_view name);
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return m_path; }
  // path() / name as a path string.
  std::string File(std::string_view name) const;

 private:
  std::filesystem::path m_path;
};

// The whole file as bytes; throws std::runtime_error when it cannot be opened or read.
std::string ReadWholeFile(const std::filesystem::path& path);
std::vector<unsigned char> ReadWholeFileBytes(const std::filesystem::path& path);

// The whole file, or "" when it cannot be opened: for files a test may legitimately not have
// (a log nothing was written to, the target of a failed download).
std::string ReadFileOrEmpty(const std::filesystem::path& path);

// Replaces the file with the bytes, making the folders above it; throws std::runtime_error when
// it cannot be written.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);
void WriteWholeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

// TestTempDir() / (name + "-N"), N counting this process's calls: a path no earlier call gave. A
// library copy opened from it is a fresh instance (a path already open gives that instance
// again, and a module may stay loaded after dlclose), also when the program repeats its cases.
std::filesystem::path FreshTempPath(std::string_view name);

// Copies the file to the path as a new file, making the folders above it: whatever was there is
// removed first, so a library the process still has loaded from that path keeps its own image
// (copying over it in place would change the code mapped under the running program).
void ReplaceWithCopy(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qem::testing
