// What every fuzz target shares: a private root like the tests', scratch files, fixtures.
#include "testing/fuzz/fuzz_env.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qem::fuzz {
namespace {

namespace fs = std::filesystem;

// Keeps one temporary folder path in a function-local static that the other functions share.
// PrepareEnvironment creates the folder, stores its path and points the environment variables at
// subfolders. WriteScratchFile builds its paths from the stored one, so it must run after
// PrepareEnvironment, while ReadFixture reads from QEM_FUZZ_FIXTURES and does not depend on it.
std::string& Scratch() {
  static std::string dir;
  return dir;
}

void RemoveScratch() {
  std::error_code ignored;
  if (!Scratch().empty()) fs::remove_all(Scratch(), ignored);
}

}  // namespace

void PrepareEnvironment() {
  // A stored path means the folder exists, so a second call neither makes another nor registers
  // RemoveScratch twice.
  if (!Scratch().empty()) return;
  std::string pattern = (fs::temp_directory_path() / "qemfuzz-XXXXXX").string();
  // mkdtemp overwrites the six X characters in pattern's own buffer, so pattern holds the real
  // folder name from here on.
  if (!mkdtemp(pattern.data())) std::abort();
  Scratch() = pattern;
  const fs::path base(pattern);
  fs::create_directories(base / "root" / "registry");
  fs::create_directories(base / "root" / "windows");
  fs::create_directories(base / "config");
  fs::create_directories(base / "runtime");
  fs::permissions(base / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QEM_ROOT", (base / "root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  std::atexit(RemoveScratch);
}

const std::string& ScratchDir() { return Scratch(); }

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Scratch() + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  // fclose flushes buffered bytes, so a full disk may show up no earlier than here.
  if (std::fclose(file) != 0) std::abort();
  return path;
}

std::vector<unsigned char> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QEM_FUZZ_FIXTURES) + "/" + name, std::ios::binary);
  if (!in) std::abort();
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qem::fuzz
