// PIN entry logic: only marked characters count, the shown text is masked.
#include "core/base/masked_entry.h"

#include <gtest/gtest.h>

#ifndef QEM_CONNECTOR_BUILD
namespace {

// Types a PIN one marked character at a time, then checks that the hidden and the masked text keep
// the same length through typing, backspace and clearing.
TEST(MaskedEntry, TakesOnlyMarkedCharactersAndShowsStars) {
  CqemMaskedEntry entry;
  EXPECT_FALSE(entry.OnChar('9')) << "a character whose key was not marked is not handled";
  for (char ch : std::string("123456")) {
    entry.MarkForHandling();
    EXPECT_TRUE(entry.OnChar(ch));
    EXPECT_FALSE(entry.OnChar(ch)) << "the mark is cleared after one character";
  }
  EXPECT_EQ(entry.GetHiddenText(), "123456");
  EXPECT_EQ(entry.GetShownText(), "******");
  EXPECT_EQ(entry.GetCaret(), 6u);
  // Backspace needs no mark and takes the last character off both texts.
  EXPECT_TRUE(entry.OnBackspace());
  EXPECT_EQ(entry.GetHiddenText(), "12345");
  EXPECT_EQ(entry.GetShownText(), "*****");
  entry.Clear();
  EXPECT_FALSE(entry.OnBackspace()) << "nothing to remove";
  EXPECT_EQ(entry.GetHiddenText(), "");
  EXPECT_EQ(entry.GetShownText(), "");
}

}  // namespace
#endif
