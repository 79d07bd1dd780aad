// Path tests and splits of the writing side. Both '\' and '/' separate folders (templates made
// for the other platform keep working); a trailing separator added here is '/'.
#pragma once

#include <string>

// The operating system's test for an existing path, and for an existing folder.
bool PdfFileExists(const std::string& path);
bool PdfIsDirectory(const std::string& path);
// Appends '/' unless the path already ends in a separator.
void EnsureTrailingBackslash(std::string& path);
// Everything after the last separator (all of it without one), and everything before it (empty
// without one); the separator belongs to neither.
std::string FileNameOf(const std::string& path);
std::string DirectoryOf(const std::string& path);
