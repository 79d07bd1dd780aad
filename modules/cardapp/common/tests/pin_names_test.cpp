// The card applications' PIN names from their staged language modules.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "modules/cardapp/common/user_language.h"
#include "testing/german_words.h"

namespace {

using qem::cardapp::PinName;
using qem::cardapp::PinNameText;

// Every name the card applications register has its English and its German form, the English
// one free of German; another or no language code gives German, and without the modules the
// caller gets nothing (and falls back to the built-in names).
TEST(CardAppPinNames, EachNameInBothLanguages) {
  const std::string stage = std::string(std::getenv("QEM_STAGE_DIR")) + "/";
  for (unsigned id = static_cast<unsigned>(PinName::kGlobal);
       id <= static_cast<unsigned>(PinName::kEncryptionPin); ++id) {
    const auto name = static_cast<PinName>(id);
    const std::string english = PinNameText(name, "eng", stage),
                      german = PinNameText(name, "deu", stage);
    SCOPED_TRACE(std::to_string(id) + ": " + english + " / " + german);
    EXPECT_FALSE(english.empty());
    EXPECT_FALSE(german.empty());
    EXPECT_NE(english, german);
    EXPECT_EQ(qem::testing::GermanWordIn(english), "");
    EXPECT_EQ(PinNameText(name, "ENG", stage), english);
    EXPECT_EQ(PinNameText(name, "", stage), german);
    EXPECT_EQ(PinNameText(name, "fra", stage), german);
    EXPECT_EQ(PinNameText(name, "eng", "/nonexistent/"), "");
  }
  EXPECT_EQ(PinNameText(PinName::kGlobal, "eng", stage), "global PIN");
  EXPECT_EQ(PinNameText(PinName::kGlobal, "deu", stage), "globale PIN");
}

}  // namespace
