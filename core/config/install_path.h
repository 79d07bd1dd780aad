// Data-file names placed beside the library: a bare file name (no backslash or '/') becomes the
// folder of the library's own file (the data files' library folder, core/ident/data_files.h)
// followed by the name; a text with a separator is taken as it is; a null text empties the path.
#pragma once

#include "core/base/byte_string.h"

void CqemSetPathInInstallDir(CqemString& path, const char* text) noexcept;
