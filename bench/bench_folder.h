// Where a bench keeps what it makes. Every bench removes what it made: a folder made in the temp
// folder by this run goes when the process ends. A folder under QEM_BENCH_DIR is the caller's
// place to keep generated inputs (a 100 MB PDF, a 150 MB bill) between runs, and stays.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qem::bench {

// Paths removed when the process ends through main's return or exit().
class Leftovers {
 public:
  static void Add(std::filesystem::path path) {
    Leftovers& all = Instance();
    const std::lock_guard<std::mutex> guard(all.m_lock);
    all.m_paths.push_back(std::move(path));
  }
  ~Leftovers() {
    std::error_code ignored;
    for (const auto& path : m_paths) std::filesystem::remove_all(path, ignored);
  }

 private:
  static Leftovers& Instance() {
    static Leftovers all;
    return all;
  }
  std::mutex m_lock;
  std::vector<std::filesystem::path> m_paths;
};

// The folder name under QEM_BENCH_DIR (kept) or the temp folder (removed at the end when this run
// made it), made when missing.
inline std::filesystem::path InputFolder(const std::string& name) {
  const char* dir = std::getenv("QEM_BENCH_DIR");
  const std::filesystem::path folder =
      (dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) / name;
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (!(dir && *dir)) Leftovers::Add(folder);
  }
  return folder;
}

}  // namespace qem::bench
