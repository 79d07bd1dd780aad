// File functions on std::filesystem and the platform layer's file, process and shell calls.
#include "tender/libs/util/file_util.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/os/descriptor_io.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/path.h"
#include "platform/os/process.h"
#include "platform/os/replacement_file.h"
#include "platform/os/shell_execute.h"
#include "platform/os/unique_fd.h"
#include "tender/libs/util/date_time.h"

namespace pelmo {
namespace {

// Wraps file system, process and shell calls behind functions that take C strings and report
// failure through their results. Paths handed to std::filesystem or to file opening first go
// through nativePath, so both separators work. Saving runs from writeFile through makeDirs to
// replaceFile, while clean-up runs from removeFile to removeEmptyDirs. The shared state is this
// log hook, which setFileLog replaces without a lock, so it should be set before other threads use
// these functions.
FileLog gFileLog{nullptr, nullptr};

// Without a write function no level is enabled; with one but no enabled function, every level is.
bool logEnabled(FileLogLevel level) { return gFileLog.write && (!gFileLog.enabled || gFileLog.enabled(level)); }
void log(FileLogLevel level, const std::string& text) {
  if (logEnabled(level)) gFileLog.write(level, text);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string systemErrorText(DWORD code) { return "system error " + std::to_string(code); }

}  // namespace

// The length test comes first because n - k is unsigned and would wrap. For "a.zip" and ".zip", n
// is 5 and k is 4, so the comparison starts at index 1. Neither argument may be null.
bool endsWith(const char* text, const char* suffix) {
  const std::size_t n = std::strlen(text), k = std::strlen(suffix);
  return k <= n && std::memcmp(text + n - k, suffix, k) == 0;
}

// A path made only of separators becomes empty: "a/b//" gives "a/b", but "/" gives "". Callers
// that can receive the root must handle that, as listFiles does.
void removeTrailingSlashes(ByteString& path) {
  std::size_t n = path.size();
  while (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) --n;
  path.resize(n);
}

std::string nativePath(const char* path) { return path ? platform::NormalizeSeparators(path) : std::string(); }

// Passing two null pointers switches logging off again.
void setFileLog(FileLog log) { gFileLog = log; }

namespace FileUtil {

ByteString getTempDir() {
  char buffer[4096];
  const DWORD n = GetTempPathA(sizeof buffer, buffer);
  // A result as large as the buffer or larger means the path did not fit, so the buffer is not
  // used then.
  if (n == 0 || n >= sizeof buffer) {
    std::cout << "getTempDir fails" << std::endl;
    return {};
  }
  return ByteString(buffer, n);
}

bool getModuleDir(ByteString& out) {
  char buffer[4096];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return false;
  std::size_t cut = n;
  for (std::size_t i = n; i > 1; --i)
    if (isSeparator(buffer[i - 1])) {
      // Cuts before the separator: "/opt/app/run" has its last one at index 8, which leaves
      // "/opt/app".
      cut = i - 1;
      break;
    }
  out = ByteString(buffer, cut);
  return true;
}

std::string dirName(const char* path) {
  if (!path) return {};
  const std::string text(path);
  const std::size_t last = text.find_last_of("/\\");
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// The text after the last separator counts as a file name and is not created: "out/x/a.zip" makes
// "out/" and then "out/x/". To create a folder itself, end the path with a separator.
void makeDirs(const char* path) {
  const std::string folder = dirName(path);
  for (std::size_t i = 0; i < folder.size(); ++i) {
    // Index 0 is skipped because a leading separator is the root, which needs no creating.
    if (!isSeparator(folder[i]) || i == 0) continue;
    std::error_code ignored;
    // create_directory makes one level only, so each parent must come before its child. A folder
    // that already exists is no error.
    std::filesystem::create_directory(nativePath(folder.substr(0, i + 1).c_str()), ignored);
  }
}

ByteString stripExtension(const char* path) {
  if (!path) return {};
  const char* dot = std::strrchr(path, '.');
  return dot ? ByteString(path, static_cast<std::size_t>(dot - path)) : ByteString(path);
}

// Only the last extension is exchanged: "report.tar.gz" with "zip" gives "report.tar.zip". An
// empty extension still adds the dot, giving "report.tar.".
ByteString replaceExtension(const char* path, const char* extension) {
  ByteString out = stripExtension(path);
  if (!extension) return out;
  if (*extension != '.') out += '.';
  out += extension;
  return out;
}

// symlink_status does not follow links, so a link whose target is gone still counts as existing,
// and so does a folder. An error other than absence gives false through ec, which is read after
// the call has set it.
bool fileExists(const char* path) {
  std::error_code ec;
  return path && *path &&
         std::filesystem::symlink_status(nativePath(path), ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

bool isReadable(const char* path) {
  if (!path) return false;
  std::error_code ec;
  const std::string p = nativePath(path);
  // Opening a folder with "rb" can succeed on Linux, so folders are ruled out before fopen.
  if (std::filesystem::is_directory(p, ec)) return false;
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// An empty file also gives 0, so the result alone does not tell failure from emptiness.
std::uint64_t fileSize(const char* path) {
  if (!path) return 0;
  std::error_code ec;
  const auto size = std::filesystem::file_size(nativePath(path), ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

// On an early failure out keeps its old content; once it has been resized, a short read returns
// false with out already changed.
bool readFile(ByteString& out, const char* path) {
  if (!path) return false;
  std::ifstream in(nativePath(path), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0);
  out.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(out.data()), size);
  // Catches a file that shrank after its size was taken. For an empty file both sides are 0 and
  // the result is true.
  return static_cast<std::streamoff>(in.gcount()) == size;
}

bool writeFile(const ByteString& bytes, const char* path) {
  if (!path || !*path) return false;
  // The outcome is not checked here: if a folder could not be made, replaceFile fails to open its
  // temporary file and returns false.
  makeDirs(path);
  return replaceFile(bytes, path);
}

bool replaceFile(const ByteString& bytes, const char* path) {
  if (!path || !*path) return false;
  platform::ReplacementFile file;
  if (file.Open(nativePath(path)) != 0) return false;
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // On a failure the temporary file goes with `file`; the target is untouched.
  if (!platform::WriteAll(file.Descriptor(), data)) return false;
  // The target changes only here, so Commit must come after every byte has been written.
  return file.Commit() == 0;
}

bool removeFile(const char* path) {
  // A std::string must not be built from a null pointer, so the log text falls back to "".
  const std::string text = path ? path : "";
  if (!path || !DeleteFileA(nativePath(path).c_str())) {
    log(FileLogLevel::Debug, "removeFile(" + text + ") - failed");
    return false;
  }
  log(FileLogLevel::Trace, "removeFile(" + text + ") - ok");
  return true;
}

// With root "/data" and path "/data/a/b/f.zip" the separators at 9, 7 and 5 are visited, trying
// "/data/a/b", "/data/a" and "/data" in turn. With root "/data/" the scan stops at index 6, so
// "/data" is not tried.
void removeEmptyDirs(const char* root, const char* path) {
  if (!root || !path) return;
  const std::size_t rootLength = std::strlen(root), length = std::strlen(path);
  if (rootLength >= length) return;
  if (std::strncmp(root, path, rootLength) != 0) {
    std::cout << "******** removeEmptyDirs (root != path)" << std::endl;
    return;
  }
  const std::string text(path);
  // The test runs before the decrement, so the body sees length - 1 down to rootLength, and the
  // unsigned index cannot wrap inside it even when rootLength is 0.
  for (std::size_t i = length; i-- > rootLength;) {
    if (!isSeparator(text[i])) continue;
    std::error_code ignored;  // a folder that is not empty stays
    if (i > 0) std::filesystem::remove(nativePath(text.substr(0, i).c_str()), ignored);
  }
}

// The file has to go first, or its folder would not be empty. The folders are tried even when the
// removal fails, for example because the file was already gone. Note that removeEmptyDirs takes
// the two arguments in the opposite order.
bool removeFileAndEmptyDirs(const char* path, const char* root) {
  const bool removed = removeFile(path);
  removeEmptyDirs(root, path);
  return removed;
}

ByteString createTempFileName(const char* folder, const char* prefix) {
  // mkstemp makes the name unguessable and the file 0600, so a copy that holds answers is
  // neither predictable nor readable by others in a shared folder.
  std::string pattern = nativePath(folder);
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  // Folder "/tmp" and prefix "backup" give "/tmp/bacXXXXXX"; mkstemp requires the six X at the
  // end.
  pattern += std::string(prefix ? prefix : "").substr(0, 3) + "XXXXXX";
  // mkstemp writes the chosen name over its argument, so it needs a writable, null-terminated
  // copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const platform::UniqueFd made(folder ? mkstemp(name.data()) : -1);
  if (!made) {
    std::cout << "createTempFileName fails" << std::endl;
    return {};
  }
  return ByteString(name.data());
}

bool moveFile(const char* from, const char* to) {
  if (!from || !to) return false;
  // Tested once up front so that the two texts are not built when nobody logs them.
  if (logEnabled(FileLogLevel::Debug)) {
    log(FileLogLevel::Debug, std::string("moveFile() from ") + from);
    log(FileLogLevel::Debug, std::string("             to ") + to);
  }
  // One rename replaces the destination, so a crash leaves the old file or the new one there.
  if (!MoveFileExA(nativePath(from).c_str(), nativePath(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The error code is read while the argument is built, before the log callbacks run and could
    // make calls that change it.
    log(FileLogLevel::Warn, "moveFile() - " + systemErrorText(GetLastError()));
    return false;
  }
  log(FileLogLevel::Trace, "moveFile() - ok");
  return true;
}

// ShellExecuteA reports success with a value above 32; smaller values are error codes, not
// handles.
bool shellOpen(const char* path) {
  return path && reinterpret_cast<std::uintptr_t>(ShellExecuteA(nullptr, nullptr, path, nullptr, ".", SW_SHOW)) > 32;
}

bool shellOpenHidden(const char* path) {
  return path && reinterpret_cast<std::uintptr_t>(ShellExecuteA(nullptr, nullptr, path, nullptr, ".", SW_HIDE)) > 32;
}

// True means that lp was started, not that anything was printed: the process handle is closed
// without waiting. The "--" ends lp's options, so a name beginning with '-' is still taken as a
// file.
bool shellPrint(const char* path) {
  if (!path || !*path) return false;
  platform::SpawnOptions options;
  options.currentDirectory = ".";
  // The file is one argument of its own: no shell, no splitting, whatever its name holds.
  HANDLE process = platform::SpawnProcess({"lp", "--", nativePath(path)}, options);
  if (!process) return false;
  CloseHandle(process);
  return true;
}

// Null equals nothing, not even another null.
bool pathsEqual(const char* a, const char* b) { return a && b && platform::IsSamePath(a, b); }

bool listFiles(const char* folder, void* context, ListCallback callback) {
  ByteString path(folder);
  removeTrailingSlashes(path);
  std::error_code ec;
  // Trimming turns "/" into an empty text, so an empty text is listed as the root.
  std::filesystem::directory_iterator it(path.empty() ? "/" : nativePath(path.c_str()), ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // is_directory follows links, so a link to a folder is left out as well.
    if (it->is_directory(ec)) continue;
    const std::string name = it->path().filename().string();
    // The name lives only until the callback returns; a callback that keeps it must copy it.
    if (callback) callback(context, name.c_str(), name.size());
  }
  return true;
}

bool fileModificationTime(const char* path, DateTime& out) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(nativePath(path), ec);
  if (ec) return false;
  // file_clock and system_clock differ by a fixed offset; take it from the present moment.
  const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      written - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
  // time_t carries whole seconds, so finer parts of the file time are lost.
  DateTimeOps::setFromTime(out, std::chrono::system_clock::to_time_t(system));
  return true;
}

// Folders give false too, since only regular files pass the first test.
bool isWritable(const char* path) {
  std::error_code ec;
  return path && std::filesystem::is_regular_file(nativePath(path), ec) && platform::MayWrite(nativePath(path));
}

}  // namespace FileUtil
}  // namespace pelmo
