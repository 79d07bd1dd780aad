// Reading a product's installation folder: HKLM <key> value "InstallDir", ending in a separator.
#pragma once

#include <string>

namespace qem::starter {

// 1 and the folder (a separator appended when missing) when the value is a string of at most
// 258 bytes with its terminator; 0 and an empty folder when the key or value is missing, the
// value is no string or too long.
int ReadProductFolder(const char* key, std::string& folder);

// The folder of the running program, ending in a separator.
std::string OwnFolder();

// "File exists": the file can be opened for reading.
bool FileExists(const std::string& path);

}  // namespace qem::starter
