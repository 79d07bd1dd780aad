// The recent-file list in the profile: newest first, no repeats, four at most.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "viewer/app/recent_files.h"

namespace {

// Empties the list's registry key first so that the expected lists are exact, then adds paths and
// reads them back. Adding /d/1.pdf again moves it to the front instead of listing it twice, and
// the fifth different path pushes out /d/2.pdf, the oldest.
TEST(RecentFiles, NewestFirstWithoutRepeatsAndFourAtMost) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Quillbox\\Varentek Quillbox Viewer\\Recent File List");
  EXPECT_TRUE(CqemRecentFiles::Load().empty());
  for (const char* path : {"/d/1.pdf", "/d/2.pdf", "/d/1.pdf"}) ASSERT_TRUE(CqemRecentFiles::Add(path));
  EXPECT_EQ(CqemRecentFiles::Load(), (std::vector<std::string>{"/d/1.pdf", "/d/2.pdf"}));
  for (const char* path : {"/d/3.pdf", "/d/4.pdf", "/d/5.pdf"}) ASSERT_TRUE(CqemRecentFiles::Add(path));
  EXPECT_EQ(CqemRecentFiles::Load(),
            (std::vector<std::string>{"/d/5.pdf", "/d/4.pdf", "/d/3.pdf", "/d/1.pdf"}));
}

}  // namespace
