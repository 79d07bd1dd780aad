// ZIP archives for tests, written by Python's zipfile (a third party), and patches of their fields.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/files.h"

namespace qem::testing {

struct ZipItem {
  std::string name;
  std::string data;
  bool deflate = true;
};

// Writes the archive with python3's zipfile, entries in the order given (fixed dates, so equal
// items give equal archives). Throws std::runtime_error when python3 fails.
inline void MakeZip(const std::filesystem::path& zip, const std::vector<ZipItem>& items) {
  namespace fs = std::filesystem;
  const fs::path work = zip.string() + ".items";
  fs::create_directories(work);
  std::string command =
      "python3 -c 'import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
      "  for i in range(2, len(sys.argv), 3):\n"
      "    info = zipfile.ZipInfo(sys.argv[i], (2024, 1, 1, 0, 0, 0))\n"
      "    info.compress_type = zipfile.ZIP_DEFLATED if sys.argv[i + 1] == \"8\" else "
      "zipfile.ZIP_STORED\n"
      "    z.writestr(info, open(sys.argv[i + 2], \"rb\").read())' '" +
      zip.string() + "'";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const fs::path data = work / std::to_string(i);
    WriteWholeFile(data, items[i].data);
    if (items[i].name.find('\'') != std::string::npos) throw std::runtime_error("quote in a name");
    command +=
        " '" + items[i].name + "' " + (items[i].deflate ? "8" : "0") + " '" + data.string() + "'";
  }
  const int rc = std::system(command.c_str());
  fs::remove_all(work);
  if (rc != 0) throw std::runtime_error("python3 zipfile failed");
}

// The bytes of one raw deflate stream (ZIP method 8) of data, made by python3's zlib.
inline std::string RawDeflate(const std::filesystem::path& scratch, const std::string& data) {
  WriteWholeFile(scratch, data);
  const std::string out = scratch.string() + ".deflate";
  const std::string command =
      "python3 -c 'import sys, zlib\n"
      "c = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
      "d = open(sys.argv[1], \"rb\").read()\n"
      "open(sys.argv[2], \"wb\").write(c.compress(d) + c.flush())' '" +
      scratch.string() + "' '" + out + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("python3 zlib failed");
  return ReadWholeFile(out);
}

inline std::uint32_t Get32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  return value;
}

inline void Put32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Field offsets inside a central-directory header and a local header (PKWARE APPNOTE 4.3.7, 4.3.12).
inline constexpr std::size_t kCentralCrc = 16;
inline constexpr std::size_t kCentralCompressedSize = 20;
inline constexpr std::size_t kCentralUncompressedSize = 24;
inline constexpr std::size_t kLocalCrc = 14;
inline constexpr std::size_t kLocalCompressedSize = 18;
inline constexpr std::size_t kLocalUncompressedSize = 22;

// Offset of the central-directory header of entry index (from 0) in an archive without comment.
inline std::size_t CentralHeaderOffset(const std::string& bytes, std::size_t index) {
  std::size_t pos = Get32(bytes, bytes.size() - 22 + 16);
  for (std::size_t i = 0; i < index; ++i) {
    const auto field16 = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(bytes.at(at)) |
                                      (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
    };
    pos += 46 + field16(pos + 28) + field16(pos + 30) + field16(pos + 32);
  }
  if (Get32(bytes, pos) != 0x02014B50u) throw std::runtime_error("no central header there");
  return pos;
}

// Offset of the local header of entry index.
inline std::size_t LocalHeaderOffset(const std::string& bytes, std::size_t index) {
  return Get32(bytes, CentralHeaderOffset(bytes, index) + 42);
}

}  // namespace qem::testing
