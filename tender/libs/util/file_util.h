// File functions of the tendering base layer; failures show only as a false result.
#pragma once

#include <cstddef>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

// False when the suffix is longer than the text; byte-exact, an empty suffix always matches.
bool endsWith(const char* text, const char* suffix);

// Removes every trailing '\' and '/'.
void removeTrailingSlashes(ByteString& path);

namespace FileUtil {

bool fileExists(const char* path);
// False when the path is missing or cannot be read; otherwise the whole file.
bool readFile(ByteString& out, const char* path);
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
