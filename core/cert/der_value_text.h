// DER values as display text (UTF-8), and the code-page conversions of texts.
#pragma once

#include "platform/os/types.h"

class CqemDerCursor;
class CqemString;

// Replaces out by the display text of DER elements: the elements of source, or of the content
// of the element under the cursor; source may be out. Strings of every type become UTF-8 (T.61
// read as the Latin-1 bytes CAs write, with its diaeresis sequences and ß; BMPString as
// UTF-16); CR LF ends lines. 1; 0 (and empty) for a BMPString of an odd length. Nesting deeper
// than the renderer follows is shown as a hex dump. Nothing throws: no memory gives an empty
// string and 0xE100FFFA.
DWORD CqemSetDerText(CqemString& out, const CqemString& source,
                     const CqemDerCursor* cursor = nullptr) noexcept;
// out := the text in the ANSI code page (UTF-8 here) as UTF-8: invalid sequences become U+FFFD.
// 0x21000001, or 0xE100FFFA with out unchanged. A null text gives an empty string.
DWORD CqemSetUtf8FromAnsi(CqemString& out, const char* text, DWORD length) noexcept;
// out := UTF-8 text in the ANSI code page: the same conversion, the same results.
DWORD CqemSetAnsiFromUtf8(CqemString& out, const char* text, DWORD length) noexcept;
