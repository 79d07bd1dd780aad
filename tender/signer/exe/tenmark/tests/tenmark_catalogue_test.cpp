// tenmark's German catalogues against the texts its sources show: Qt's lupdate extracts them
// from the sources as the build has them; every one needs a finished German translation in one
// of the module catalogues the build turns into the staged files, with the same placeholders
// and, where the English has one, a mnemonic.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QString>

#include "testing/qt_catalogue.h"

namespace {

namespace fs = std::filesystem;
using Message = qem::testing::CatalogueMessage;
using Key = qem::testing::CatalogueKey;
using qem::testing::CatalogueMnemonics;
using qem::testing::CataloguePlaceholders;
using qem::testing::ReadCatalogue;

fs::path Root() { return QEM_SOURCE_DIR; }
fs::path Catalogues() { return Root() / "tender/signer/exe/tenmark/language"; }
const char* const kModules[] = {"tenmark", "certdlg", "guiutil", "content"};

std::string Show(const Message& m) { return qem::testing::ShowCatalogueMessage(m); }

// The texts lupdate finds in the sources of the signing application and its libraries (tests
// left out), into a fresh catalogue.
bool ExtractTexts(std::vector<Message>& out, std::string& error) {
  return qem::testing::ExtractCatalogueTexts(QEM_LUPDATE, Root(), {"tender/signer", "tender/libs"},
                                             {}, true, out, error);
}

TEST(TenmarkCatalogues, EveryShownTextHasAFinishedGermanTranslation) {
  std::string error;
  std::vector<Message> shown;
  ASSERT_TRUE(ExtractTexts(shown, error)) << error;
  // Far fewer would mean lupdate no longer sees the sources (an include path, a moved folder).
  ASSERT_GT(shown.size(), 450u);

  std::map<Key, Message> german;
  for (const char* module : kModules) {
    std::vector<Message> messages;
    const fs::path path = Catalogues() / (std::string(module) + "_de.ts");
    ASSERT_TRUE(ReadCatalogue(path, messages, error)) << error;
    for (const Message& m : messages)
      if (m.finished) german.emplace(Key{m.context, m.source, m.comment}, m);
  }
  std::vector<std::string> untranslated;
  for (const Message& m : shown)
    if (!german.count(Key{m.context, m.source, m.comment})) untranslated.push_back(Show(m));
  EXPECT_TRUE(untranslated.empty()) << untranslated.size() << " texts without a finished German "
                                    << "translation (update_catalogues.sh, then translate):\n"
                                    << ::testing::PrintToString(untranslated);
}

TEST(TenmarkCatalogues, GermanTextsKeepPlaceholdersAndMnemonics) {
  // The checks themselves on cases a translator gets wrong.
  EXPECT_EQ(CataloguePlaceholders("%2 of %1, %L3"), (std::vector<QString>{"%1", "%2", "%L3"}));
  EXPECT_NE(CataloguePlaceholders("File %1"), CataloguePlaceholders("Datei"));
  EXPECT_EQ(CatalogueMnemonics("Save &As..."), 1);
  EXPECT_EQ(CatalogueMnemonics("Ö&ffnen"), 1);
  EXPECT_EQ(CatalogueMnemonics("drag & drop; &nbsp;-&nbsp;sum"), 0);

  std::vector<std::string> faults;
  for (const char* code : {"de", "en"})
    for (const char* module : kModules) {
      std::vector<Message> messages;
      std::string error;
      const fs::path path = Catalogues() / (std::string(module) + "_" + code + ".ts");
      ASSERT_TRUE(ReadCatalogue(path, messages, error)) << error;
      for (const Message& m : messages) {
        if (!m.finished) continue;
        if (const std::string fault = qem::testing::CatalogueFault(m); !fault.empty())
          faults.push_back(path.filename().string() + ": " + fault + ": " + Show(m) + " -> \"" +
                           m.translation.toStdString() + "\"");
      }
    }
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

// The language menu names each language by its guiutil catalogue, in that language.
TEST(TenmarkCatalogues, EachLanguageNamesItself) {
  const struct {
    const char* code;
    const char* name;
  } cases[] = {{"de", "Deutsch"}, {"en", "English"}};
  for (const auto& c : cases) {
    std::vector<Message> messages;
    std::string error;
    ASSERT_TRUE(
        ReadCatalogue(Catalogues() / (std::string("guiutil_") + c.code + ".ts"), messages, error))
        << error;
    const auto own = std::find_if(messages.begin(), messages.end(), [](const Message& m) {
      return m.context == "Translator" && m.source == "my_language";
    });
    ASSERT_NE(own, messages.end()) << c.code;
    EXPECT_TRUE(own->finished) << c.code;
    EXPECT_EQ(own->translation.toStdString(), c.name);
  }
}

}  // namespace
