// QBZ2PDF <container>: the first PDF entry of a .qbz/.zip container written beside it as the
// container's name with the extension ".pdf". Exit code 1 after writing it, 0 otherwise.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/ascii_case.h"
#include "platform/suite/unzip/zip_lib.h"

namespace {

namespace fs = std::filesystem;

constexpr int kConverted = 1;
constexpr int kNotConverted = 0;

bool IsPdfName(const fs::path& path) {
  return platform::EqualsNoCase(path.extension().string(), ".pdf");
}

// The extraction folder, removed with everything in it on every path out.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "qbz2pdfXXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

int Convert(const fs::path& container) {
  ScratchFolder scratch;
  if (scratch.path().empty()) return kNotConverted;
  if (QemZipLibExtract(container.c_str(), scratch.path().c_str(), 0) != QEM_ZIP_OK) return kNotConverted;
  std::error_code error;
  for (fs::recursive_directory_iterator it(scratch.path(), error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || !IsPdfName(it->path())) continue;
    fs::path target = container;
    target.replace_extension(".pdf");
    // Copied beside the target and renamed over it: never a half-written PDF under its name.
    const fs::path part = target.string() + ".part";
    if (!fs::copy_file(it->path(), part, fs::copy_options::overwrite_existing, error)) return kNotConverted;
    fs::rename(part, target, error);
    if (error) {
      fs::remove(part, error);
      return kNotConverted;
    }
    return kConverted;
  }
  return kNotConverted;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !argv[1] || !*argv[1]) {
    std::fprintf(stderr, "usage: QBZ2PDF <container>\n");
    return kNotConverted;
  }
  try {
    return Convert(argv[1]);
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "QBZ2PDF: %s\n", fault.what());
    return kNotConverted;
  }
}
