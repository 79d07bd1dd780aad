// Fuzz target: a .reg file imported into the registry (the private hives of this process).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "platform/os/registry.h"
#include "testing/fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string path = qem::fuzz::WriteScratchFile("input.reg", data, size);
  // Twice: into empty hives, then merged over what the first import left.
  platform::RegImportFile(path);
  platform::RegImportFile(path);
  // Every run starts from empty hives again.
  std::error_code ignored;
  fs::remove_all(fs::path(std::getenv("QEM_ROOT")) / "registry", ignored);
  fs::create_directories(fs::path(std::getenv("QEM_ROOT")) / "registry", ignored);
  fs::remove_all(fs::path(std::getenv("XDG_CONFIG_HOME")) / "quillbox", ignored);
  platform::RegistryReset();
  return 0;
}
