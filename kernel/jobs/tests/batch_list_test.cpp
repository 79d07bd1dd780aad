// The batch XML job's list file read into entries: line ends, prefixes, the digest carried from
// the line before, and the options a skipped line leaves to the next.
#include "kernel/jobs/batch_list.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An entry's seven texts: path, digest, REFXML, SIGID, XPATHEXP, ATTRAUTH, ATTRUNAUTH.
using Texts = std::array<std::string, 7>;

// Turns the entries into plain arrays that can be compared as a whole. The digest for a path
// without one before it defaults to "LIST=", so it is easy to tell from those in the lines.
std::vector<Texts> Parse(std::string_view list, std::string_view listDigest = "LIST=") {
  std::vector<Texts> out;
  for (const CqemBatchFile& entry : CqemParseBatchList(list, listDigest)) {
    Texts texts;
    // Copied by length, so a line break left at the end of a field would make the comparison fail.
    for (size_t i = 0; i < texts.size(); ++i)
      texts[i].assign(reinterpret_cast<const char*>(entry.text[i].GetData()), entry.text[i].GetLength());
    out.push_back(texts);
  }
  return out;
}

// An expected entry may name fewer than seven texts. The rest are then empty strings, so the row
// also demands that those options are empty.
TEST(BatchList, LinesFieldsAndOptions) {
  struct Case {
    const char* name;
    std::string_view list;
    std::vector<Texts> expected;
  };
  // In the row with a skipped line, the first line has no path and gives no entry, but its S1 and
  // A turn up in /b.xml. In the row before it, S1 went with /a.xml, so /b.xml gets none.
  const Case kCases[] = {
      {"CRLF ends give no empty entries; a final line break is no part of the last field",
       "/a.xml;AAA=\r\n/b.xml;BBB=;SIGID:S2\r\n",
       {{"/a.xml", "AAA="}, {"/b.xml", "BBB=", "", "S2"}}},
      {"a last line without its end counts; lone CR and LF end lines too",
       "/a.xml;AAA=\r\r\n\n/b.xml;BBB=",
       {{"/a.xml", "AAA="}, {"/b.xml", "BBB="}}},
      {"prefixes without regard to case, the value after them",
       "/a.xml;AAA=;refxml:#data;SIGID:S1",
       {{"/a.xml", "AAA=", "#data", "S1"}}},
      {"every option in its place, unknown fields ignored",
       "/a.xml;AAA=;XPathExp://x;AttrUnauth:U;AttrAuth:A;Zusatz:z;Sigid:S",
       {{"/a.xml", "AAA=", "", "S", "//x", "A", "U"}}},
      {"a later field of a prefix replaces the earlier value",
       "/a.xml;AAA=;REFXML:#first;REFXML:#second",
       {{"/a.xml", "AAA=", "#second"}}},
      {"a path alone takes the digest of the line before, the first line the list's own",
       "/a.xml\r\n/b.xml;BBB=\r\n/c.xml",
       {{"/a.xml", "LIST="}, {"/b.xml", "BBB="}, {"/c.xml", "BBB="}}},
      {"options are emptied after a taken line",
       "/a.xml;AAA=;SIGID:S1\n/b.xml;BBB=",
       {{"/a.xml", "AAA=", "", "S1"}, {"/b.xml", "BBB="}}},
      {"a skipped line keeps its options for the next",
       ";AAA=;SIGID:S1;ATTRAUTH:A\n/b.xml;BBB=",
       {{"/b.xml", "BBB=", "", "S1", "", "A"}}},
      {"an empty digest field skips the line",
       "/a.xml;;REFXML:#r\n/b.xml;BBB=",
       {{"/b.xml", "BBB=", "#r"}}},
      {"nothing but line ends", "\r\n\r\n", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Compares the number and order of the entries too, so a skipped line that gave an entry would
    // be noticed.
    EXPECT_EQ(Parse(c.list), c.expected);
  }
}

}  // namespace
