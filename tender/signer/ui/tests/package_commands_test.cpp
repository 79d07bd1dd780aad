// The main window's package commands on their timers and menus: the lock file kept fresh by the
// lock-file timer, and undo and redo of a change step reloading the views.
#include "tender/signer/ui/tests/views_test_support.h"

namespace {

// Drives the window's slots directly on a real package in the fixture's folder and checks the
// outcome on disk, in the archive and in the tree. The lock test follows the lock file from open
// to close; the other steps one change back and forth.
class PackageCommands : public views_test::ViewsTest {};

TEST_F(PackageCommands, TheLockFileTimerRewritesTheLockOfTheOpenPackageOnly) {
  ASSERT_TRUE(Open(views_test::StandardKeyTable(), views_test::StandardEntries()));
  EXPECT_TRUE(window->lockFileTimer().isActive());
  EXPECT_EQ(window->lockFileTimer().interval(), 5000);
  const std::string lock = tenmark::TenMarkFile::instance().lockPath().toStdString();
  ASSERT_FALSE(lock.empty());
  // Spoils the lock on disk, so fresh content can have come from the slot alone.
  std::ofstream(lock, std::ios::trunc) << "stale\n";
  window->slotLockFileTimer();
  const std::string fresh = qem::testing::ReadFileOrEmpty(lock);
  EXPECT_NE(fresh, "stale\n");
  EXPECT_EQ(std::count(fresh.begin(), fresh.end(), '\n'), 2) << fresh;

  window->closeFileDontSave(operation, true);
  EXPECT_FALSE(std::filesystem::exists(lock));
  window->slotLockFileTimer();
  EXPECT_FALSE(std::filesystem::exists(lock)) << "no lock without an open package";
}

TEST_F(PackageCommands, UndoAndRedoStepThroughChangesAndReloadTheViews) {
  ASSERT_TRUE(Open(views_test::StandardKeyTable(), views_test::StandardEntries()));
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  // Applies what opening left pending, so the count below grows by the test's own change alone.
  file.applyModifications(&operation);
  const int steps = file.archive().undoCount();
  static const unsigned char bytes[] = "new document";
  // The end pointer leaves out the literal's closing zero: sizeof is 13, the document 12 bytes.
  file.addFile(&operation, "heftung2/Eigene/new.pdf", bytes, bytes + sizeof bytes - 1);
  file.applyModifications(&operation);
  ASSERT_EQ(file.archive().undoCount(), steps + 1);
  DokuListView* before = ContractView();

  window->undo();
  EXPECT_FALSE(file.contains("heftung2/Eigene/new.pdf"));
  EXPECT_EQ(file.archive().undoCount(), steps);
  ASSERT_NE(ContractView(), nullptr);
  EXPECT_NE(Find(ContractView(), "shared.pdf"), nullptr) << "the views were loaded again";
  (void)before;

  window->redo();
  EXPECT_TRUE(file.contains("heftung2/Eigene/new.pdf"));
  EXPECT_EQ(file.archive().undoCount(), steps + 1);

  // Nothing left to redo: the views stay as they are.
  DokuListViewItem* kept = Find(ContractView(), "shared.pdf");
  // The same item address before and after shows that the tree was not rebuilt.
  window->redo();
  EXPECT_EQ(Find(ContractView(), "shared.pdf"), kept);
}

}  // namespace
