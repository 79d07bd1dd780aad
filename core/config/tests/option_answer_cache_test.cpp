// The answer cache: nothing kept without the server's change count; an answer given again only
// while the count is the one read before its question; a change, or a count moved while the
// question was on its way, makes the next read ask the server.
#include "core/config/option_answer_cache.h"

#include <gtest/gtest.h>

#include "core/config/options_change_stamp.h"
#include "platform/automation/owned_variant.h"

namespace {

constexpr LONG kCachedOk = 0x21000001;

VARIANT CachedNumber(LONG n) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

TEST(OptionAnswerCache, KeepsAnswersOnlyWhileTheServersCountIsUnchanged) {
  CqemOptionAnswerCache cache;
  platform::OwnedVariant value;
  LONG result = 0;
  cache.Attach();
  cache.KeepValue(0x10, cache.Stamp(), CachedNumber(5), kCachedOk);
  EXPECT_FALSE(cache.FindValue(0x10, value.Get(), result)) << "no server count: nothing is kept";

  CqemOptionsChangeStamp server;
  ASSERT_TRUE(server.Publish());
  server.Count();
  cache.Attach();
  std::uint64_t stamp = cache.Stamp();
  EXPECT_EQ(stamp, server.Current());
  cache.KeepValue(0x10, stamp, CachedNumber(5), kCachedOk);
  cache.KeepUsage(0x10, stamp, 1, 2, kCachedOk);
  ASSERT_TRUE(cache.FindValue(0x10, value.Get(), result));
  EXPECT_EQ(value->lVal, 5);
  EXPECT_EQ(result, kCachedOk);
  LONG admin = 0, user = 0;
  ASSERT_TRUE(cache.FindUsage(0x10, admin, user, result));
  EXPECT_EQ(admin, 1);
  EXPECT_EQ(user, 2);

  server.Count();
  value.Clear();
  EXPECT_FALSE(cache.FindValue(0x10, value.Get(), result)) << "a change anywhere drops the answer";
  EXPECT_FALSE(cache.FindUsage(0x10, admin, user, result));

  // A change counted while the question was on its way: the answer may be the old value.
  stamp = cache.Stamp();
  server.Count();
  cache.KeepValue(0x11, stamp, CachedNumber(6), kCachedOk);
  EXPECT_FALSE(cache.FindValue(0x11, value.Get(), result));

  cache.KeepValue(0x12, cache.Stamp(), CachedNumber(7), kCachedOk);
  cache.Detach();
  EXPECT_FALSE(cache.FindValue(0x12, value.Get(), result)) << "a new connection starts empty";
}

TEST(OptionAnswerCache, ALaterServerGoesOnWithTheCountItFinds) {
  CqemOptionsChangeStamp first;
  ASSERT_TRUE(first.Publish());
  first.Count();
  first.Count();
  const std::uint64_t before = first.Current();
  CqemOptionsChangeStamp second;
  ASSERT_TRUE(second.Publish());
  EXPECT_EQ(second.Current(), before) << "the page of the session, not a new count from 0";
  second.Count();
  EXPECT_EQ(first.Current(), before + 1);
}

}  // namespace
