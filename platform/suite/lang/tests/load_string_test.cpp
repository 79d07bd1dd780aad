// LoadStringA/W on compiled language modules: texts, cuts, read-only pointers and refusals.
#include "platform/suite/lang/load_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/os/win_errors.h"
#include "testing/files.h"
#include "testing/german_words.h"

namespace {

namespace fs = std::filesystem;

// A data-file handle that is freed at the end of the test.
class DataFile {
 public:
  explicit DataFile(const std::string& path)
      : m_module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~DataFile() {
    if (m_module) FreeLibrary(m_module);
  }
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  HMODULE get() const { return m_module; }

 private:
  HMODULE m_module;
};

std::string StagedModule(const char* name) {
  return (fs::path(std::getenv("QEM_STAGE_DIR")) / name).string();
}

std::string LoadA(HMODULE module, UINT id, int size = 256) {
  std::string buffer(static_cast<std::size_t>(size) + 1, 'x');
  const int n = LoadStringA(module, id, buffer.data(), size);
  EXPECT_EQ(buffer[static_cast<std::size_t>(n)], '\0');
  return buffer.substr(0, static_cast<std::size_t>(n));
}

TEST(LoadString, ReadsTextsByNumber) {
  DataFile sample(QEM_LANG_SAMPLE);
  ASSERT_TRUE(sample.get()) << GetLastError();
  struct Case {
    UINT id;
    std::string text;
  };
  const Case kCases[] = {
      {0, "null"},       {1, "Hallo"}, {17, "Zeile 1\r\nZeile 2\tTab\\"},  // escapes of the source
      {32, "Währung"},    // hex number in the source
      {300, "Emoji 😀!"},  // a character beyond the 16-bit range
      {65535, "letzte"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(LoadA(sample.get(), c.id), c.text);
    WCHAR wide[64] = {};
    const std::u16string expected = platform::Utf8ToUtf16(c.text);
    EXPECT_EQ(LoadStringW(sample.get(), c.id, wide, 64), static_cast<int>(expected.size()));
    EXPECT_EQ(std::u16string(wide), expected);
  }
}

TEST(LoadString, CutsToTheBuffer) {
  DataFile sample(QEM_LANG_SAMPLE);
  ASSERT_TRUE(sample.get());
  WCHAR wide[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(LoadStringW(sample.get(), 1, wide, 4), 3);
  EXPECT_EQ(std::u16string(wide), u"Hal");
  EXPECT_EQ(LoadStringW(sample.get(), 1, wide, 1), 0) << "room for the zero only";
  EXPECT_EQ(wide[0], 0);

  // UTF-8: "Wä" needs 3 bytes; a 3-byte buffer holds 2, and half an 'ä' is never written.
  EXPECT_EQ(LoadA(sample.get(), 32, 3), "W");
  EXPECT_EQ(LoadA(sample.get(), 32, 4), "Wä");
  EXPECT_EQ(LoadA(sample.get(), 300, 9), "Emoji ") << "the 4-byte character does not fit in 8";
}

TEST(LoadString, WideSizeZeroGivesAReadOnlyPointer) {
  DataFile sample(QEM_LANG_SAMPLE);
  ASSERT_TRUE(sample.get());
  const WCHAR* text = nullptr;
  EXPECT_EQ(LoadStringW(sample.get(), 17, reinterpret_cast<LPWSTR>(&text), 0), 21);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::u16string(text, 21), u"Zeile 1\r\nZeile 2\tTab\\");
  EXPECT_EQ(text[21], 0) << "zero-terminated, unlike Windows' string tables";

  char narrow[8];
  SetLastError(0);
  EXPECT_EQ(LoadStringA(sample.get(), 17, narrow, 0), 0) << "only the wide form hands out pointers";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LoadString, RefusesWhatIsNoText) {
  const fs::path dir = qem::testing::TestTempDir() / "load_string";
  fs::create_directories(dir);
  std::ofstream(dir / "plain.txt") << "1\tnot compiled\n";
  {
    // A language module whose index claims more entries than the file holds.
    std::ofstream cut(dir / "cut.so", std::ios::binary);
    cut.write("QEMLANG1\x07\x04\x00\x00\xE8\x03\x00\x00", 16);
  }
  DataFile sample(QEM_LANG_SAMPLE);
  DataFile plain((dir / "plain.txt").string());
  DataFile cut((dir / "cut.so").string());
  ASSERT_TRUE(sample.get() && plain.get() && cut.get());
  HMODULE freed = LoadLibraryExA(QEM_LANG_SAMPLE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(FreeLibrary(freed));

  struct Case {
    const char* name;
    HMODULE module;
    UINT id;
    DWORD error;
  };
  const Case kCases[] = {
      {"absent number", sample.get(), 2, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"number past 16 bits is not cut to 1", sample.get(), 65536 + 1,
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"program", nullptr, 1, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"code module", GetModuleHandleA("qem_platform_lang"), 1, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"uncompiled data file", plain.get(), 1, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"index past the end", cut.get(), 1, ERROR_BAD_FORMAT},
      {"freed handle", freed, 1, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char narrow[16] = "unchanged";
    WCHAR wide[16] = {};
    SetLastError(0);
    EXPECT_EQ(LoadStringA(c.module, c.id, narrow, sizeof narrow), 0);
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(0);
    EXPECT_EQ(LoadStringW(c.module, c.id, wide, 16), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(LoadStringW(sample.get(), 1, nullptr, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LoadString, StagedGermanModule) {
  DataFile german(StagedModule("deuSEMk.so"));
  ASSERT_TRUE(german.get()) << "the build stages deuSEMk.so: " << GetLastError();
  EXPECT_EQ(LoadA(german.get(), 2), "deu");
  EXPECT_EQ(LoadA(german.get(), 3), "Deutsch");
  EXPECT_EQ(LoadA(german.get(), 5220), "Währung");
  EXPECT_EQ(LoadA(german.get(), 5056), "[1] Zertifikatsrichtlinie: ") << "trailing blank kept";
  EXPECT_EQ(LoadA(german.get(), 4936), "Das geprüfte Zertifikat ist abgelaufen seit:\r\n\t");
}

// The placeholders %1 ... %9 a text names, in order of their digits.
std::string Placeholders(const std::string& text) {
  std::string digits;
  for (std::size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 1))
    if (text[at + 1] >= '1' && text[at + 1] <= '9') digits += text[at + 1];
  std::sort(digits.begin(), digits.end());
  return digits;
}

// The blanks, tabs and line breaks a text begins and ends with: a label and its value, a line
// and the next, are joined by them.
std::string Ends(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return text;
  return text.substr(0, first) + "|" + text.substr(text.find_last_not_of(" \t\r\n") + 1);
}

// Whether each colon of a text stands before a blank or the text's end ('b') or runs on ('x'):
// times (12:30), URLs (://) and double colons left out.
std::string ColonShape(const std::string& text) {
  std::string shape;
  for (std::size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
    const char before = at > 0 ? text[at - 1] : '\0', after = at + 1 < text.size() ? text[at + 1] : '\0';
    if (after == '/' || after == ':' || before == ':' || (std::isdigit(static_cast<unsigned char>(before)) &&
                                                          std::isdigit(static_cast<unsigned char>(after))))
      continue;
    shape += after == '\0' || after == ' ' || after == '\t' || after == '\r' || after == '\n' ? 'b' : 'x';
  }
  return shape;
}

// The viewer's English and German tables hold the same numbers, each text with the same
// placeholders: a text added in one language only shows nothing in the other.
TEST(LoadString, StagedViewerModulesHoldTheSameNumbers) {
  DataFile english(StagedModule("engView.so")), german(StagedModule("deuView.so"));
  ASSERT_TRUE(english.get() && german.get()) << "the build stages engView.so and deuView.so";
  // An absent number answers 0 and leaves the buffer as it was.
  const auto text = [](HMODULE module, UINT id) {
    std::string buffer(1024, '\0');
    const int n = LoadStringA(module, id, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  int texts = 0;
  for (UINT id = 1; id < 0x10000; ++id) {
    const std::string e = text(english.get(), id), g = text(german.get(), id);
    EXPECT_EQ(e.empty(), g.empty()) << id << ": " << e << " / " << g;
    EXPECT_EQ(Placeholders(e), Placeholders(g)) << id << ": " << e << " / " << g;
    EXPECT_EQ(qem::testing::GermanWordIn(e), "") << id << ": " << e;
    EXPECT_EQ(Ends(e), Ends(g)) << id << ": " << e << " / " << g;
    EXPECT_EQ(ColonShape(e), ColonShape(g)) << id << ": " << e << " / " << g;
    texts += !e.empty();
  }
  EXPECT_GT(texts, 200);
}

// Every text of a staged module by number, absent numbers left out.
std::vector<std::pair<UINT, std::string>> AllTexts(HMODULE module) {
  std::vector<std::pair<UINT, std::string>> texts;
  std::string buffer(4096, '\0');
  for (UINT id = 1; id < 0x10000; ++id) {
    const int n = LoadStringA(module, id, buffer.data(), static_cast<int>(buffer.size()));
    if (n > 0) texts.emplace_back(id, buffer.substr(0, static_cast<std::size_t>(n)));
  }
  return texts;
}

// The text without the blanks, tabs and line breaks at its end.
std::string TrimmedEnd(const std::string& text) {
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool EndsWithColon(const std::string& text) {
  const std::string trimmed = TrimmedEnd(text);
  return !trimmed.empty() && trimmed.back() == ':';
}

// The faults a reader sees in a verification text: two blanks inside a line (blanks after a
// line break indent it), placeholders with a gap (%2 without %1), a blank before a colon or
// two colons.
std::string TextFault(const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(" \t\r");
    line = first == std::string::npos ? std::string() : TrimmedEnd(line.substr(first));
    if (line.find("  ") != std::string::npos) return "two blanks";
    if (line.find(" :") != std::string::npos) return "a blank before a colon";
    start = end + 1;
  }
  if (text.find("::") != std::string::npos) return "two colons";
  const std::string digits = Placeholders(text);
  std::string unique;
  for (const char d : digits)
    if (unique.empty() || unique.back() != d) unique += d;
  if (unique != std::string("123456789").substr(0, unique.size())) return "placeholders with a gap";
  return {};
}

TEST(LoadString, StagedTextTablesReadCleanly) {
  const struct {
    const char* name;
    std::size_t least;
  } kModules[] = {{"deuSEMk.so", 200}, {"engSEMk.so", 200}, {"deuView.so", 200},
                  {"engView.so", 200}, {"deu0ccid.so", 8},  {"eng0ccid.so", 8},
                  {"deu0soft.so", 10}, {"eng0soft.so", 10}, {"deu1dnpa.so", 12},
                  {"eng1dnpa.so", 12}, {"deuSHX.so", 18},   {"engSHX.so", 18},
                  {"deu2card.so", 16}, {"eng2card.so", 16}};
  for (const auto& [name, least] : kModules) {
    SCOPED_TRACE(name);
    DataFile module(StagedModule(name));
    ASSERT_TRUE(module.get()) << "the build stages " << name;
    const auto texts = AllTexts(module.get());
    EXPECT_GE(texts.size(), least);
    for (const auto& [id, text] : texts) EXPECT_EQ(TextFault(text), "") << id << ": " << text;
  }
  // The faults themselves are found.
  const struct {
    const char* text;
    const char* fault;
  } kFaulty[] = {
      {"vor dem  Prüfzeitpunkt", "two blanks"},
      {"Liste:\r\n   eingerückt", ""},
      {"Signaturprüfung :", "a blank before a colon"},
      {"Vertrauensbasis::", "two colons"},
      {"seit %2", "placeholders with a gap"},
      {"von %1 bis %2, %1", ""},
  };
  for (const auto& f : kFaulty) EXPECT_EQ(TextFault(f.text), f.fault) << f.text;
}

// A staged text, or "" where the module has none.
std::string TextOrNone(HMODULE module, UINT id) {
  std::string buffer(4096, '\0');
  const int n = LoadStringA(module, id, buffer.data(), static_cast<int>(buffer.size()));
  return buffer.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The printf marks a text holds (%s, %d, %lu, %08X ...), in their order: the caller passes
// their arguments in that order.
std::string FormatMarks(const std::string& text) {
  std::string marks;
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
    std::size_t end = at + 1;
    if (end < text.size() && text[end] == '%') {
      at = end;
      continue;
    }
    if (end < text.size() && text[end] >= '1' && text[end] <= '9') continue;  // a numbered one
    while (end < text.size() && std::string("-+#0123456789.lh").find(text[end]) != std::string::npos) ++end;
    if (end < text.size() && std::string("diouxXsSc").find(text[end]) != std::string::npos)
      marks += text.substr(at, end - at + 1) + ' ';
  }
  return marks;
}

// A text's shape that code and layout rely on: its line breaks and each line's indent.
std::string LineShape(const std::string& text) {
  std::string shape;
  std::size_t start = 0;
  for (;;) {
    const std::size_t indent = text.find_first_not_of(' ', start);
    shape += std::to_string((indent == std::string::npos ? text.size() : indent) - start);
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    shape += end > 0 && text[end - 1] == '\r' ? "/crlf/" : "/lf/";
    start = end + 1;
  }
  return shape;
}

// The English and German modules of the kernel, of the token modules' prompts, of the eID
// module's dialogs and of the shell handler hold the same
// numbers, each text with the same placeholders, closing colon, colon spacing, line breaks,
// indents and blanks at its ends, and no German in English: the current module is asked first
// and then the others, so a number missing in English shows German to an English user, and one
// only in English shows English to a German user.
TEST(LoadString, StagedKernelModulesHoldTheSameTexts) {
  const struct {
    const char* english;
    const char* german;
    std::size_t least;
    UINT firstText;  // the numbers below are the language's code and name
  } kPairs[] = {{"engSEMk.so", "deuSEMk.so", 400, 4}, {"eng0ccid.so", "deu0ccid.so", 8, 1},
                {"eng0soft.so", "deu0soft.so", 8, 4}, {"eng1dnpa.so", "deu1dnpa.so", 10, 4},
                {"engSHX.so", "deuSHX.so", 18, 4},    {"eng2card.so", "deu2card.so", 16, 4}};
  for (const auto& pair : kPairs) {
    SCOPED_TRACE(pair.english);
    DataFile english(StagedModule(pair.english)), german(StagedModule(pair.german));
    ASSERT_TRUE(english.get() && german.get()) << "the build stages " << pair.english << " and " << pair.german;
    const auto germanTexts = AllTexts(german.get());
    EXPECT_GE(germanTexts.size(), pair.least);
    for (const auto& [id, text] : germanTexts) {
      if (id < pair.firstText || (pair.firstText == 1 && id == 3)) continue;  // ccid: 3 is the name
      const std::string other = TextOrNone(english.get(), id);
      EXPECT_FALSE(other.empty()) << id << " has no English text: " << text;
      if (other.empty()) continue;
      EXPECT_EQ(Placeholders(other), Placeholders(text)) << id << ": " << other << " / " << text;
      EXPECT_EQ(FormatMarks(other), FormatMarks(text)) << id << ": " << other << " / " << text;
      EXPECT_EQ(EndsWithColon(other), EndsWithColon(text)) << id << ": " << other << " / " << text;
      EXPECT_EQ(ColonShape(other), ColonShape(text)) << id << ": " << other << " / " << text;
      EXPECT_EQ(LineShape(other), LineShape(text)) << id << ": " << other << " / " << text;
      EXPECT_EQ(Ends(other), Ends(text)) << id << ": " << other << " / " << text;
      EXPECT_EQ(qem::testing::GermanWordIn(other), "") << id << ": " << other;
    }
    for (const auto& [id, text] : AllTexts(english.get()))
      EXPECT_FALSE(TextOrNone(german.get(), id).empty()) << id << " has no German text: " << text;
  }
  // The shapes themselves are told apart.
  EXPECT_EQ(FormatMarks("%s - %1 %d, %lu%% %08X"), "%s %d %lu %08X ");
  EXPECT_EQ(LineShape("\r\n   eins\r\n      zwei\nx"), "0/crlf/3/crlf/6/lf/0");
  EXPECT_NE(LineShape("seit:\r\n\t"), LineShape("seit:"));
  EXPECT_NE(Ends("Karte: "), Ends("Card:"));
  EXPECT_EQ(Ends("\r\n\tseit:\r\n\t"), "\r\n\t|\r\n\t");
  EXPECT_EQ(ColonShape("PIN : 12:30 von http://x: a:b:"), "bbxb");
  EXPECT_EQ(qem::testing::GermanWordIn("Please enter the PIN."), "");
  EXPECT_EQ(qem::testing::GermanWordIn("Triple DES, Adobe PDF"), "");
  EXPECT_EQ(qem::testing::GermanWordIn("Schlie\xC3\x9F" "en"), "\xC3\x9F");
  EXPECT_EQ(qem::testing::GermanWordIn("Start secure PIN-Eingabe"), "Eingabe");
  EXPECT_EQ(qem::testing::GermanWordIn("Report: Bericht"), "Bericht");
  EXPECT_EQ(qem::testing::GermanWordIn("no certificate (.cer, .crt, .der)"), "") << "an extension";
  EXPECT_EQ(qem::testing::GermanWordIn("Ende.der Datei"), "Datei");
}

// A heading in the English table ends with a colon where the German one does, and the
// kernel's headings of a signature's details carry none: the details write it after them.
TEST(LoadString, StagedHeadingsHaveTheirColonOnce) {
  DataFile english(StagedModule("engView.so")), german(StagedModule("deuView.so")), kernel(StagedModule("deuSEMk.so"));
  ASSERT_TRUE(english.get() && german.get() && kernel.get());
  for (const auto& [id, text] : AllTexts(english.get())) {
    const std::string other = LoadA(german.get(), id, 4096);
    EXPECT_EQ(EndsWithColon(text), EndsWithColon(other))
        << id << ": " << text << " / " << other;
  }
  // Message digest, signature check, signing time, trust basis.
  for (const UINT heading : {4151u, 4155u, 4157u, 5107u}) {
    const std::string text = LoadA(kernel.get(), heading);
    EXPECT_FALSE(text.empty()) << heading;
    EXPECT_FALSE(EndsWithColon(text)) << heading << ": " << text;
  }
}

}  // namespace
