// Helpers shared by the package tests: a string as a byte sink, an archive as Python's zipfile
// reads it, and the checks of unzip and zipinfo.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tender/libs/util/pelmo_c.h"
#include "testing/command.h"

namespace tenmark::testing {

inline void AppendToString(void* context, const char* data, int length) {
  if (data && length > 0) static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}
inline const void* const kStringSinkFunctions[] = {reinterpret_cast<const void*>(&AppendToString), nullptr, nullptr,
                                                   nullptr};
inline PelmoOutput_C StringSink(std::string& out) { return PelmoOutput_C{&out, kStringSinkFunctions}; }

inline PelmoBuffer_C Bytes(const std::string& bytes) {
  return PelmoBuffer_C{reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
}

inline DateTime EntryTime() {
  DateTime t{};
  t.year = 2026;
  t.month = 3;
  t.day = 14;
  t.hour = 9;
  t.minute = 26;
  t.second = 52;
  return t;
}

// Name -> bytes as Python's zipfile reads them (it checks every CRC); fails the test when it
// cannot read the archive.
inline std::map<std::string, std::string> PythonEntries(const std::string& zip) {
  const auto result = qem::testing::RunCommand(
      {"python3", "-c",
       "import sys, zipfile\n"
       "with zipfile.ZipFile(sys.argv[1]) as z:\n"
       "  for i in z.infolist(): print(i.filename.encode().hex(), z.read(i).hex())\n",
       zip});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::map<std::string, std::string> entries;
  std::istringstream lines(result.output);
  std::string name, data;
  const auto unhex = [](const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  };
  while (lines >> name) {
    data.clear();
    if (lines.peek() == ' ') lines.get();
    std::getline(lines, data);
    entries[unhex(name)] = unhex(data);
  }
  return entries;
}

inline void ExpectUnzipAccepts(const std::string& zip) {
  const auto result = qem::testing::RunCommand({"unzip", "-t", "-qq", zip});
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace tenmark::testing
