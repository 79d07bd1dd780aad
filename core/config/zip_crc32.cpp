// Table-driven CRC-32 as ZIP stores it for every entry.
#include "core/config/internal/zip_crc32.h"

#include <array>

namespace qem::config {
namespace {

constexpr std::array<DWORD, 256> MakeTable() {
  std::array<DWORD, 256> table{};
  for (DWORD i = 0; i < 256; ++i) {
    DWORD c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<DWORD, 256> kTable = MakeTable();

}  // namespace

DWORD Crc32(const BYTE* data, DWORD length) noexcept {
  DWORD crc = 0xFFFFFFFFu;
  for (DWORD i = 0; i < length; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace qem::config
