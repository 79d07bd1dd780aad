// File functions on std::filesystem.
#include "tender/libs/util/file_util.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tender/libs/util/date_time.h"

namespace pelmo {

bool endsWith(const char* text, const char* suffix) {
  const std::size_t n = std::strlen(text), k = std::strlen(suffix);
  return k <= n && std::memcmp(text + n - k, suffix, k) == 0;
}

void removeTrailingSlashes(ByteString& path) {
  std::size_t n = path.size();
  while (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) --n;
  path.resize(n);
}

namespace FileUtil {

bool fileExists(const char* path) {
  std::error_code ec;
  return path && std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

bool readFile(ByteString& out, const char* path) {
  if (!path) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0);
  out.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(out.data()), size);
  return static_cast<std::streamoff>(in.gcount()) == size;
}

bool listFiles(const char* folder, void* context, ListCallback callback) {
  ByteString path(folder);
  removeTrailingSlashes(path);
  std::error_code ec;
  std::filesystem::directory_iterator it(path.empty() ? "/" : path.c_str(), ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->is_directory(ec)) continue;
    const std::string name = it->path().filename().string();
    if (callback) callback(context, name.c_str(), name.size());
  }
  return true;
}

bool fileModificationTime(const char* path, DateTime& out) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  // file_clock and system_clock differ by a fixed offset; take it from the present moment.
  const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      written - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
  DateTimeOps::setFromTime(out, std::chrono::system_clock::to_time_t(system));
  return true;
}

bool isWritable(const char* path) {
  std::error_code ec;
  return path && std::filesystem::is_regular_file(path, ec) && ::access(path, W_OK) == 0;
}

}  // namespace FileUtil
}  // namespace pelmo
