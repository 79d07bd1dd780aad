// The tray manager's reader list and release.
#include "desktop/tray_lib/tray_lib_mgr.h"

#include <gtest/gtest.h>

#include "core/base/exception.h"
#include "desktop/tray_lib/notify_icon.h"
#include "desktop/tray_lib/reader_icon.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/window.h"

namespace {

class TrayLibMgrTest : public QtTest {};

// Uses a manager of its own, so entries made through the shared one cannot affect the count or the
// order, which is that of adding.
TEST_F(TrayLibMgrTest, FindOrAddKeepsTheFirstEntryAndExactNames) {
  CqemTrayLibMgr manager;
  // Gives the readers their parent window, so it comes before the first one is added.
  manager.EnsureMessageWindow();
  CqemTrayReaderIcon& first = manager.FindOrAddReader("Reader A", 3);
  EXPECT_EQ(first.GetSourceId(), 3u);
  EXPECT_EQ(first.GetParent(), manager.GetParentWindow());
  EXPECT_STREQ(first.GetNotifyIcon().GetTip(), "Reader A");
  EXPECT_EQ(&manager.FindOrAddReader("Reader A", 9), &first);
  EXPECT_EQ(first.GetSourceId(), 3u) << "the new source id is ignored";
  CqemTrayReaderIcon& other = manager.FindOrAddReader("reader a", 4);
  EXPECT_NE(&other, &first) << "names that differ in case are two entries";
  manager.FindOrAddReader("Reader B", 5);
  ASSERT_EQ(manager.GetReaderCount(), 3u);
  EXPECT_EQ(manager.GetReaderName(0), "Reader A");
  EXPECT_EQ(manager.GetReaderName(1), "reader a");
  EXPECT_EQ(manager.GetReaderName(2), "Reader B");
}

TEST_F(TrayLibMgrTest, ReleaseTwiceLeavesNoWindow) {
  CqemTrayLibMgr manager;
  manager.EnsureKernelIcon();
  manager.FindOrAddReader("Reader A", 1).GetNotifyIcon().Update();
  // With no title given, the search goes by window class alone and covers every such window in the
  // process, not just this manager's.
  EXPECT_NE(FindWindowA("SC_WND", nullptr), nullptr);
  manager.Release();
  EXPECT_EQ(FindWindowA("SC_WND", nullptr), nullptr);
  EXPECT_EQ(manager.GetReaderCount(), 0u);
  EXPECT_EQ(manager.GetKernelIcon(), nullptr);
  // A second release finds nothing left and must change nothing.
  manager.Release();
  EXPECT_EQ(FindWindowA("SC_WND", nullptr), nullptr);
}

TEST_F(TrayLibMgrTest, AccessorRefusesWhileNotInitialised) {
  // The reference is taken while Get still answers. Once the flag is cleared Get throws, and this
  // reference is the way to set it again.
  CqemTrayLibMgr& manager = CqemTrayLibMgr::Get();
  manager.SetInitialised(false);
  try {
    CqemTrayLibMgr::Get();
    ADD_FAILURE() << "no exception";
  } catch (const CqemException& e) {
    EXPECT_STREQ(e.what(), "Invalid Initialization state in CqemTrayLibMgr");
  }
  // Restored because the flag belongs to the shared manager: later calls of Get in this process
  // would throw too.
  manager.SetInitialised(true);
  EXPECT_EQ(&CqemTrayLibMgr::Get(), &manager);
}

}  // namespace
