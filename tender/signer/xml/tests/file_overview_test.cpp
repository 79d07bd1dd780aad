// The catalogue statistics: the answered state by the seventh (or third) text, and the texts
// handed to the callback.
#include <gtest/gtest.h>

#include "tender/signer/xml/file_overview_reader.h"

namespace {

using namespace tenmark;

// The input holds six texts, but the callback is expected to get seven, with "Dateiinformation"
// first although it does not occur here. That shifts the parameters: third arrives as texts[2] and
// seventh as texts[6].
std::string catalogue(const std::string& third, const std::string& seventh) {
  return "<Catalogue><FileOverview><r><l>Fragen</l><v>" + third + "</v></r><r><l>beantwortet</l><v>9</v></r>"
         "<r><l>offen</l><v>" + seventh + "</v></r></FileOverview></Catalogue>";
}

// The context must be the address of a std::vector<std::string>, since the cast from void* cannot
// check it. The explicit length means the text needs no terminating zero.
int collect(void* context, const char* text, unsigned length) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(text, length);
  return 0;
}

TEST(FileOverview, StateTable) {
  struct Case {
    std::string text;
    int state;
  } cases[] = {
      {catalogue("12", " 0 "), 2},
      {catalogue("12", "3"), 1},
      {catalogue("12", "abc"), 2},
      {catalogue("12", "<![CDATA[ ]]>"), 1},  // empty after whitespace: the third text counts
      {catalogue("12", "-2"), 0},
      {"<Catalogue><x>" + catalogue("12", "0") + "</x></Catalogue>", 0},  // not directly under the root
      {"<Catalogue><FileOverview><v>1</v></FileOverview></Catalogue>", 0},  // too few texts
      {"<Catalogue>", 0},
      {"<a></b>", 0},
  };
  for (const Case& c : cases) {
    // No row expects -1, so a call that leaves the state unwritten fails the comparison, even in
    // the rows that expect 0.
    int state = -1;
    std::vector<std::string> texts;
    const CatalogueTextCallback callback{&collect};
    EXPECT_TRUE(readCatalogueFileOverview(c.text.data(), c.text.size(), &texts, &callback, &state));
    EXPECT_EQ(state, c.state) << c.text;
    if (c.state != 0) {
      // The count has to be asserted before indexing; a shorter list would be read out of bounds
      // below.
      ASSERT_EQ(texts.size(), 7u);
      EXPECT_EQ(texts[0], "Dateiinformation");
      EXPECT_EQ(texts[1], "Fragen");
    }
  }
  // 5 is not a state the table knows; finding it unchanged after the three rejected calls shows
  // that they wrote nothing.
  int state = 5;
  EXPECT_FALSE(readCatalogueFileOverview(nullptr, 3, nullptr, nullptr, &state));
  EXPECT_FALSE(readCatalogueFileOverview("<a/>", 0, nullptr, nullptr, &state));
  EXPECT_FALSE(readCatalogueFileOverview("<a/>", 4, nullptr, nullptr, nullptr));
  EXPECT_EQ(state, 5);
  const std::string noOverview = "<Catalogue><Other/></Catalogue>";
  std::vector<std::string> texts;
  const CatalogueTextCallback callback{&collect};
  // A well-formed catalogue without the overview is a success: the state goes from 5 to 0 and the
  // callback is not called.
  EXPECT_TRUE(readCatalogueFileOverview(noOverview.data(), noOverview.size(), &texts, &callback, &state));
  EXPECT_EQ(state, 0);
  EXPECT_TRUE(texts.empty());
}

}  // namespace
