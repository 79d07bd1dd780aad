// CRC-32 of ZIP entries (ISO 3309 / ITU-T V.42, reflected polynomial 0xEDB88320).
#pragma once

#include "platform/os/types.h"

namespace qem::config {

[[nodiscard]] DWORD Crc32(const BYTE* data, DWORD length) noexcept;

}  // namespace qem::config
