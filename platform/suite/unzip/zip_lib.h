// The unzip library qemZipLib (staged as qemZipLib.so): inflation of one ZIP entry's data, and
// extraction of a whole archive into a folder.
//
// Callers bind it by name (LoadLibraryA("qemZipLib.dll"), GetProcAddress), so this header gives
// the exports' types beside their declarations. Every export answers 0 for success or one of the
// QEM_ZIP_ codes; nothing throws.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

inline constexpr int QEM_ZIP_OK = 0;
inline constexpr int QEM_ZIP_BAD_ARGUMENT = 1;    // a null or empty argument
inline constexpr int QEM_ZIP_CANNOT_READ = 2;     // the archive cannot be opened or read
inline constexpr int QEM_ZIP_NOT_AN_ARCHIVE = 3;  // no end record, or a directory that does not fit
inline constexpr int QEM_ZIP_UNSAFE_NAME = 4;     // an entry would land outside the target folder
inline constexpr int QEM_ZIP_TOO_LARGE = 5;       // above the cap, an impossible ratio, or no room
inline constexpr int QEM_ZIP_UNSUPPORTED = 6;     // a method other than stored or deflate,
                                                  // encryption, ZIP64 or a multi-disk archive
inline constexpr int QEM_ZIP_CRC_MISMATCH = 7;
inline constexpr int QEM_ZIP_BAD_DATA = 8;  // a broken deflate stream or a size that differs
inline constexpr int QEM_ZIP_CANNOT_WRITE = 9;
inline constexpr int QEM_ZIP_NO_MEMORY = 10;

// The cap an extraction uses when it is given 0: 1 GiB per entry.
inline constexpr DWORD QEM_ZIP_DEFAULT_MAX_ENTRY = 0x40000000u;

extern "C" {

// Inflates one raw deflate stream (ZIP method 8) into output. *outputLength holds the room in
// output on entry and the bytes written on return. QEM_ZIP_OK only when the stream ended within
// the room; QEM_ZIP_TOO_LARGE when it would write more; QEM_ZIP_BAD_DATA for a broken or
// truncated stream; QEM_ZIP_BAD_ARGUMENT for null pointers (input may be null when inputLength
// is 0). The caller compares the length and the CRC-32 with the entry's.
QEM_PLATFORM_API int QemZipLibUnzip(BYTE* output, DWORD* outputLength, const BYTE* input,
                                    DWORD inputLength) noexcept;
using QemZipLibUnzipFn = int (*)(BYTE*, DWORD*, const BYTE*, DWORD);

// Extracts every entry of the archive into the existing folder (sub-folders of entry names are
// created). Sizes, method and CRC-32 come from the central directory; nothing is written unless
// every entry passes: a name that is absolute, has a drive or a ".." part, or passes through a
// link or a file (QEM_ZIP_UNSAFE_NAME), an entry claiming more than maxEntrySize bytes
// (0: QEM_ZIP_DEFAULT_MAX_ENTRY) or more than deflate can give from its compressed size
// (QEM_ZIP_TOO_LARGE). Each file is written to a temporary file beside its target, checked
// (length and CRC-32), synced, and all are renamed into place only when every entry is good;
// a failure removes the temporary files and leaves existing files as they were.
QEM_PLATFORM_API int QemZipLibExtract(LPCSTR archive, LPCSTR folder, DWORD maxEntrySize) noexcept;
using QemZipLibExtractFn = int (*)(LPCSTR, LPCSTR, DWORD);

}  // extern "C"
