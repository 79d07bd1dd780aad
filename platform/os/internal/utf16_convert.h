// Private UTF-8 <-> UTF-16 conversion for the registry's stored text and its W functions.
#pragma once

#include <string>
#include <string_view>

namespace platform::internal {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. NUL bytes are valid.
bool IsValidUtf8(std::string_view text);

// Both append to out and return false (out then unspecified) on malformed input:
// invalid UTF-8, or an unpaired surrogate in UTF-16.
bool Utf8ToUtf16(std::string_view in, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view in, std::string& out);

// UTF-16LE byte images, as .reg files and the W functions carry them.
std::string Utf16ToLeBytes(std::u16string_view in);
std::u16string Utf16FromLeBytes(std::string_view bytes);  // an odd last byte is dropped

}  // namespace platform::internal
