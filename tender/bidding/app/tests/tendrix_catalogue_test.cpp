// tendrix's English catalogue against its sources: the program's texts are German, the catalogue
// gives the English of those it holds; each one finished, with the placeholders and mnemonics of
// its German, and standing in the sources word for word (a German text changed in the code and
// not in the catalogue would be shown in German to an English user); and holding every text the
// sources hand to a translation call, as the catalogue's refresh script finds them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/files.h"
#include "testing/qt_catalogue.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::CatalogueMessage;

// The string literals of a source, adjacent ones joined and escapes resolved as the compiler
// would (the few a text uses); comments and character literals (u'x' too) skipped, digit
// separators passed.
void AddLiterals(const std::string& text, std::set<std::string>& out) {
  std::string joined;
  bool inLiteral = false;  // joined is open: only blanks since the last literal
  const auto close = [&] {
    if (inLiteral) out.insert(joined);
    joined.clear();
    inLiteral = false;
  };
  const auto identifier = [&](std::size_t at) {
    return at > 0 &&
           (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (text[i] == '\'' &&
               !(i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1])))) {
      close();
      for (++i; i < text.size() && text[i] != '\''; i += text[i] == '\\' ? 2 : 1) {}
      ++i;
    } else if (text.compare(i, 2, "R\"") == 0 && !identifier(i)) {
      const std::size_t open = text.find('(', i + 2);
      if (open == std::string::npos) break;
      const std::string end = ")" + text.substr(i + 2, open - i - 2) + "\"";
      const std::size_t stop = text.find(end, open);
      if (stop == std::string::npos) break;
      joined += text.substr(open + 1, stop - open - 1);
      inLiteral = true;
      i = stop + end.size();
    } else if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
          joined += text[i];
          continue;
        }
        const char escaped = text[++i];
        joined += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
      }
      ++i;
      inLiteral = true;
    } else {
      if (!std::isspace(static_cast<unsigned char>(text[i]))) close();
      ++i;
    }
  }
  close();
}

TEST(TendrixCatalogue, EnglishTextsAreFinishedAndStandInTheSources) {
  const fs::path root = QEM_SOURCE_DIR;
  std::set<std::string> literals;
  for (const auto& entry : fs::recursive_directory_iterator(root / "tender/bidding")) {
    const std::string path = entry.path().string();
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h") &&
        path.find("/tests/") == std::string::npos)
      AddLiterals(qem::testing::ReadWholeFile(path), literals);
  }
  // Far fewer would mean the scan no longer reads the sources.
  ASSERT_GT(literals.size(), 500u);

  std::vector<CatalogueMessage> messages;
  std::string error;
  ASSERT_TRUE(qem::testing::ReadCatalogue(
      root / "tender/bidding/exe/tendrix/language/tendrix_en.ts", messages, error))
      << error;
  ASSERT_FALSE(messages.empty());
  std::vector<std::string> faults;
  for (const CatalogueMessage& m : messages) {
    const std::string shown =
        qem::testing::ShowCatalogueMessage(m) + " -> \"" + m.translation.toStdString() + "\"";
    if (!m.finished) faults.push_back("unfinished: " + shown);
    if (const std::string fault = qem::testing::CatalogueFault(m); !fault.empty())
      faults.push_back(fault + ": " + shown);
    if (!literals.count(m.source.toStdString())) faults.push_back("not in the sources: " + shown);
  }
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

// The refresh script run into a scratch copy of the catalogue: a text the sources translate and
// the catalogue lacks comes in unfinished, one it holds that no source has any more goes.
TEST(TendrixCatalogue, HoldsAFinishedEnglishOfEveryTranslatedText) {
  const fs::path root = QEM_SOURCE_DIR;
  const fs::path language = root / "tender/bidding/exe/tendrix/language";
  std::vector<CatalogueMessage> held;
  std::string error;
  ASSERT_TRUE(qem::testing::ReadCatalogue(language / "tendrix_en.ts", held, error)) << error;

  const qem::testing::TempFolder scratch("tendrix_catalogue");
  const fs::path refreshed = scratch.path() / "tendrix_en.ts";
  fs::copy_file(language / "tendrix_en.ts", refreshed);
  const auto run = qem::testing::RunCommand({"env", std::string("LUPDATE=") + QEM_LUPDATE,
                                             "OUT=" + refreshed.string(), "sh",
                                             (language / "update_catalogues.sh").string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<CatalogueMessage> messages;
  ASSERT_TRUE(qem::testing::ReadCatalogue(refreshed, messages, error)) << error;
  // Far fewer would mean the script no longer sees the texts (a moved folder, a new helper).
  ASSERT_GT(messages.size(), 400u);

  std::vector<std::string> unfinished;
  for (const CatalogueMessage& m : messages)
    if (!m.finished) unfinished.push_back(qem::testing::ShowCatalogueMessage(m));
  EXPECT_TRUE(unfinished.empty()) << unfinished.size() << " texts without a finished English "
                                  << "(update_catalogues.sh, then translate):\n"
                                  << ::testing::PrintToString(unfinished);
  EXPECT_EQ(messages.size(), held.size()) << "texts no source has any more: update_catalogues.sh";
}

}  // namespace
