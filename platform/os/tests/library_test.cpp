// Loader: Windows names map to ours, one counted module per file, exports by any of their names.
#include "platform/os/library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/os/last_error.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// Found through the running program, so the tests do not depend on the working directory. The
// canonical path has no links in it and can be compared with the paths the loader reports.
fs::path TestProgramDir() { return fs::canonical("/proc/self/exe").parent_path(); }
fs::path FixturePath() { return TestProgramDir() / "qemosfixture.so"; }
// Exports BareValue and is the library qemosfixture.so depends on; a copy of the fixture alone in
// a folder therefore does not load, while a copy of this one does.
fs::path BareFixturePath() { return TestProgramDir() / "qemosfixturebare.so"; }

// Accepts a folder that already exists, so files of an earlier run may still be there; tests that
// copy into it overwrite or remove them.
fs::path TempDir(const char* name) {
  const fs::path dir = qem::testing::TestTempDir() / name;
  fs::create_directories(dir);
  return dir;
}

// Turns a path of ours into the form a Windows caller passes: "/t/x.so" becomes "\t\x.dll". Other
// endings stay as they are.
std::string WindowsStyle(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.ends_with(".so")) path.replace(path.size() - 3, 3, ".dll");
  return path;
}

using Mapping = std::pair<std::string_view, std::string_view>;

TEST(ModuleNames, ModuleFileMapsLibraryNamesAndPatterns) {
  // The extension is recognised in any case but only at the very end, so "backup.dll.old" stays
  // whole. The case of the rest is kept, which matters on a file system that tells "qemSEMk" from
  // "qemsemk".
  const Mapping kCases[] = {
      {"qem0pcsc.dll", "qem0pcsc.so"},
      {"qemSEMk.DLL", "qemSEMk.so"},
      {"qem0*.dll", "qem0*.so"},
      {"*.Dll", "*.so"},
      {"Data\\Lang\\qemLang0407.dll", "Data/Lang/qemLang0407.so"},
      {"libpcsclite.so.1", "libpcsclite.so.1"},
      {"qemCtl", "qemCtl"},
      {"backup.dll.old", "backup.dll.old"},
  };
  for (const auto& [windows, ours] : kCases) {
    SCOPED_TRACE(windows);
    EXPECT_EQ(platform::ModuleFile(windows), ours);
  }
}

TEST(ModuleNames, ProgramFileDropsTheExtension) {
  // In "KAVR64.exe" the 64 goes along with the extension; in "KAVR64x.exe" it does not end the
  // name, so only the extension goes.
  const Mapping kCases[] = {
      {"qemSEMx.exe", "qemSEMx"},
      {"QEMSEMX.EXE", "QEMSEMX"},
      {"qem*.exe", "qem*"},
      {"bin\\qemUpdate.exe", "bin/qemUpdate"},
      {"qemSEMx", "qemSEMx"},
      {"tool.exe.config", "tool.exe.config"},
      {"KAVR.exe", "KAVR"},
      {"KAVR64.exe", "KAVR"},  // one build for both twins
      {"bin\\KAVR64.exe", "bin/KAVR"},
      {"KAVR64x.exe", "KAVR64x"},
  };
  for (const auto& [windows, ours] : kCases) {
    SCOPED_TRACE(windows);
    EXPECT_EQ(platform::ProgramFile(windows), ours);
  }
}

TEST(ModuleNames, DecoratedNamesMapToPlainNames) {
  // A trailing "@" counts as decoration only with digits after it: "_Name@12" loses both ends,
  // while "_plain" keeps its underscore and "Name@x1" stays whole. "_@4" would leave an empty
  // name, so it comes back unchanged.
  const Mapping kCases[] = {
      {"GetData", "GetData"},
      {"?initialize@@YGKPAX@Z", "initialize"},
      {"?GetData@@YGJPAUtagJOB@@@Z", "GetData"},
      {"_Name@12", "Name"},
      {"@Name@8", "Name"},
      {"Name@0", "Name"},
      {"_plain", "_plain"},
      {"??0CFoo@@QAE@XZ", "??0CFoo@@QAE@XZ"},  // constructors have no plain name
      {"Name@x1", "Name@x1"},
      {"_@4", "_@4"},
      {"?", "?"},
  };
  for (const auto& [decorated, plain] : kCases) {
    SCOPED_TRACE(decorated);
    EXPECT_EQ(platform::PlainProcName(decorated), plain);
  }
}

// The three loads that succeed return one handle and bring its count to 3, and GetModuleHandleA
// adds nothing. Two FreeLibrary calls leave 1, so exports still resolve; the third brings it to 0,
// after which the handle is refused.
TEST(Loader, OneFileIsOneCountedModuleByAnyName) {
  const HMODULE module = LoadLibraryA("qemosfixture.dll");  // bare: found in the program's folder
  ASSERT_TRUE(module) << GetLastError();
  EXPECT_EQ(LoadLibraryA(WindowsStyle(FixturePath().string()).c_str()), module);
  EXPECT_EQ(LoadLibraryA("qemosfixture"), module) << "no extension means the default one";
  EXPECT_EQ(GetModuleHandleA("qemosfixture.dll"), module) << "GetModuleHandle counts no reference";

  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(GetProcAddress(module, "FixtureAdd")) << "the third reference keeps it";
  EXPECT_TRUE(FreeLibrary(module));
  SetLastError(0);
  EXPECT_FALSE(GetProcAddress(module, "FixtureAdd"))
      << "the handle retires with the last reference";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(module));
}

TEST(Loader, ExportsByPlainDecoratedAndOrdinalNames) {
  const HMODULE module = LoadLibraryA(FixturePath().c_str());
  ASSERT_TRUE(module) << GetLastError();
  using Binary = int (*)(int, int);
  using Init = DWORD (*)(void*);

  const auto add = reinterpret_cast<Binary>(GetProcAddress(module, "FixtureAdd"));
  ASSERT_TRUE(add);
  EXPECT_EQ(add(2, 3), 5);
  const auto sum = reinterpret_cast<Binary>(GetProcAddress(module, "_FixtureSum@8"));
  ASSERT_TRUE(sum);
  // The same arguments give 5 from FixtureAdd and 23 from this one, so a lookup that returned the
  // wrong export would show.
  EXPECT_EQ(sum(2, 3), 23);
  const auto init = reinterpret_cast<Init>(GetProcAddress(module, "?FixtureInitialize@@YGKPAX@Z"));
  ASSERT_TRUE(init);
  EXPECT_EQ(init(nullptr), 0x1234u);
  // MAKEINTRESOURCEA puts a small number where the name pointer goes, and GetProcAddress has to
  // recognise it as an ordinal instead of reading a string there. Ordinals 1 and 2 must give the
  // very addresses found by name.
  EXPECT_EQ(reinterpret_cast<Binary>(GetProcAddress(module, MAKEINTRESOURCEA(1))), add);
  EXPECT_EQ(reinterpret_cast<Init>(GetProcAddress(module, MAKEINTRESOURCEA(2))), init);

  // dlsym on a library handle also searches the libraries it depends on, so a bare dlsym would
  // find BareValue; GetProcAddress has to limit itself to the module's own exports, as on Windows.
  // Ordinals 9 and 3 fail at different steps, one at the export it names and one at the table, but
  // give the same code.
  const std::pair<const char*, LPCSTR> kMissing[] = {
      {"unknown name", "NoSuchExport"},
      {"export of a dependency", "BareValue"},
      {"ordinal naming a missing export", MAKEINTRESOURCEA(9)},
      {"ordinal not in the table", MAKEINTRESOURCEA(3)},
      {"ordinal 0", MAKEINTRESOURCEA(0)},
  };
  for (const auto& [label, name] : kMissing) {
    SCOPED_TRACE(label);
    SetLastError(0);
    EXPECT_FALSE(GetProcAddress(module, name));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  SetLastError(0);
  // The same limit applies to the program's own handle, through which dlsym would reach the C
  // library.
  EXPECT_FALSE(GetProcAddress(GetModuleHandleA(nullptr), "malloc"))
      << "the C library's, not the program's";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(Loader, FailuresAnswerWindowsCodes) {
  const fs::path dir = TempDir("loader");
  // Has the right extension but no ELF content, so the file is found and the failure lies in its
  // format. The temporary stream closes at the end of the statement, which puts the text in the
  // file before the load.
  std::ofstream(dir / "notelf.so") << "not a library\n";
  fs::copy_file(FixturePath(), dir / "orphan.so",
                fs::copy_options::overwrite_existing);  // without its dependency

  // "orphan.so" exists, yet it answers like a missing file because a library it needs cannot be
  // found; ERROR_BAD_EXE_FORMAT is left to a file that is no library.
  const std::pair<std::string, DWORD> kCases[] = {
      {"qemnosuchmodule.dll", ERROR_MOD_NOT_FOUND},
      {(dir / "missing.dll").string(), ERROR_MOD_NOT_FOUND},
      {WindowsStyle((dir / "notelf.so").string()), ERROR_BAD_EXE_FORMAT},
      {(dir / "orphan.so").string(), ERROR_MOD_NOT_FOUND},
  };
  for (const auto& [name, error] : kCases) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_FALSE(LoadLibraryA(name.c_str()));
    EXPECT_EQ(GetLastError(), error);
  }
  SetLastError(0);
  EXPECT_FALSE(LoadLibraryA(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(GetModuleHandleA((dir / "orphan.so").c_str()))
      << "an existing file that is not loaded";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Loader, ModuleFileNameFollowsTheBufferRules) {
  char buffer[4096];
  const HMODULE program = GetModuleHandleA(nullptr);
  ASSERT_TRUE(program);
  EXPECT_EQ(GetModuleHandleA(nullptr), program);
  const std::string programPath = fs::canonical("/proc/self/exe").string();
  DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // Built from the returned length, so a wrong count fails even when the text in the buffer is
  // right.
  EXPECT_EQ(std::string(buffer, n), programPath);
  n = GetModuleFileNameA(program, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), programPath);
  // Reports success without retiring the handle, which the next call goes on using.
  EXPECT_TRUE(FreeLibrary(program));
  EXPECT_TRUE(GetModuleFileNameA(program, buffer, sizeof buffer)) << "the program stays loaded";

  const HMODULE module = LoadLibraryA(FixturePath().c_str());
  ASSERT_TRUE(module);
  const std::string path = FixturePath().string();
  EXPECT_EQ(platform::ModulePath(module), path);
  const DWORD full = static_cast<DWORD>(path.size());
  struct Case {
    DWORD size;
    DWORD result;
    std::string text;
    DWORD error;
  };
  // The size counts the terminator. A buffer of full + 1 holds the whole path and returns full;
  // one of exactly full also returns full but has lost the last character, and the error code is
  // what tells them apart. A size of 5 leaves 4 characters and the zero.
  const Case kCases[] = {
      {full + 1, full, path, 0},
      {full, full, path.substr(0, full - 1), ERROR_INSUFFICIENT_BUFFER},
      {5, 5, path.substr(0, 4), ERROR_INSUFFICIENT_BUFFER},
      {1, 1, "", ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    // Wipes the previous row's text, so neither its characters nor its terminating zero can pass
    // for this row's result.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(module, buffer, c.size), c.result);
    EXPECT_EQ(std::string(buffer), c.text) << "always zero-terminated";
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(FreeLibrary(module));
  SetLastError(0);
  // The last reference is gone, so the handle no longer names a file and the length is 0.
  EXPECT_EQ(GetModuleFileNameA(module, buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Loader, DataFileLoadOpensWithoutMapping) {
  const fs::path dir = TempDir("datafile");
  fs::copy_file(FixturePath(), dir / "qemoslang.so", fs::copy_options::overwrite_existing);
  std::ofstream(dir / "strings.txt") << "code-free\n";

  // The Windows form of the path is translated for data files as well; ModulePath below gives back
  // our own form.
  const HMODULE data = LoadLibraryExA(WindowsStyle((dir / "qemoslang.so").string()).c_str(),
                                      nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(data) << GetLastError();
  EXPECT_EQ(platform::ModulePath(data), (dir / "qemoslang.so").string());
  EXPECT_FALSE(GetModuleHandleA((dir / "qemoslang.so").c_str()))
      << "nothing of it was mapped as code";
  SetLastError(0);
  // The file does export FixtureAdd, but a data handle answers no export lookup; the code is that
  // of an unknown module, not of an unknown name.
  EXPECT_FALSE(GetProcAddress(data, "FixtureAdd"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  char buffer[64];
  // ModulePath knows the file behind a data handle, whereas GetModuleFileNameA treats the handle
  // as no module.
  EXPECT_EQ(GetModuleFileNameA(data, buffer, sizeof buffer), 0u);

  const HMODULE text =
      LoadLibraryExA((dir / "strings.txt").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(text) << "a data file need not be ELF";
  EXPECT_NE(text, data);
  // Changes the file between load and first request, so the text read tells when the reading took
  // place.
  std::ofstream(dir / "strings.txt") << "replaced";  // read on the first request, not at load
  const auto contents = platform::DataFileContents(text);
  ASSERT_TRUE(contents);
  EXPECT_EQ(*contents, "replaced");
  EXPECT_EQ(platform::DataFileContents(text), contents) << "read once, kept with the handle";
  EXPECT_FALSE(platform::DataFileContents(GetModuleHandleA(nullptr))) << "code modules have none";
  EXPECT_TRUE(FreeLibrary(text));
  // The contents go with the handle: once it is freed, the same request finds nothing.
  EXPECT_FALSE(platform::DataFileContents(text));
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_FALSE(FreeLibrary(data));
  EXPECT_EQ(platform::ModulePath(data), "");

  SetLastError(0);
  EXPECT_FALSE(LoadLibraryExA((dir / "absent.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Loader, DllDirectoryJoinsTheSearchOfBareNames) {
  const fs::path dir = TempDir("dlldir");
  // The bare fixture is used because it loads without a companion beside it.
  fs::copy_file(BareFixturePath(), dir / "qemosdllcopy.so", fs::copy_options::overwrite_existing);

  SetLastError(0);
  // Shows first that the folder is not searched by default; without this the later success would
  // prove nothing about SetDllDirectoryA.
  EXPECT_FALSE(LoadLibraryA("qemosdllcopy.dll"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  ASSERT_TRUE(SetDllDirectoryA(WindowsStyle(dir.string()).c_str()));
  const HMODULE module = LoadLibraryA("qemosdllcopy.dll");
  // Undone before the assertion below can leave the test, because the setting holds for the whole
  // process and would change the search in later tests.
  EXPECT_TRUE(SetDllDirectoryA(nullptr));
  ASSERT_TRUE(module) << GetLastError();
  EXPECT_EQ(platform::ModulePath(module), (dir / "qemosdllcopy.so").string());
  EXPECT_TRUE(GetProcAddress(module, "BareValue"));
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace

namespace {

// A library loaded through a link by name (dlopen's own road; the loader's LoadLibraryA opens
// the resolved file): the loaded name keeps the link's folder, where companions beside it are
// looked for, the module path resolves it.
TEST(Loader, LoadedNameOfAnAddressKeepsTheLinkThePathResolvesIt) {
  // File and link share a name but lie in different folders, so the two answers differ in the
  // folder alone.
  const fs::path real = TempDir("loaded_name_real") / "qemoslinked.so";
  const fs::path link = TempDir("loaded_name_link") / "qemoslinked.so";
  // Both have to go first: copy_file without an overwrite option and create_symlink fail when the
  // target already exists.
  fs::remove(real);
  fs::remove(link);
  fs::copy_file(FixturePath(), real);
  fs::create_symlink(real, link);
  // Its dependency, found beside it ($ORIGIN), whichever folder the loader takes for that.
  for (const fs::path& folder : {real.parent_path(), link.parent_path()})
    fs::copy_file(BareFixturePath(), folder / BareFixturePath().filename(), fs::copy_options::overwrite_existing);
  void* library = dlopen(link.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(library) << dlerror();
  const void* add = dlsym(library, "FixtureAdd");
  ASSERT_TRUE(add);
  // The two lookups start from the same address and part here: one gives the name passed to
  // dlopen, the other the file behind the link.
  EXPECT_EQ(fs::path(platform::LoadedNameOfAddress(add)), link);
  EXPECT_EQ(fs::path(platform::ModulePathOfAddress(add)), fs::canonical(real));
  EXPECT_TRUE(platform::LoadedNameOfAddress(nullptr).empty());
  // Comes last, as the address belongs to a known library only while that library is mapped.
  dlclose(library);
}

TEST(Loader, ModuleHandleExFindsTheLibraryOfAnAddressAndCountsOnRequest) {
  const HMODULE module = LoadLibraryA(FixturePath().c_str());
  ASSERT_TRUE(module) << GetLastError();
  const auto add = GetProcAddress(module, "FixtureAdd");
  ASSERT_TRUE(add);

  HMODULE found = nullptr;
  // With the unchanged-count flag found is borrowed: it needs no FreeLibrary of its own and lasts
  // only as long as the reference held through module.
  ASSERT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(add), &found));
  EXPECT_EQ(found, module);
  char path[4096];
  ASSERT_GT(GetModuleFileNameA(found, path, sizeof path), 0u);
  EXPECT_EQ(fs::path(path), FixturePath());

  // Counted: the module outlives the FreeLibrary of its loader.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCSTR>(add), &found));
  // Two references exist at this point, one from LoadLibraryA and one from the counted call above.
  // This gives back the first, so the export still resolves until found is freed.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(GetProcAddress(module, "FixtureAdd")) << "the counted reference keeps it";
  EXPECT_TRUE(FreeLibrary(found));

  // Static, so that it lies in the program's own image; the local stackValue further down lies in
  // none.
  static int programVariable = 0;
  ASSERT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&programVariable), &found));
  EXPECT_EQ(found, GetModuleHandleA(nullptr)) << "an address of the program answers the program";

  // Pinning keeps a module loaded until the process ends, which contradicts leaving its count
  // alone, so the pair is refused as a whole.
  const std::pair<const char*, DWORD> kRefused[] = {
      {"unknown flag", 0x10u},
      {"pin and unchanged count",
       GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT},
  };
  for (const auto& [label, flags] : kRefused) {
    SCOPED_TRACE(label);
    // The module has been released by now and serves merely as a non-null value, so the null
    // expected below shows that a refused call clears the result.
    found = module;
    SetLastError(0);
    EXPECT_FALSE(GetModuleHandleExA(flags, "qemosfixture", &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  int stackValue = 0;
  SetLastError(0);
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                  reinterpret_cast<LPCSTR>(&stackValue), &found))
      << "the stack belongs to no library";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
