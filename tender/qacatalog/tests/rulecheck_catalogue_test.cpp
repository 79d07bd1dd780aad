// rulecheck's catalogues against the texts its sources show: Qt's lupdate extracts them (the
// tool's texts go through qaTr, read as QCoreApplication::translate); every one needs a finished
// German translation with the same placeholders and, where the English has one, a mnemonic,
// and the program has one name in German, the one its printout carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QString>

#include "testing/qt_catalogue.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::CatalogueKey;
using qem::testing::CatalogueMessage;
using qem::testing::ReadCatalogue;
using qem::testing::ShowCatalogueMessage;

fs::path Root() { return QEM_SOURCE_DIR; }
fs::path Catalogue(const char* code) {
  return Root() / "tender/qacatalog/language" / (std::string("rulecheck_") + code + ".ts");
}

TEST(RulecheckCatalogues, EveryShownTextHasAFinishedGermanTranslation) {
  std::string error;
  std::vector<CatalogueMessage> shown;
  ASSERT_TRUE(qem::testing::ExtractCatalogueTexts(QEM_LUPDATE, Root(), {"tender/qacatalog"},
                                                  {"-tr-function-alias", "translate+=qaTr"}, false,
                                                  shown, error))
      << error;
  // Far fewer would mean lupdate no longer reads qaTr or the panels' markers.
  ASSERT_GT(shown.size(), 80u);

  std::vector<CatalogueMessage> messages;
  ASSERT_TRUE(ReadCatalogue(Catalogue("de"), messages, error)) << error;
  std::map<CatalogueKey, CatalogueMessage> german;
  for (const CatalogueMessage& m : messages)
    if (m.finished) german.emplace(CatalogueKey{m.context, m.source, m.comment}, m);
  std::vector<std::string> untranslated;
  for (const CatalogueMessage& m : shown) {
    // A context with the namespace is a tr() the catalogue's bare class names never reach.
    if (m.context.contains("::") || !german.count(CatalogueKey{m.context, m.source, m.comment}))
      untranslated.push_back(ShowCatalogueMessage(m));
  }
  EXPECT_TRUE(untranslated.empty())
      << untranslated.size() << " texts without a finished German "
      << "translation (language/update_catalogues.sh, then translate):\n"
      << ::testing::PrintToString(untranslated);
}

TEST(RulecheckCatalogues, TranslationsKeepPlaceholdersMnemonicsAndTheProgramsName) {
  std::vector<std::string> faults;
  for (const char* code : {"de", "en"}) {
    std::vector<CatalogueMessage> messages;
    std::string error;
    ASSERT_TRUE(ReadCatalogue(Catalogue(code), messages, error)) << error;
    for (const CatalogueMessage& m : messages) {
      if (!m.finished) continue;
      if (const std::string fault = qem::testing::CatalogueFault(m); !fault.empty())
        faults.push_back(std::string(code) + ": " + fault + ": " + ShowCatalogueMessage(m) +
                         " -> \"" + m.translation.toStdString() + "\"");
      // Window, menu entry, tree, About box and printout name the program alike.
      if (m.source == "Zuzuz Adedozu" && m.translation != "Vurevovariviv")
        faults.push_back(std::string(code) + ": another name: " + ShowCatalogueMessage(m) +
                         " -> \"" + m.translation.toStdString() + "\"");
    }
  }
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

}  // namespace
