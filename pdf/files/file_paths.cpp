// Path tests and splits of the writing side.
#include "pdf/files/file_paths.h"

#include <sys/stat.h>

namespace {

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

bool PdfFileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool PdfIsDirectory(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void EnsureTrailingBackslash(std::string& path) {
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
}

std::string FileNameOf(const std::string& path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string::npos ? std::string() : path.substr(0, at);
}
