// The redraw chain: who is repainted, and where the head goes.
#include "kernel/base/redraw_chain.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/ui/paint.h"
#include "platform/ui/tests/test_window.h"

namespace {

// Windows that count the repaints they get.
struct Painted {
  std::map<HWND, int> counts;
  // The handler keeps a pointer to this object, so a Painted must be declared before the windows
  // that use it and so outlive them.
  WindowHandler Counter() {
    return [this](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == WM_PAINT) ++counts[hwnd];
      return std::nullopt;
    };
  }
};

TEST(RedrawChain, AnEmptyEntryOnAnEmptyChainRepaintsOnlyTheDesktop) {
  // The head is process-wide, so this holds if earlier tests have emptied the chain.
  ASSERT_EQ(CqemRedrawChain::Head(), nullptr);
  Painted painted;
  TestWindow bystander(painted.Counter());
  {
    CqemRedrawChain entry(nullptr);
    EXPECT_EQ(entry.Window(), nullptr);
    EXPECT_EQ(CqemRedrawChain::Head(), &entry);
    entry.Redraw();
  }
  EXPECT_TRUE(painted.counts.empty());
  EXPECT_EQ(CqemRedrawChain::Head(), nullptr);
}

TEST(RedrawChain, RedrawWalksToTheOldestAndAnEmptyEntryTakesTheHeadsWindow) {
  Painted painted;
  TestWindow caller(painted.Counter());
  TestWindow dialog(painted.Counter());
  // Declared after the windows, so it is destroyed before them and its last repaint still finds
  // them alive.
  CqemRedrawChain bottom(caller.Get());
  {
    CqemRedrawChain top(dialog.Get());
    CqemRedrawChain inherits(nullptr);
    EXPECT_EQ(inherits.Window(), dialog.Get());
    painted.counts.clear();
    inherits.Redraw();
    EXPECT_EQ(painted.counts[dialog.Get()], 2);  // its own window (inherited) and top's
    EXPECT_EQ(painted.counts[caller.Get()], 1);
    // Pop repaints before it unlinks; the destructor then finds the entry popped and does nothing
    // more.
    inherits.Pop();
    EXPECT_EQ(CqemRedrawChain::Head(), &top);
  }
  EXPECT_EQ(CqemRedrawChain::Head(), &bottom);
}

TEST(RedrawChain, DestroyingAnEntryBelowTheHeadRepaintsAndKeepsTheHead) {
  Painted painted;
  TestWindow lower(painted.Counter());
  TestWindow upper(painted.Counter());
  // Held by pointer so that it can go before the newer entry, against the usual stack order.
  auto below = std::make_unique<CqemRedrawChain>(lower.Get());
  CqemRedrawChain head(upper.Get());
  painted.counts.clear();
  // The repaint runs from this entry to older ones, so upper gets none. The head's link then skips
  // the destroyed entry, which keeps the head's own destruction valid.
  below.reset();
  EXPECT_EQ(painted.counts[lower.Get()], 1);
  EXPECT_EQ(painted.counts[upper.Get()], 0);
  EXPECT_EQ(CqemRedrawChain::Head(), &head);
}

}  // namespace
