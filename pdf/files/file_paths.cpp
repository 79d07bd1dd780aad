// Path tests and splits of the writing side.
#include "pdf/files/file_paths.h"

#include <filesystem>
#include <system_error>

namespace {

// Gives npos when the path has no separator; both splits below test for that.
std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

// The error_code overload does not throw for file system errors; a query that fails counts as "not
// there".
bool PdfFileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

bool PdfIsDirectory(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// An empty path becomes "/".
void EnsureTrailingBackslash(std::string& path) {
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
}

// "a/b\c.pdf" gives "c.pdf"; a path ending in a separator gives an empty name.
std::string FileNameOf(const std::string& path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string::npos ? std::string() : path.substr(0, at);
}
