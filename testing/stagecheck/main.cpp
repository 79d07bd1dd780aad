// qemstagecheck: lists the staged binaries with their version records; fails on any without one.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/version_record.h"

namespace fs = std::filesystem;

namespace {

// The keys every record must carry for the installation to be complete.
constexpr const char* kRequiredKeys[] = {"FileVersion", "ProductVersion", "CompanyName",
                                         "FileDescription"};

bool IsElf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, sizeof magic);
  return in.gcount() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
         magic[3] == 'F';
}

const char* Kind(const fs::path& path) {
  const std::string name = path.filename().string();
  // Libraries and plug-in modules are both staged as name.so; only programs lack the ending.
  return name.find(".so") == std::string::npos ? "program" : "library";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qemstagecheck <stage folder>\n");
    return 2;
  }
  const fs::path stage(argv[1]);
  std::error_code error;
  if (!fs::is_directory(stage, error)) {
    std::fprintf(stderr, "qemstagecheck: not a folder: %s\n", stage.c_str());
    return 2;
  }

  std::vector<fs::path> binaries;
  for (fs::recursive_directory_iterator it(stage, error), end; !error && it != end;
       it.increment(error)) {
    // Symbolic links (library version aliases) name a file that is checked on its own.
    if (!it->is_symlink(error) && it->is_regular_file(error) && IsElf(it->path()))
      binaries.push_back(it->path());
  }
  if (error) {
    std::fprintf(stderr, "qemstagecheck: cannot list %s: %s\n", stage.c_str(),
                 error.message().c_str());
    return 2;
  }
  std::sort(binaries.begin(), binaries.end());

  int failures = 0;
  for (const fs::path& path : binaries) {
    const std::string name = fs::relative(path, stage, error).string();
    const auto record = platform::ReadVersionRecord(path.string());
    if (!record) {
      std::fprintf(stderr, "qemstagecheck: no version record: %s\n", name.c_str());
      ++failures;
      continue;
    }
    const bool complete =
        std::all_of(std::begin(kRequiredKeys), std::end(kRequiredKeys), [&](const char* key) {
          const auto it = record->values.find(key);
          return it != record->values.end() && !it->second.empty();
        });
    if (!complete) {
      std::fprintf(stderr, "qemstagecheck: incomplete version record: %s\n", name.c_str());
      ++failures;
      continue;
    }
    std::printf("%-8s %-36s %-12s %s\n", Kind(path), name.c_str(),
                record->values.at("FileVersion").c_str(),
                record->values.at("FileDescription").c_str());
  }
  std::printf("%zu binaries, %d without a complete version record\n", binaries.size(), failures);
  return failures ? 1 : 0;
}
