// The file version of the suite's local COM server, packed into one 32-bit word.
#pragma once

#include "platform/os/types.h"

// Reads the default value of HKCR\CLSID\{29DB58CC-317E-44B3-B673-7E327407444A}\LocalServer32 (a
// REG_SZ shorter than 260 bytes: the server's file) and that file's version record. Version
// a.b.c.d gives ((a << 8 | (b & 0xFF)) << 8 | c) << 8 | d: 2.5.1.1 is 0x02050101. Any registry
// or version failure (no key, another value type such as REG_EXPAND_SZ, a file without a
// version record) gives 0.
DWORD CqemGetComServerVersion() noexcept;
