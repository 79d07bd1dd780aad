// CqemDisplayFontCheck: whether the fixed-pitch display font is one of the accepted releases.
#pragma once

#include "platform/os/types.h"

// 1 when the SHA-256 of "Fonts/cour.ttf" in the Windows folder equals one of the accepted
// digests, else 0 (also for a missing or unreadable file). Never throws.
DWORD CqemDisplayFontCheck() noexcept;
