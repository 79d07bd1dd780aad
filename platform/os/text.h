// Text conversions and case rules: UTF-8 as the "ANSI" code page, UTF-16, and the single-byte
// code pages file formats and peers demand (Windows-1252, Latin-1, CP850).
//
// Supported code pages: CP_ACP, CP_OEMCP and CP_UTF8 (all UTF-8 here), 1252, 28591, 850; any
// other gives ERROR_INVALID_PARAMETER. Case rules never consult setlocale: the Win32-shaped
// functions fold ASCII and the Latin-1 letters, the platform helpers fold ASCII only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os/ascii_case.h"  // CompareNoCase and EqualsNoCase, which callers of this header use
#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u

#define WC_COMPOSITECHECK 0x00000200u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

// Converts lpMultiByteStr (cbMultiByte bytes, or -1: NUL-terminated, the NUL counted) to UTF-16.
// cchWideChar == 0 returns the needed count without writing. No NUL is added to counted input.
// Invalid UTF-8 becomes U+FFFD, one per maximal ill-formed subpart (overlong forms, encoded
// surrogates, values past U+10FFFF, truncated sequences). The five bytes Windows-1252 leaves
// undefined (0x81 0x8D 0x8F 0x90 0x9D) become the C1 controls of the same value.
// Flags: MB_PRECOMPOSED (no effect), MB_ERR_INVALID_CHARS (fail on either of the above).
// Returns the count written (or needed), or 0 with:
//   ERROR_INVALID_PARAMETER      null input, cbMultiByte 0 or < -1, cchWideChar < 0, null output
//                                with cchWideChar > 0, input and output the same buffer, or an
//                                unsupported code page
//   ERROR_INVALID_FLAGS          a flag outside the two above
//   ERROR_INSUFFICIENT_BUFFER    cchWideChar too small (the result would not fit an int, too)
//   ERROR_NO_UNICODE_TRANSLATION invalid input with MB_ERR_INVALID_CHARS
QEM_PLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                         int cbMultiByte, LPWSTR lpWideCharStr,
                                         int cchWideChar) noexcept;

// Converts lpWideCharStr (cchWideChar units, or -1: NUL-terminated, the NUL counted) to the code
// page. cbMultiByte == 0 returns the needed size without writing.
// Single-byte code pages: a character the page lacks becomes lpDefaultChar[0] (default '?') and
// sets *lpUsedDefaultChar; there is no best-fit mapping, so WC_NO_BEST_FIT_CHARS changes
// nothing. WC_COMPOSITECHECK joins a base letter and a following combining mark into the
// precomposed letter when the page has it; otherwise the pair is written separately, or as one
// default character with WC_DEFAULTCHAR.
// UTF-8 (CP_ACP, CP_OEMCP, CP_UTF8): every flag above is accepted, since callers pass them with
// CP_ACP; a lone surrogate becomes U+FFFD and sets *lpUsedDefaultChar, or fails with
// WC_ERR_INVALID_CHARS; lpDefaultChar is ignored.
// Returns the byte count written (or needed), or 0 with the errors of MultiByteToWideChar
// (ERROR_NO_UNICODE_TRANSLATION: lone surrogate with WC_ERR_INVALID_CHARS).
QEM_PLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                         int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                         LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) noexcept;

// Length in bytes / UTF-16 units without the NUL; 0 for null.
QEM_PLATFORM_API int lstrlenA(LPCSTR lpString) noexcept;
QEM_PLATFORM_API int lstrlenW(LPCWSTR lpString) noexcept;

// Ordinal comparison after folding ASCII and Latin-1 letters (À-Þ, Ÿ) to lower case: -1, 0 or 1.
// UTF-8 input compares by code point. Null sorts before every string; two nulls are equal.
QEM_PLATFORM_API int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) noexcept;
QEM_PLATFORM_API int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) noexcept;

// Case conversion in place of a NUL-terminated UTF-8 string: ASCII and the Latin-1 letters
// (à-þ <-> À-Þ, ÿ <-> Ÿ); every change keeps the byte length, other bytes stay as they are.
// A pointer whose high word is zero carries one character in its low word instead (the
// Windows form): that character is converted (ASCII only) and returned the same way.
QEM_PLATFORM_API LPSTR CharUpperA(LPSTR lpsz) noexcept;
QEM_PLATFORM_API LPSTR CharLowerA(LPSTR lpsz) noexcept;

// Upper-cases the first cchLength bytes; a UTF-8 sequence cut by the end stays as it is.
// Returns cchLength (0 for null).
QEM_PLATFORM_API DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength) noexcept;

namespace platform {

// UTF-8 <-> UTF-16 that never fail: invalid UTF-8 and lone surrogates become U+FFFD.
// Throw only std::bad_alloc.
QEM_PLATFORM_API std::u16string Utf8ToUtf16(std::string_view utf8);
QEM_PLATFORM_API std::string Utf16ToUtf8(std::u16string_view utf16);

// The UTF-8 form of one code point (RFC 3629 3) into bytes: 1 to 4 bytes, their count returned.
// Encodes any value below 0x200000 as it is; a caller that may hold a surrogate or a value
// above U+10FFFF replaces it first.
QEM_PLATFORM_API std::size_t EncodeUtf8(char32_t cp, char (&bytes)[4]) noexcept;

// UTF-8 text to the bytes of code page 1252, 28591 or 850, and back. Strict both ways, so a
// password or a file name never changes on the way: nullopt, with the last error set, when
//   ERROR_NO_UNICODE_TRANSLATION  the text has a character the page lacks, is not valid UTF-8,
//                                 or (FromCodePage) has a byte the page leaves undefined
//   ERROR_INVALID_PARAMETER       cp is not one of the three pages
// Throw only std::bad_alloc.
QEM_PLATFORM_API std::optional<std::string> ToCodePage(std::string_view utf8, UINT cp);
QEM_PLATFORM_API std::optional<std::string> FromCodePage(std::string_view bytes, UINT cp);

}  // namespace platform
