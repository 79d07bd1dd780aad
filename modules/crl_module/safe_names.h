// File and settings-section names made from certificate texts: cleaned and bounded.
#pragma once

#include "core/base/byte_string.h"

// The text with " * ? \ : / | > < and control bytes as "_", a leading "." as "_", cut to at
// most 120 bytes plus "-" and the upper-case hex SHA-1 of the whole text when longer, then the
// extension appended.
CqemString CqemSafeFileName(const CqemString& text, const char* extension);
// The text usable as a qemSOL.ini section name: "[", "]", ";", "=" and control bytes as "_",
// bounded like file names; empty for an empty text.
CqemString CqemSafeSectionName(const CqemString& text);
