// A 200 MB archive of 200 entries of 1 MB: written and read back (every entry extracted, its
// CRC checked) through pelmozip2, beside zip -q and unzip -t on the same files, in one run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/compare_report.h"
#include "tender/libs/util/pelmo_c.h"

// Times one full write and read-back of an archive through the ZipHandle function table, then the
// same work done by the zip and unzip commands. Both benchmarks take their input from TestData, so
// the files are generated once, by whichever runs first, and removed when that static is destroyed
// at exit. Each keeps its own archive beside the shared input folder and reports the uncompressed
// bytes, so the two throughputs compare directly.
extern "C" ZipHandle pelmoCreateZip();

namespace {

namespace fs = std::filesystem;
constexpr int kEntries = 200;
constexpr std::size_t kEntrySize = 1 << 20;

struct Data {
  Data() {
    // mkdtemp replaces the X letters in place and returns a pointer into this string, so it needs
    // a writable buffer and root takes a copy.
    std::string pattern = (fs::temp_directory_path() / "qembench-zip-XXXXXX").string();
    if (const char* made = mkdtemp(pattern.data())) root = made;
    fs::create_directories(root + "/in");
    // The fixed seed gives the same bytes in every run.
    std::mt19937 random(7);
    std::string bytes(kEntrySize, '\0');
    // Text-like data: words from a small alphabet, so deflate does real work.
    for (int e = 0; e < kEntries; ++e) {
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = random() % 6 == 0 ? ' ' : static_cast<char>('a' + random() % 16);
      std::ofstream(file(e), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  ~Data() {
    // The error_code overload reports a failed removal without throwing, which inside a destructor
    // would end the process.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string file(int e) const { return root + "/in/f" + std::to_string(e) + ".txt"; }
  std::string root;
};

const Data& TestData() {
  static const Data data;
  return data;
}

void discard(void*, const char*, int) {}
const void* const kDiscard[4] = {reinterpret_cast<const void*>(&discard), nullptr, nullptr, nullptr};

void BM_PelmoZipWriteRead(benchmark::State& state) {
  // Fetched before the timed loop, so generating the files is not measured.
  const Data& data = TestData();
  const std::string zip = data.root + "/ours.zip";
  for (auto _ : state) {
    ZipHandle z = pelmoCreateZip();
    z.fns->addRef(z.object);
    if (z.fns->open(z.object, zip.c_str(), 3) != 0) state.SkipWithError("open");
    for (int e = 0; e < kEntries; ++e) {
      const std::string name = "in/f" + std::to_string(e) + ".txt";
      if (z.fns->addFile(z.object, data.file(e).c_str(), name.c_str(), nullptr, nullptr, 6, nullptr) != 0)
        state.SkipWithError("addFile");
    }
    z.fns->close(z.object);
    // The same handle is reopened, with 2 instead of the 3 used for adding, so reading starts from
    // the finished file.
    if (z.fns->open(z.object, zip.c_str(), 2) != 0) state.SkipWithError("reopen");
    for (int e = 0; e < z.fns->getEntryCount(z.object); ++e)
      if (z.fns->extract(z.object, nullptr, kDiscard, e, nullptr, nullptr, nullptr) != 0)
        state.SkipWithError("extract");
    z.fns->close(z.object);
    z.fns->release(z.object);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kEntrySize);
}
BENCHMARK(BM_PelmoZipWriteRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ZipUnzipTest(benchmark::State& state) {
  const Data& data = TestData();
  const std::string zip = data.root + "/peer.zip";
  // zip updates an archive that already exists, so the old one is deleted first; the && chain
  // turns a failure of any step into a non-zero result.
  const std::string command = "cd '" + data.root + "' && rm -f peer.zip && zip -q -r peer.zip in && unzip -tq peer.zip >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("zip or unzip failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kEntrySize);
}
// Wall-clock time is needed because the work happens in child processes, whose CPU time the
// benchmark's own thread does not show.
BENCHMARK(BM_ZipUnzipTest)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

QEM_BENCH_COMPARE("BM_PelmoZipWriteRead", "BM_ZipUnzipTest",
                  "200 entries of 1 MB written (level 6) and read back, zip -q then unzip -t");

}  // namespace

QEM_BENCH_MAIN()
