// CqemEnsureFolder: makes sure a folder named by a folder option exists.
#pragma once

#include "core/base/byte_string.h"

// Creates the folder and its missing parents ('\' and '/' both separate; one trailing separator
// is ignored; a drive prefix "C:\" is never created). 0x21000001 when the folder exists
// afterwards; 0xE100FFFC for an empty path; otherwise the last-error status of creating it
// (a file in the way gives ERROR_ALREADY_EXISTS), so a folder that is not there never reads as
// success.
DWORD CqemEnsureFolder(const CqemString& path) noexcept;
