// Where the GAEB tests find their files: the synthetic set in tests/data, and the shared
// sample collection when the checkout has it beside it.
#pragma once

#include <filesystem>
#include <string>

namespace qem::gaeb_test {

inline std::string DataFile(const std::string& name) { return std::string(QEM_GAEB_TEST_DATA) + "/" + name; }

// "" when the shared samples are not there.
inline std::string SamplesDir() {
  const std::string dir = QEM_GAEB_SAMPLES;
  return !dir.empty() && std::filesystem::is_directory(dir) ? dir : std::string();
}

}  // namespace qem::gaeb_test

#define QEM_NEED_GAEB_SAMPLES(dir)                                                         \
  const std::string dir = qem::gaeb_test::SamplesDir();                                    \
  if (dir.empty()) GTEST_SKIP() << "the shared GAEB samples (reference/gaeb/samples) are absent"
