// File and path functions of the tendering side; failures show as results (false, null, 0 or an
// empty text), never as exceptions. Paths accept '\' and '/' as separators everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

// False when the suffix is longer than the text; byte-exact, an empty suffix always matches.
bool endsWith(const char* text, const char* suffix);

// Removes every trailing '\' and '/'.
void removeTrailingSlashes(ByteString& path);

// The path as the file system takes it: '\' read as '/'. Null gives "".
std::string nativePath(const char* path);

// Where the file functions' log lines go. The libraries have no logger of their own; the
// application connects its "file" logger, and without one nothing is written.
enum class FileLogLevel { Trace, Debug, Warn };
struct FileLog {
  bool (*enabled)(FileLogLevel level);
  void (*write)(FileLogLevel level, const std::string& text);
};
void setFileLog(FileLog log);

namespace FileUtil {

// The system's temporary folder with its trailing separator; "" (and "getTempDir fails" on
// standard output) when it cannot be had.
ByteString getTempDir();
// The running program's folder, without a trailing separator; false when its name is unknown.
bool getModuleDir(ByteString& out);
// The text up to and including the last separator; "" when there is none.
std::string dirName(const char* path);
// Creates every folder of the path's folder part, outermost first; failures are ignored.
void makeDirs(const char* path);
// The text before the last '.' of the whole path (a dot in a folder name counts when the file
// name has none); the whole path without one, "" for null.
ByteString stripExtension(const char* path);
// The stripped path, '.' (unless the extension begins with one) and the extension; a null
// extension gives the stripped path.
ByteString replaceExtension(const char* path, const char* extension);

bool fileExists(const char* path);
// A file (not a folder) that opens for reading.
bool isReadable(const char* path);
// 0 for null and for a path that cannot be examined.
std::uint64_t fileSize(const char* path);
// False when the path is missing or cannot be read; otherwise the whole file.
bool readFile(ByteString& out, const char* path);
// Makes the folders, then replaces the file as a whole: the bytes go to a temporary file beside
// it that is renamed over the target (folder synced). False, with the old file kept, when the
// file cannot be written completely; a writer killed midway leaves the old file and at most one
// temporary file, which the next writer of the target removes.
bool writeFile(const ByteString& bytes, const char* path);
// writeFile without making folders: false when the folder is missing.
bool replaceFile(const ByteString& bytes, const char* path);
// Logs "removeFile(<path>) - failed" (debug) or "... - ok" (trace).
bool removeFile(const char* path);
// Removes the folders of path below root that have become empty, innermost first: every folder
// named by the text before a separator at or after root's length. A root without a trailing
// separator may itself go; one with it stays. Prints "******** removeEmptyDirs (root != path)"
// when path does not begin with root.
void removeEmptyDirs(const char* root, const char* path);
// removeFile, then removeEmptyDirs; the result of the removal.
bool removeFileAndEmptyDirs(const char* path, const char* root);
// Renames from onto to, replacing a file there in one step (the folder is synced); true when the
// file now stands at to. A folder at to, a missing source or another volume give false, and
// both paths stay as they were.
bool moveFile(const char* from, const char* to);
// A new empty file in folder whose name begins with the prefix's first three characters, made
// with mode 0600 and kept so that no other process takes the name; its full path. "" (and
// "createTempFileName fails" on standard output) when it cannot be made.
ByteString createTempFileName(const char* folder, const char* prefix);
// The desktop's handler (xdg-open), shown or hidden: true when it started. shellPrint hands
// the file to CUPS' lp as one argument.
bool shellOpen(const char* path);
bool shellOpenHidden(const char* path);
bool shellPrint(const char* path);
// Whether two paths name the same file: canonical paths compared, links resolved, '\' read as
// '/', letter case kept (Linux names are case-sensitive).
bool pathsEqual(const char* a, const char* b);
inline bool samePath(const char* a, const char* b) { return pathsEqual(a, b); }
// Calls back with the name (without folder) of every entry that is not a folder; false when
// the folder cannot be listed.
using ListCallback = void (*)(void* context, const char* name, std::size_t length);
bool listFiles(const char* folder, void* context, ListCallback callback);
// The file's last modification time as local calendar time.
bool fileModificationTime(const char* path, DateTime& out);
// False for a missing path and for a file this process may not write.
bool isWritable(const char* path);

}  // namespace FileUtil
}  // namespace pelmo
