// Path helpers of the core library: folder, stem and extension of a path, path comparison and
// special folders. '\' and '/' both separate folders.
#pragma once

#include <string_view>

#include "core/base/byte_string.h"

// out := the path up to and including its last separator. 0x21000001; 0 without a separator
// (out empty); 0xE100FFFC for an empty path.
DWORD CqemGetPathFolder(const CqemString& path, CqemString& out);

// out := the path without its extension (everything before the last '.' behind the last
// separator; the whole path without one). 0x21000001 when out is not empty, else 0;
// 0xE100FFFC for an empty path.
DWORD CqemGetPathWithoutExtension(const CqemString& path, CqemString& out);

struct CqemPath {
  // out := the extension with its dot (from the last '.' behind the last separator). 0x21000001
  // when there is one, else 0 (out empty); 0xE100FFFC for an empty path.
  static DWORD GetExtension(const CqemString& path, CqemString& out);
};

// 0 when both paths name the same file, else -1 or 1. Compares the canonical forms
// (GetShortPathNameA; a path without one as it is) byte for byte: names differing in case are
// different files here.
int CqemIsSamePath(const CqemString& a, const CqemString& b);

// path := the folder of a CSIDL value (SHGetSpecialFolderPathA). true on success.
bool CqemGetSpecialFolderPath(int csidl, CqemString& path);

// True when the file name ends with the ending, compared without regard to ASCII case.
[[nodiscard]] bool CqemEndsWithNoCase(std::string_view name, std::string_view ending) noexcept;
