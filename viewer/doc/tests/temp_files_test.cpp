// Scratch names in a private folder, their deletion, and the named buffer store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "testing/files.h"
#include "viewer/ui/extension_buttons.h"
#include "viewer/doc/temp_files.h"

namespace {

namespace fs = std::filesystem;

TEST(TempFiles, TwoListsGetTheirOwnPrivateFolders) {
  CqemTempFileList first, second;
  const std::string a = first.Folder(), b = second.Folder();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  // The mask leaves the nine read, write and execute bits, so any right for group or others fails
  // the comparison.
  EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(first.Folder(), a) << "made once";
}

TEST(TempFiles, NamesByExtensionAndKeepFlag) {
  CqemTempFileList list;
  // A null extension means the default ending ".tmp".
  const std::string plain = MakeTempFileName(list, nullptr, false);
  const std::string bmp1 = MakeTempFileName(list, "bmp", true);
  const std::string bmp2 = MakeTempFileName(list, "bmp", true);
  const std::string dotCsv = MakeTempFileName(list, ".csv", false);
  const std::string tmp = MakeTempFileName(list, "tmp", true);
  for (const std::string& name : {plain, bmp1, bmp2, dotCsv, tmp}) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.empty());
    // A match at position 0 means the name begins with the folder's path.
    EXPECT_EQ(name.rfind(list.Folder(), 0), 0u) << "inside the private folder";
  }
  EXPECT_EQ(fs::path(plain).extension(), ".tmp");
  // The keep flag was false here, yet the file exists: the flag matters where the extension
  // replaces ".tmp", as with ".csv" below.
  EXPECT_TRUE(fs::exists(plain));
  EXPECT_NE(bmp1, bmp2);
  EXPECT_EQ(fs::path(bmp1).extension(), ".bmp");
  EXPECT_TRUE(fs::exists(bmp1) && fs::exists(bmp2)) << "kept";
  // ".csv" replaces ".tmp" (the name only: the file is not kept).
  EXPECT_EQ(fs::path(dotCsv).extension(), ".csv");
  EXPECT_FALSE(fs::exists(dotCsv));
  EXPECT_EQ(fs::path(tmp).extension(), ".tmp") << "an ending equal to the extension stays";
  // The list holds all five names, including the ".csv" one that has no file behind it.
  EXPECT_EQ(list.Names().size(), 5u);
}

TEST(TempFiles, DeleteAllRemovesListedFilesAndNeverFollowsALink) {
  qem::testing::TempFolder outside("temp_files_outside");
  const std::string victim = outside.File("victim.txt");
  std::ofstream(victim) << "keep me";
  std::string folder, kept, companion;
  {
    CqemTempFileList list;
    kept = MakeTempFileName(list, "bmp", true);
    companion = kept + ".p7s";
    std::ofstream(companion) << "x";
    // The companion was not made by MakeTempFileName, so it has to be entered in the list by hand.
    AddTempFile(list, companion);
    folder = list.Folder();
    // A link planted in the private folder, and a listed name that is a link to the victim.
    fs::create_symlink(victim, folder + "planted");
    const std::string listedLink = folder + "listed-link";
    fs::create_symlink(victim, listedLink);
    AddTempFile(list, listedLink);
  }  // the list's end deletes
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(companion));
  // The folder goes as well, although the planted link in it was never listed.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(qem::testing::ReadWholeFile(victim), "keep me");
}

TEST(NamedBuffers, FindAddsNothingAndNamesNeverRepeat) {
  CqemNamedBuffers store;
  // Looking up an unknown name gives an empty buffer and leaves the count at 0; GetOrCreate is the
  // call that adds one.
  EXPECT_TRUE(store.Find("a").IsEmpty());
  EXPECT_EQ(store.GetCount(), 0);
  CqemString& a = store.GetOrCreate("a");
  a.Append("bytes");
  store.GetOrCreate("b");
  EXPECT_EQ(store.GetCount(), 2);
  // The addresses are compared: adding "b" must not move "a", or references that callers hold
  // would dangle.
  EXPECT_EQ(&store.GetOrCreate("a"), &a) << "the same buffer, where it was";
  EXPECT_TRUE(CqemSucceeded(store.Find("a").IsEqualText("bytes")));
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) names.insert(store.NewName().GetText());
  EXPECT_EQ(names.size(), 5u);
  // The set is sorted, so its first element is the lowest name. Numbering starts at 1 although the
  // store already holds two buffers.
  EXPECT_EQ(*names.begin(), "buffer_1");
}

TEST(ExtensionButtons, FileListAndToolTipRule) {
  // The length is given because the text contains null characters: 8 for the path, 1 separator, 8
  // for the title and 2 at the end make 19. With an empty title the three nulls stand together, 8
  // + 3 = 11.
  EXPECT_EQ(ExtensionFileList("/d/a.pdf", "Rechnung"), std::string("/d/a.pdf\0Rechnung\0\0", 19));
  EXPECT_EQ(ExtensionFileList("/d/a.pdf", ""), std::string("/d/a.pdf\0\0\0", 11));
  // The tip is what follows the first line break, unless that break is the first character. Long
  // texts are cut to 79 characters.
  EXPECT_EQ(ToolTipText("first\nsecond"), "second");
  EXPECT_EQ(ToolTipText("\nkept whole"), "\nkept whole");
  EXPECT_EQ(ToolTipText(QString(100, 'x')).size(), 79);
}

}  // namespace
