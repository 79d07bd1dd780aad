// CqemWrapText: long texts of the property tables made fit for a detail field.
#pragma once

#include "core/base/byte_string.h"

// In place: the first 4096 bytes of the text ("\r\n...\r\n" appended when it was longer),
// UTF-8 to ANSI, line ends made "\r\n" (a single "\r" counts as one), and every line of 60 or
// more characters broken after each 59 (the 60th starts the next line). Characters, not
// bytes: ANSI is UTF-8 here, and a break never splits one. 0x21000001, or 0xE100FFFA with the
// text unchanged.
DWORD CqemWrapText(CqemString& text) noexcept;
