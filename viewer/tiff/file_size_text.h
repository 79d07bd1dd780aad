// A file's size as the viewer writes it everywhere (the properties sheets, the file information,
// the TIFF structure warning): one form under every locale.
#pragma once

#include <cstdint>
#include <string>

namespace qem::viewer {

// "%d Byte" below 1025 bytes, else kByte, MByte or GByte (divisors 1024, 1024², 1024³ from
// 1025, 0x100001 and 0x40000001 bytes on) with one decimal after a comma and the exact size with
// "." every three digits: 2048 gives "2,0 kByte (2.048 Byte)". The comma is kept under every
// locale because the byte count groups with dots: "66.1" would read as 661.
std::string FormatFileSize(std::int64_t size);

}  // namespace qem::viewer
