// Files for tests: the temporary folder of the test program, whole-file reads and writes.
#include "testing/files.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace qem::testing {

namespace fs = std::filesystem;

// An empty variable counts as unset. Otherwise every path built from it would be relative to the
// working directory, and TempFolder would delete folders there.
fs::path TestTempDir() {
  const char* dir = std::getenv("QEM_TEST_TMP");
  if (!dir || !*dir) throw std::runtime_error("QEM_TEST_TMP is not set (the test main sets it)");
  return dir;
}

std::string TempPath(std::string_view name) { return (TestTempDir() / name).string(); }

// Two live objects with the same name share one folder: the second empties it, and whichever ends
// first removes it for both.
TempFolder::TempFolder(std::string_view name) : m_path(TestTempDir() / name) {
  fs::remove_all(m_path);
  fs::create_directories(m_path);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
}

std::string TempFolder::File(std::string_view name) const { return (m_path / name).string(); }

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

std::vector<unsigned char> ReadWholeFileBytes(const fs::path& path) {
  const std::string bytes = ReadWholeFile(path);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// A stream that failed to open is at its end from the start, so the string comes out empty without
// a separate check.
std::string ReadFileOrEmpty(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the file only at close, so a full disk can show up this late; the
  // check has to follow it.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteWholeFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
  WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

fs::path FreshTempPath(std::string_view name) {
  // The first call for "lib" in a process gives "lib-1", and the next call for "other" gives
  // "other-2": one atomic counter serves all names and threads.
  static std::atomic<int> calls{0};
  return TestTempDir() / (std::string(name) + "-" + std::to_string(++calls));
}

// The two paths must name different files, since the target is removed before the source is read.
// A target that does not exist is no error for remove.
void ReplaceWithCopy(const fs::path& from, const fs::path& to) {
  if (to.has_parent_path()) fs::create_directories(to.parent_path());
  fs::remove(to);
  fs::copy_file(from, to);
}

}  // namespace qem::testing
