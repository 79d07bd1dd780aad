// OID names: identifier texts by number and kind, the OID name file, its checker and key order.
#include "core/ident/oid_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/ident/data_files.h"
#include "core/ident/oid_text.h"
#include "core/ident/oid_to_id.h"
#include "core/base/language_texts.h"
#include "core/ident/tests/ident_test_util.h"
#include "testing/files.h"

namespace {

using namespace qem::ident::test;

// Language modules as a test wants them: text n is "T<n>", the code as given.
class FakeLanguageTexts final : public CqemLanguageTexts {
 public:
  // While this is false, FindText fails with QEM_E_EXCEPTION and leaves out untouched, so a test
  // can see how a failed text lookup reaches the caller.
  bool loaded = true;
  const char* code = nullptr;  // null: the option cannot be read

  // The number comes back inside the text, so an expected "T4597" proves which number the code
  // under test asked for.
  DWORD FindText(DWORD number, CqemString& out) const noexcept override {
    if (!loaded) return QEM_E_EXCEPTION;
    out.SetText(("T" + std::to_string(number)).c_str());
    return QEM_S_OK;
  }
  DWORD GetLanguageCode(CqemString& out) const noexcept override {
    if (!code) return QEM_E_NOT_INITIALIZED;
    out.SetText(code);
    return QEM_S_OK;
  }
};

const std::string kCommonName = Hex("06 03 55 04 03");
// Here 2A is 1 * 40 + 2 and 86 48 is 6 * 128 + 72 = 840. The language texts have no name for this
// OID, so its lookups reach the name file.
const std::string kSha256WithRsaOid = Hex("06 09 2A 86 48 86 F7 0D 01 01 0B");
const char kSha256WithRsaText[] = "1.2.840.113549.1.1.11";

// Installs fake texts and a data-file checker over a folder of its own with Data/qemOID.ini.
class OidNames : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = qem::testing::TestTempDir() / "ident_names";
    std::filesystem::create_directories(folder_ / "Data");
    UseFolder(folder_, true);
    CqemSetLanguageTexts(&texts_);
  }
  // Both pointers are withdrawn before texts_ and files_ die with the fixture. OidNamesDefaults
  // also relies on nothing being left installed.
  void TearDown() override {
    CqemSetLanguageTexts(nullptr);
    CqemSetDataFiles(nullptr);
    std::filesystem::remove_all(folder_);
  }

  // files_ owns the checker and the library only gets its address. A later call replaces the
  // checker, so a test can change the folder or the answer midway.
  void UseFolder(const std::filesystem::path& folder, bool accept) {
    files_ = std::make_unique<CqemFixedDataFiles>(accept, folder.c_str());
    CqemSetDataFiles(files_.get());
  }
  // Opening truncates, so each call replaces the former content, and the temporary stream closes
  // at the end of the statement, before the next lookup. An empty folder argument stands for
  // folder_.
  void WriteNameFile(const std::string& content, const std::filesystem::path& folder = {}) {
    std::ofstream((folder.empty() ? folder_ : folder) / "Data" / "qemOID.ini") << content;
  }
  // The output starts as "stale", so a lookup that wrote nothing would hand that word back in
  // name.
  DWORD Name(const std::string& oid, int kind, std::string& name) {
    CqemString out("stale");
    const DWORD rc = CqemOidName(Bytes(oid), kind, out);
    name = ToStd(out);
    return rc;
  }

  std::filesystem::path folder_;
  FakeLanguageTexts texts_;
  std::unique_ptr<CqemFixedDataFiles> files_;
};

TEST_F(OidNames, IdentifierTextsAskForTheNumberOfTheKind) {
  struct Case {
    LONG id;
    int kind;
    DWORD result;
    const char* text;  // "stale": output untouched
  };
  // For 1001 the kinds 0, 4 and 5 lead to three neighbouring numbers, and kind 9 to none; 1212
  // gives 4993 even for 9 and -1. Result 0 has two forms: the output stays as it was, or it
  // becomes kQemUnknownIdentifierText.
  const Case cases[] = {
      {1001, 0, QEM_S_OK, "T4597"},
      {1001, 4, QEM_S_OK, "T4598"},
      {1001, 5, QEM_S_OK, "T4599"},
      {1001, 9, 0, "stale"},
      {1212, 9, QEM_S_OK, "T4993"},
      {1212, -1, QEM_S_OK, "T4993"},
      {4017, 2, QEM_S_OK, "T4920"},
      {4017, 1, QEM_S_OK, "T4918"},
      {6002, 1, QEM_S_OK, "T4748"},
      {7003, 3, QEM_S_OK, "T5159"},
      {7003, 6, 0, "stale"},
      {1209, 0, 0, kQemUnknownIdentifierText},
      {1008, 1, 0, kQemUnknownIdentifierText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " kind " + std::to_string(c.kind));
    CqemString out("stale");
    EXPECT_EQ(CqemIdentifierText(c.id, c.kind, out), c.result);
    EXPECT_EQ(ToStd(out), c.text);
  }
  // The failure of FindText must come through unchanged, and the output must not be overwritten on
  // the way.
  texts_.loaded = false;
  CqemString out("stale");
  EXPECT_EQ(CqemIdentifierText(1001, 1, out), QEM_E_EXCEPTION);
  EXPECT_EQ(ToStd(out), "stale");
}

TEST_F(OidNames, KnownOidGetsItsLanguageTextConfiguredOneItsFileNameOthersTheirDottedText) {
  WriteNameFile("[1.2.840.113549.1.1.11]\ndeuSN=RSA-SHA256\n[2.5.4.3]\ndeuNN=from the file\n");
  std::string name;
  EXPECT_EQ(Name(kCommonName, kQemNameNormal, name), QEM_S_OK);
  EXPECT_EQ(name, "T4598");
  // As an AlgorithmIdentifier with parameters, too.
  EXPECT_EQ(Name(Hex("30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00"), 1, name), QEM_S_OK);
  EXPECT_EQ(name, "T5207");

  // texts_.code is still null here, so no language is configured and the German key deuSN answers.
  EXPECT_EQ(Name(kSha256WithRsaOid, kQemNameShort, name), QEM_S_OK);  // no text: from the file
  EXPECT_EQ(name, "RSA-SHA256");
  // Result 0 does not mean an empty name: the caller still gets the dotted text to show.
  EXPECT_EQ(Name(Hex("06 03 2A 03 04"), kQemNameShort, name), 0u);  // in neither
  EXPECT_EQ(name, "1.2.3.4");

  // An empty file and, further down, a removed one must end the same way as a file without the
  // section.
  WriteNameFile("");
  EXPECT_EQ(Name(kSha256WithRsaOid, kQemNameShort, name), 0u);
  EXPECT_EQ(name, kSha256WithRsaText);
  std::filesystem::remove(folder_ / "Data" / "qemOID.ini");
  EXPECT_EQ(Name(kSha256WithRsaOid, kQemNameShort, name), 0u);
  EXPECT_EQ(name, kSha256WithRsaText);
}

TEST_F(OidNames, RefusedNameFileIsNeverRead) {
  WriteNameFile("[1.2.840.113549.1.1.11]\ndeuSN=RSA-SHA256\n");
  // The file stays in place with a fitting entry, so only the checker's refusal can explain the
  // dotted text.
  UseFolder(folder_, false);
  std::string name;
  EXPECT_EQ(Name(kSha256WithRsaOid, kQemNameShort, name), 0u);
  EXPECT_EQ(name, kSha256WithRsaText);

  // Nothing installed: the default refuses every data file.
  CqemSetDataFiles(nullptr);
  CqemString path(folder_.c_str());
  EXPECT_FALSE(CqemGetDataFiles().MayRead(path));
  EXPECT_EQ(Name(kSha256WithRsaOid, kQemNameShort, name), 0u);
  EXPECT_EQ(name, kSha256WithRsaText);
}

TEST_F(OidNames, KeysAreTriedInTheOrderOfLanguageKindAndFallbacks) {
  struct Case {
    const char* name;
    const char* code;
    int kind;
    const char* file;
    const char* expected;
  };
  // Each row leaves out the keys that would win earlier, so the expected value marks the next step
  // of the search. With "FRA" and kind 4 there is no fraNN, and engNN=b beats fraSN=a. Codes in
  // capitals still match the small letters of the keys.
  const Case cases[] = {
      {"configured language and kind first", "ENG", 0, "engSN=a\ndeuSN=b\nengNN=c\n", "a"},
      {"English kind before the language's other kinds", "FRA", 4, "fraSN=a\nengNN=b\n", "b"},
      {"German kind before the language's other kinds", "fra", 2, "fraNN=a\ndeuLN=b\n", "b"},
      {"the language's other kinds before English others", "fra", 2, "fraSN=a\nengNN=b\n", "a"},
      {"German when no language is configured", nullptr, 1, "engNN=a\ndeuNN=b\n", "b"},
      {"any kind in the end", "ita", 0, "deuLN=z\n", "z"},
      {"an empty value counts as missing", "eng", 1, "engNN=\ndeuNN=b\n", "b"},
      {"kinds above 5 ask for long names", "eng", 8, "engNN=a\nengLN=b\n", "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    texts_.code = c.code;
    // The file is rewritten for each case under the same path, so a name remembered from the case
    // before would fail the comparison.
    WriteNameFile(std::string("[") + kSha256WithRsaText + "]\n" + c.file);
    std::string name;
    EXPECT_EQ(Name(kSha256WithRsaOid, c.kind, name), QEM_S_OK);
    EXPECT_EQ(name, c.expected);
  }
}

TEST_F(OidNames, LongValuesAreReadWholeAndOverlongPathsAreMissing) {
  // Long enough to expose a read through a small fixed buffer, which would return a shortened
  // name.
  const std::string longName(3000, 'x');
  WriteNameFile(std::string("[") + kSha256WithRsaText + "]\ndeuSN=" + longName + "\n");
  std::string name;
  EXPECT_EQ(Name(kSha256WithRsaOid, kQemNameShort, name), QEM_S_OK);
  EXPECT_EQ(name, longName);

  // Each step adds 17 characters, separator included, until the folder path has at least 260. The
  // file is really written there and the checker accepts the folder, so the length of the path
  // alone makes it count as missing.
  std::filesystem::path deep = folder_;
  while (deep.string().size() < 260) deep /= "long-folder-name";
  std::filesystem::create_directories(deep / "Data");
  WriteNameFile(std::string("[") + kSha256WithRsaText + "]\ndeuSN=deep\n", deep);
  UseFolder(deep, true);
  EXPECT_EQ(Name(kSha256WithRsaOid, kQemNameShort, name), 0u);
  EXPECT_EQ(name, kSha256WithRsaText);
}

TEST_F(OidNames, LanguageModulesNotLoadedLeaveTheFileAndTheDottedText) {
  texts_.loaded = false;
  WriteNameFile("[2.5.4.3]\ndeuNN=Common name from the file\n");
  std::string name;
  // A failed text lookup does not end the search: the name found in the file turns the result into
  // QEM_S_OK.
  EXPECT_EQ(Name(kCommonName, kQemNameNormal, name), QEM_S_OK);
  EXPECT_EQ(name, "Common name from the file");
  // With no entry in the file either, the error of the text lookup is the result, yet the name
  // still holds the dotted text.
  EXPECT_EQ(Name(Hex("06 03 55 04 04"), kQemNameNormal, name), QEM_E_EXCEPTION);
  EXPECT_EQ(name, "2.5.4.4");
}

TEST_F(OidNames, UndecodableInputGivesAnEmptyName) {
  // In order: no bytes, a lone byte with its continuation bit set, a SEQUENCE holding an INTEGER,
  // and an OID element without content. None yields an OID, and the output must be emptied, not
  // left at "stale".
  for (const std::string& bad : {std::string(), Hex("86"), Hex("30 03 02 01 05"), Hex("06 00")}) {
    std::string name;
    EXPECT_EQ(Name(bad, kQemNameNormal, name), 0u);
    EXPECT_EQ(name, "");
  }
}

TEST_F(OidNames, NameReplacesTheOidItWasReadFrom) {
  CqemString s = Bytes(kCommonName);
  // Input and output are one object, so the OID has to be read completely before the name is
  // written over it.
  EXPECT_EQ(CqemOidName(s, kQemNameShort, s), QEM_S_OK);
  EXPECT_EQ(ToStd(s), "T4597");
}

// A plain TEST without the fixture, so the library's defaults answer. It holds only while other
// tests withdraw their fake texts.
TEST(OidNamesDefaults, GermanTextsServeUntilLanguageModulesAreInstalled) {
  CqemString out;
  EXPECT_EQ(CqemOidName(Bytes(kCommonName), kQemNameNormal, out), QEM_S_OK);
  EXPECT_EQ(ToStd(out), "Name");
  EXPECT_EQ(CqemIdentifierText(1216, 0, out), QEM_S_OK);
  EXPECT_EQ(ToStd(out), "SHA-256");
  EXPECT_EQ(CqemGetLanguageTexts().FindText(1, out), 0u);
}

// The shipped name file: every section is a dotted OID as the library writes it, names it in
// German and English (or describes a signature policy in both), and is none the library's own
// texts already name (those come first; a name here would never be shown).
TEST(ShippedOidNames, EachSectionNamesAnOidTheLibraryLeavesUnnamedInBothLanguages) {
  std::ifstream in(QEM_SHIPPED_OID_NAMES);
  ASSERT_TRUE(in) << QEM_SHIPPED_OID_NAMES;
  // Section to key to value. Collecting everything first lets the checks below look at a section
  // as a whole, whatever the order of its keys.
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::string line, section;
  while (std::getline(in, line)) {
    // getline leaves the CR of a CRLF line ending, which would spoil the test for a closing
    // bracket and lengthen values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // emplace does not insert a section that is already there and reports false, which is how a
      // duplicate shows.
      EXPECT_TRUE(sections.emplace(section, std::map<std::string, std::string>{}).second) << "twice: " << section;
      continue;
    }
    // The first equals sign separates key and value, so a value may contain more of them.
    const std::size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    ASSERT_FALSE(section.empty()) << "a key before any section: " << line;
    EXPECT_FALSE(line.substr(equals + 1).empty()) << section << ": " << line;
    sections[section][line.substr(0, equals)] = line.substr(equals + 1);
  }
  // Guards against an empty pass: with few or no sections read, the loop below would prove little.
  ASSERT_GE(sections.size(), 40u);

  FakeLanguageTexts everyText;  // every number has a text: a table entry decides
  CqemSetLanguageTexts(&everyText);
  for (const auto& [dotted, keys] : sections) {
    SCOPED_TRACE(dotted);
    CqemString element, back;
    ASSERT_EQ(CqemOidFromText(CqemString(dotted.c_str()), element, kQemOidElement), QEM_S_OK);
    ASSERT_EQ(CqemOidToText(element, back), QEM_S_OK);
    EXPECT_EQ(ToStd(back), dotted) << "not the dotted text the library looks up";
    const LONG id = CqemOidToId(element);
    // An id of -1 means that the identifier table has no row for the OID, so there is no text to
    // ask for.
    for (int kind = kQemNameShort; kind <= kQemNameLong && id != -1; ++kind) {
      CqemString text;
      EXPECT_FALSE(CqemSucceeded(CqemIdentifierText(id, kind, text))) << "the library names it itself";
    }
    // A section with this key describes a signature policy. It then needs one description per
    // language instead of the three name forms, and the form loop checks that same key three
    // times.
    const bool policy = keys.count("deuSignatureDescription") != 0;
    for (const char* language : {"deu", "eng"})
      for (const char* form : {"SN", "NN", "LN"}) {
        const std::string key = std::string(language) + (policy ? "SignatureDescription" : form);
        EXPECT_EQ(keys.count(key), 1u) << key;
      }
  }
  CqemSetLanguageTexts(nullptr);
}

}  // namespace
