// Removing an installation of 20,000 files in 2,000 folders: RemoveInstallFolder beside rm -rf
// of an identical copy, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/setupclean/cleaner.h"

namespace {

namespace fs = std::filesystem;

// A private root for the run, removed at its end.
struct PrivateRoot {
  // mkdtemp fills in the X's inside pattern's own buffer and returns a pointer to it, so path
  // takes a copy before pattern goes out of scope.
  PrivateRoot() {
    std::string pattern = (fs::temp_directory_path() / "qembench-XXXXXX").string();
    if (const char* made = mkdtemp(pattern.data())) path = made;
    // The last argument, 1, replaces a QEM_ROOT inherited from the environment. Both benchmarks
    // call BenchRoot before their loops, so the variable is set before a Cleaner exists.
    setenv("QEM_ROOT", path.c_str(), 1);
  }
  ~PrivateRoot() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string path;
};

// The static is made on the first call, shared by both benchmarks and removed at program exit.
std::string BenchRoot() {
  static const PrivateRoot root;
  return root.path;
}

// 2,000 folders of 10 files each, with the installation's marker.
void MakeInstallation(const std::string& folder) {
  // f / 100 spreads the folders over 20 parents of 100 each: f = 1999 becomes d19/e1999.
  for (int f = 0; f < 2000; ++f) {
    const std::string sub = folder + "/d" + std::to_string(f / 100) + "/e" + std::to_string(f);
    fs::create_directories(sub);
    for (int i = 0; i < 10; ++i) std::ofstream(sub + "/f" + std::to_string(i)) << "x";
  }
  fs::create_directories(folder + "/Data");
  std::ofstream(folder + "/Data/qemOID.ini") << "[oid]";
}

void BM_RemoveInstallFolder(benchmark::State& state) {
  const std::string folder = BenchRoot() + "/install";
  for (auto _ : state) {
    // A removal uses up the tree, so each iteration needs a new one; building it is kept off the
    // clock.
    state.PauseTiming();
    MakeInstallation(folder);
    state.ResumeTiming();
    setupclean::Cleaner cleaner(folder, setupclean::kKavr2FolderName);
    cleaner.RemoveInstallFolder();
  }
  if (fs::exists(folder)) state.SkipWithError("the installation stayed");
}

void BM_RmRf(benchmark::State& state) {
  const std::string folder = BenchRoot() + "/copy";
  for (auto _ : state) {
    state.PauseTiming();
    MakeInstallation(folder);
    state.ResumeTiming();
    if (std::system(("rm -rf '" + folder + "'").c_str()) != 0) state.SkipWithError("rm failed");
  }
}

// The count is fixed because every iteration first writes 20,001 files untimed; five iterations
// keep that bounded.
BENCHMARK(BM_RemoveInstallFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RmRf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
