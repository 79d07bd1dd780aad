// The short form of a path (here: its canonical form) for comparisons and file calls.
#pragma once

#include "core/base/byte_string.h"

// out := path, then its short form (GetShortPathNameA) when the file exists. true when the
// short form was set; false, with out holding the path as given, when it cannot be had.
// The buffer is measured, not limited to MAX_PATH: canonical paths may be longer here.
bool CqemGetShortPath(const char* path, CqemString& out) noexcept;
