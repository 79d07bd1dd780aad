// Paths beside the library, short paths, and the WOW64 test of the process.
#include "core/base/byte_string.h"
#include "core/config/install_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/short_path.h"
#include "core/config/wow64.h"
#include "core/ident/data_files.h"
#include "platform/os/folders.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const CqemString& s) { return std::string(s.GetText(), s.GetLength()); }

TEST(InstallPath, BareNamesGoBesideTheLibrary) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const std::string folder = platform::InstallDir();
  const Case kCases[] = {
      {"qemPolicy.ini", folder + "qemPolicy.ini"},
      {"Data\\qemAlgCat.ini", "Data\\qemAlgCat.ini"},
      {"Data/qemOID.ini", "Data/qemOID.ini"},
      {"/etc/qem.ini", "/etc/qem.ini"},
      {nullptr, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    CqemString path("stale");
    CqemSetPathInInstallDir(path, c.text);
    EXPECT_EQ(Text(path), c.expected);
  }

  // The library's folder is the one the data files name, so tests and the kernel can move it.
  CqemFixedDataFiles moved(true, "/opt/elsewhere/");
  CqemSetDataFiles(&moved);
  CqemString path;
  CqemSetPathInInstallDir(path, "qemPolicy.ini");
  CqemSetDataFiles(nullptr);
  EXPECT_EQ(Text(path), "/opt/elsewhere/qemPolicy.ini");
}

TEST(ShortPath, CanonicalFormOrThePathAsGiven) {
  const fs::path dir = qem::testing::TestTempDir() / "short";
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "file.txt") << "x";
  const std::string canonical = fs::canonical(dir / "file.txt").string();

  CqemString out;
  EXPECT_TRUE(CqemGetShortPath((dir / "sub" / ".." / "file.txt").c_str(), out));
  EXPECT_EQ(Text(out), canonical);

  const std::string missing = (dir / "missing.txt").string();
  EXPECT_FALSE(CqemGetShortPath(missing.c_str(), out));
  EXPECT_EQ(Text(out), missing);
  EXPECT_FALSE(CqemGetShortPath(nullptr, out));
  EXPECT_EQ(out.GetLength(), 0u);
}

TEST(Wow64, NativeProcessAnswersZero) { EXPECT_EQ(CqemIsWow64(), 0); }

}  // namespace
