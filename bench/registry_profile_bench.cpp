// Reads of thousands of registry values and profile entries, warm and after a reload.
//
// Runs in a private temporary root (QEM_ROOT, XDG_CONFIG_HOME), so it never touches a real
// registry; the data is written once per size through a .reg import and a plain .ini file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/os/folders.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"

namespace {

namespace fs = std::filesystem;

// Times registry and profile reads at the sizes given to Arg, over data generated on demand.
// RegistryKey and ProfileFile create the data for a size when it is first asked for and return the
// name to read it by; ValueName keeps the written and the queried names alike. main has to set up
// the temporary root and its environment variables before a benchmark runs, as the helpers write
// below that root. Most benchmarks read unchanged data, while RegHiveReload and ProfileReparse
// force the data to be read anew in each round.
std::string ValueName(int i) { return "Value" + std::to_string(i); }

// HKLM\Software\Bench<n> with n string values, and HKCR\Bench<n> with half of them
// overridden by the user; imported once per n.
std::string RegistryKey(int n) {
  // The library may call a benchmark function several times while it settles the iteration count;
  // the set keeps the import to one per size.
  static std::set<int> made;
  const std::string key = "Software\\Bench" + std::to_string(n);
  if (made.insert(n).second) {
    std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + key + "]\n";
    for (int i = 0; i < n; ++i)
      text += "\"" + ValueName(i) + "\"=\"some text of value " + std::to_string(i) + "\"\n";
    text += "\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\Bench" + std::to_string(n) + "]\n";
    for (int i = 0; i < n; ++i) text += "\"" + ValueName(i) + "\"=dword:" + "0000002a\n";
    text += "\n[HKEY_CURRENT_USER\\Software\\Classes\\Bench" + std::to_string(n) + "]\n";
    // Every second name is written again for the user with another value. These names all exist in
    // the machine's key too, so the merged view has n different names, not n + n / 2.
    for (int i = 0; i < n; i += 2) text += "\"" + ValueName(i) + "\"=dword:" + "00000001\n";
    // QEM_ROOT has to be set by now, which main does; a std::string cannot be made from a null
    // pointer.
    const std::string file = std::string(std::getenv("QEM_ROOT")) + "/bench.reg";
    // The temporary stream is closed at the end of the statement, so the import sees the whole
    // text.
    std::ofstream(file, std::ios::trunc) << text;
    if (!platform::RegImportFile(file)) std::fprintf(stderr, "import failed\n");
  }
  // This path is for HKEY_LOCAL_MACHINE; a reader of HKEY_CLASSES_ROOT uses "Bench<n>" instead.
  return key;
}

// windows/bench<n>.ini with one section of n keys between a few other sections.
std::string ProfileFile(int n) {
  const std::string name = "bench" + std::to_string(n) + ".ini";
  // The name is appended directly, so WindowsDir() has to end with a separator.
  const std::string path = platform::WindowsDir() + name;
  if (!fs::exists(path)) {
    std::ofstream out(path);
    out << "; benchmark profile\n[Before]\nk=v\n\n[Data]\n";
    for (int i = 0; i < n; ++i) out << ValueName(i) << " = \"some text of value " << i << "\"\n";
    out << "\n[After]\nk=v\n";
  }
  // The bare name is enough for the profile functions, which look for a name without a path in the
  // Windows folder.
  return name;
}

void RegQueryValues(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HKEY key = nullptr;
  // The import, if still due, and the opening happen before the loop, so only the queries are
  // timed.
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, RegistryKey(n).c_str(), 0, KEY_READ, &key);
  char buffer[128];
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      // The call replaces size with the length it found, so it is set again each time. Otherwise
      // value 9, with 21 bytes including the terminator, would leave too little room for the 22
      // bytes of value 10.
      DWORD size = sizeof buffer;
      RegQueryValueExA(key, ValueName(i).c_str(), nullptr, nullptr,
                       reinterpret_cast<LPBYTE>(buffer), &size);
      benchmark::DoNotOptimize(buffer);
    }
  }
  RegCloseKey(key);
  // Each round reads n values, so the rate is reported per value and sizes can be compared.
  state.SetItemsProcessed(state.iterations() * n);
}

// The common caller pattern: open, read one value, close.
void RegOpenQueryClose(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Kept outside the loop, so that building the key's name is not part of the measured pattern.
  const std::string path = RegistryKey(n);
  char buffer[128];
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      HKEY key = nullptr;
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
      DWORD size = sizeof buffer;
      RegQueryValueExA(key, ValueName(i).c_str(), nullptr, nullptr,
                       reinterpret_cast<LPBYTE>(buffer), &size);
      RegCloseKey(key);
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void RegEnumValues(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HKEY key = nullptr;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, RegistryKey(n).c_str(), 0, KEY_READ, &key);
  char name[64];
  BYTE data[128];
  for (auto _ : state) {
    // The enumeration has no count to go by: it asks for rising indexes until a call does not
    // succeed, so a round makes one call more than there are values.
    for (DWORD i = 0;; ++i) {
      // Both lengths are overwritten by the call and need the full buffer sizes again for the next
      // value.
      DWORD nameLength = sizeof name, size = sizeof data;
      if (RegEnumValueA(key, i, name, &nameLength, nullptr, nullptr, data, &size) != ERROR_SUCCESS)
        break;
      benchmark::DoNotOptimize(data);
    }
  }
  RegCloseKey(key);
  state.SetItemsProcessed(state.iterations() * n);
}

// HKEY_CLASSES_ROOT: the user's key over the machine's, enumerated through the merged lists.
void RegClassesRootEnum(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Called for its import alone; the merged key is opened by its own name below.
  RegistryKey(n);
  HKEY key = nullptr;
  RegOpenKeyExA(HKEY_CLASSES_ROOT, ("Bench" + std::to_string(n)).c_str(), 0, KEY_READ, &key);
  char name[64];
  // Enough here, as the values under the Classes keys are dwords of 4 bytes.
  BYTE data[16];
  for (auto _ : state) {
    for (DWORD i = 0;; ++i) {
      DWORD nameLength = sizeof name, size = sizeof data;
      if (RegEnumValueA(key, i, name, &nameLength, nullptr, nullptr, data, &size) != ERROR_SUCCESS)
        break;
      benchmark::DoNotOptimize(data);
    }
  }
  RegCloseKey(key);
  state.SetItemsProcessed(state.iterations() * n);
}

// What a process pays when the hive file changed: parsing it again before the first read.
void RegHiveReload(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = RegistryKey(n);
  char buffer[128];
  for (auto _ : state) {
    // Each round closes its key before the next reset, so no handle of this benchmark is open
    // across it.
    platform::RegistryReset();
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
    DWORD size = sizeof buffer;
    // One value is enough to bring the hive in, so the time grows with the hive's size and not
    // with the number of reads.
    RegQueryValueExA(key, "Value0", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
  }
}

void ProfileGetStrings(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = ProfileFile(n);
  char buffer[128];
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      // The section is [Data] in the file; the lookup relies on section names being matched
      // without regard to case.
      GetPrivateProfileStringA("data", ValueName(i).c_str(), "", buffer, sizeof buffer,
                               file.c_str());
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void ProfileGetSection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = ProfileFile(n);
  // 64 bytes an entry leave room to spare: the longest at n = 10000, Value9999 with its quoted
  // text, takes 38 with the spaces and its terminator, so the section is not cut short.
  std::string buffer(static_cast<std::size_t>(n) * 64, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetPrivateProfileSectionA(
        "Data", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The first read after another process replaced the file: read and parse it whole.
void ProfileReparse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = ProfileFile(n);
  const std::string path = platform::WindowsDir() + file;
  const std::string copy = path + ".copy";
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  char buffer[128];
  for (auto _ : state) {
    // Keeps the copying and renaming out of the time, which then covers just the read below.
    state.PauseTiming();
    // The rename uses up the copy, so each round needs a new one. The content stays the same; only
    // the file itself is another.
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    fs::rename(copy, path);  // a new file in place, as a writer leaves it
    state.ResumeTiming();
    GetPrivateProfileStringA("Data", "Value0", "", buffer, sizeof buffer, file.c_str());
    benchmark::DoNotOptimize(buffer);
  }
}

BENCHMARK(RegQueryValues)->Arg(1000)->Arg(10000);
// One size only, since each value costs an open and a close besides the query.
BENCHMARK(RegOpenQueryClose)->Arg(1000);
BENCHMARK(RegEnumValues)->Arg(1000)->Arg(10000);
BENCHMARK(RegClassesRootEnum)->Arg(1000)->Arg(10000);
BENCHMARK(RegHiveReload)->Arg(1000)->Arg(10000);
BENCHMARK(ProfileGetStrings)->Arg(1000)->Arg(10000);
BENCHMARK(ProfileGetSection)->Arg(1000)->Arg(10000);
BENCHMARK(ProfileReparse)->Arg(1000)->Arg(10000);

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (fs::temp_directory_path() / "qembench-XXXXXX").string();
  // mkdtemp writes the final name into pattern, so base may be built from it only afterwards.
  if (!mkdtemp(pattern.data())) return 2;
  const fs::path base(pattern);
  fs::create_directories(base / "root" / "registry");
  fs::create_directories(base / "root" / "windows");
  fs::create_directories(base / "config");
  // The final 1 replaces a value inherited from the caller's environment, which would otherwise
  // lead the benchmarks to another root.
  setenv("QEM_ROOT", (base / "root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // With an error code the removal does not throw, so a leftover folder does not turn a finished
  // run into a failure.
  fs::remove_all(base, ignored);
  return 0;
}
