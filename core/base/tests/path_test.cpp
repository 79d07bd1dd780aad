// Tests of cutting paths into folder, stem and extension.
#include "core/base/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/path.h"
#include "testing/files.h"

namespace {

// Cuts paths into folder, stem and extension from one table, then compares whole paths and looks
// up a special folder. In the table, status 0 means that the part doesn't exist and the output is
// empty, while an empty input path is refused as an invalid parameter.
TEST(Path, FolderStemAndExtension) {
  struct Case {
    const char* path;
    DWORD folderRc;
    const char* folder;
    DWORD stemRc;
    const char* stem;
    DWORD extensionRc;
    const char* extension;
  };
  // Both slashes separate, and the folder keeps its last one. A dot counts only after the last
  // separator, so dir.x gives no extension. For .p7m the whole name is the extension, which leaves
  // no stem.
  const Case kCases[] = {
      {"C:\\dir\\file.txt", QEM_S_OK, "C:\\dir\\", QEM_S_OK, "C:\\dir\\file", QEM_S_OK, ".txt"},
      {"/home/u/a.pdf.p7s", QEM_S_OK, "/home/u/", QEM_S_OK, "/home/u/a.pdf", QEM_S_OK, ".p7s"},
      {"C:\\dir.x\\file", QEM_S_OK, "C:\\dir.x\\", QEM_S_OK, "C:\\dir.x\\file", 0, ""},
      {"file.txt", 0, "", QEM_S_OK, "file", QEM_S_OK, ".txt"},
      {"Data\\sub/x", QEM_S_OK, "Data\\sub/", QEM_S_OK, "Data\\sub/x", 0, ""},
      {".p7m", 0, "", 0, "", QEM_S_OK, ".p7m"},
      {"dir/", QEM_S_OK, "dir/", QEM_S_OK, "dir/", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const CqemString path(c.path);
    // One output serves all three calls, so text left over from the stem would show up in a
    // missing extension.
    CqemString out;
    EXPECT_EQ(CqemGetPathFolder(path, out), c.folderRc);
    EXPECT_STREQ(out.GetText(), c.folder);
    EXPECT_EQ(CqemGetPathWithoutExtension(path, out), c.stemRc);
    EXPECT_STREQ(out.GetText(), c.stem);
    EXPECT_EQ(CqemPath::GetExtension(path, out), c.extensionRc);
    EXPECT_STREQ(out.GetText(), c.extension);
  }
  const CqemString empty;
  CqemString out;
  EXPECT_EQ(CqemGetPathFolder(empty, out), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(CqemGetPathWithoutExtension(empty, out), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(CqemPath::GetExtension(empty, out), QEM_E_INVALID_PARAMETER);
}

TEST(Path, SamePathComparesCanonicalForms) {
  const std::string folder = qem::testing::TestTempDir().string();
  // The file and the subfolder really exist, so the forms with dots can be resolved on disk.
  std::ofstream(folder + "/doc.pdf") << "x";
  std::filesystem::create_directories(folder + "/sub");
  const CqemString doc((folder + "/doc.pdf").c_str());
  struct Case {
    std::string other;
    bool same;
  };
  const Case kCases[] = {
      {folder + "/./doc.pdf", true},
      {folder + "/sub/../doc.pdf", true},
      {folder + "\\doc.pdf", true},
      {folder + "/DOC.pdf", false},  // another name on a case-sensitive file system
      {folder + "/doc.pdf.p7s", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.other);
    // Zero means the same path, hence the comparison before checking the flag.
    EXPECT_EQ(CqemIsSamePath(doc, CqemString(c.other.c_str())) == 0, c.same);
  }
}

TEST(Path, SpecialFolder) {
  CqemString path;
  ASSERT_TRUE(CqemGetSpecialFolderPath(CSIDL_WINDOWS, path));  // the test root has one
  // This returns a status rather than a bool, so it is compared with QEM_S_OK.
  EXPECT_EQ(path.EndsWithNoCase("/windows"), QEM_S_OK);
  EXPECT_FALSE(CqemGetSpecialFolderPath(0x7F, path));
}

}  // namespace
