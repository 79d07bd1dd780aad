// tenmark's German catalogues against the texts its sources show: Qt's lupdate extracts them
// from the sources as the build has them; every one needs a finished German translation in one
// of the module catalogues the build turns into the staged files, with the same placeholders
// and, where the English has one, a mnemonic.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

fs::path Root() { return QEM_SOURCE_DIR; }
fs::path Catalogues() { return Root() / "tender/signer/exe/tenmark/language"; }
const char* const kModules[] = {"tenmark", "certdlg", "guiutil", "content"};

struct Message {
  QString context, source, comment, translation;
  bool finished = false;
};

using Key = std::tuple<QString, QString, QString>;  // context, source, comment

// The messages of a .ts file; false when it cannot be read as one.
bool ReadCatalogue(const fs::path& path, std::vector<Message>& out, std::string& error) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) {
    error = path.string() + ": cannot be read";
    return false;
  }
  QXmlStreamReader xml(&file);
  QString context;
  Message message;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto name = xml.name();
    if (name == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (name == QLatin1String("message")) {
      message = Message{context, {}, {}, {}, false};
    } else if (name == QLatin1String("source")) {
      message.source = xml.readElementText();
    } else if (name == QLatin1String("comment")) {
      message.comment = xml.readElementText();
    } else if (name == QLatin1String("translation")) {
      const QString type = xml.attributes().value(QLatin1String("type")).toString();
      message.translation = xml.readElementText();
      message.finished = type.isEmpty() && !message.translation.isEmpty();
      out.push_back(message);
    }
  }
  if (xml.hasError()) {
    error = path.string() + ": " + xml.errorString().toStdString();
    return false;
  }
  return true;
}

// The texts lupdate finds in the sources of the signing application and its libraries (tests
// left out), into a fresh catalogue.
bool ExtractTexts(std::vector<Message>& out, std::string& error) {
  const qem::testing::TempFolder folder("extracted");
  const fs::path list = folder.path() / "sources.lst";
  {
    std::ofstream names(list);
    for (const char* folder : {"tender/signer", "tender/libs"})
      for (const auto& entry : fs::recursive_directory_iterator(Root() / folder)) {
        const std::string path = entry.path().string();
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        if (path.find("/tests/") != std::string::npos) continue;
        names << path << "\n";
      }
  }
  const fs::path extracted = folder.path() / "extracted_de.ts";
  const auto run = qem::testing::RunCommand({QEM_LUPDATE, "-silent", "-I", Root().string(),
                                             "-no-obsolete", "-locations", "none",
                                             "@" + list.string(), "-ts", extracted.string()});
  if (run.exitCode != 0) {
    error = "lupdate: " + run.output;
    return false;
  }
  return ReadCatalogue(extracted, out, error);
}

// "%1", "%L2", ... in order of their numbers, each as often as it occurs.
std::vector<QString> Placeholders(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("%L?[0-9]{1,2}"));
  std::vector<QString> found;
  for (auto it = pattern.globalMatch(text); it.hasNext();) found.push_back(it.next().captured());
  std::sort(found.begin(), found.end());
  return found;
}

// The mnemonic markers: "&" before a letter or digit that starts no HTML entity ("&nbsp;").
int Mnemonics(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("&(?![a-z]+;)[\\p{L}\\p{N}]"));
  int count = 0;
  for (auto it = pattern.globalMatch(text); it.hasNext(); it.next()) ++count;
  return count;
}

std::string Show(const Message& m) {
  return (m.context + " | \"" + m.source + "\"" + (m.comment.isEmpty() ? "" : " (" + m.comment + ")"))
      .toStdString();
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
  EXPECT_EQ(Placeholders("%2 of %1, %L3"), (std::vector<QString>{"%1", "%2", "%L3"}));
  EXPECT_NE(Placeholders("File %1"), Placeholders("Datei"));
  EXPECT_EQ(Mnemonics("Save &As..."), 1);
  EXPECT_EQ(Mnemonics("Ö&ffnen"), 1);
  EXPECT_EQ(Mnemonics("drag & drop; &nbsp;-&nbsp;sum"), 0);

  std::vector<std::string> faults;
  for (const char* code : {"de", "en"})
    for (const char* module : kModules) {
      std::vector<Message> messages;
      std::string error;
      const fs::path path = Catalogues() / (std::string(module) + "_" + code + ".ts");
      ASSERT_TRUE(ReadCatalogue(path, messages, error)) << error;
      for (const Message& m : messages) {
        if (!m.finished) continue;
        if (Placeholders(m.source) != Placeholders(m.translation))
          faults.push_back(path.filename().string() + ": placeholders differ: " + Show(m) + " -> \"" +
                           m.translation.toStdString() + "\"");
        if ((Mnemonics(m.source) > 0) != (Mnemonics(m.translation) > 0) || Mnemonics(m.translation) > 1)
          faults.push_back(path.filename().string() + ": mnemonic differs: " + Show(m) + " -> \"" +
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
