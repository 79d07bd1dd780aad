// Fuzz target: the unzip library qemZipLib: an archive extracted into a folder, and the same bytes
// inflated as one raw deflate stream.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/suite/unzip/zip_lib.h"
#include "testing/fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string archive = qem::fuzz::WriteScratchFile("input.zip", data, size);
  const fs::path folder = fs::path(qem::fuzz::ScratchDir()) / "extracted";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  // A small cap keeps a run's writes small; the checks against it are what is exercised.
  QemZipLibExtract(archive.c_str(), folder.c_str(), 1u << 20);

  std::vector<BYTE> output(4 * size + 64);
  DWORD length = static_cast<DWORD>(output.size());
  QemZipLibUnzip(output.data(), &length, data, static_cast<DWORD>(size));
  return 0;
}
