/*
 * Runs gaebconv::GaebConverter on whole command lines and checks what it leaves behind. Complaints
 * about the command line are read from messages().lines(), while findings about the bills are read
 * from the internaldata element of the written DA XML, or of the -errors file when the output is
 * GAEB 90. InternalData() serves both and, when asked, lets xmllint judge the messages as a
 * document of their own. Tests that write files first take a directory from FreshTempPath, and
 * several need a runnable xmllint. The last test starts the built program instead of the class.
 */
#include "tender/tools/gaebconv/gaeb_converter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/progress.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;

std::string ConverterData(const std::string& name) { return std::string(QEM_GAEBCONV_DATA) + "/" + name; }

// Relies on the exit code alone: xmllint ends with 0 only if the file could be read and parsed, so
// a missing file counts as not well-formed too.
bool XmlWellFormed(const std::string& path) { return RunCommand({"xmllint", "--noout", path}).exitCode == 0; }

// The messages text inside a written DA XML file, wrapped in a root that declares the prefix,
// written beside it and checked by xmllint.
std::string InternalData(const std::string& path, bool* wellFormed = nullptr) {
  platform::gaeb::GXML_GAEB document;
  EXPECT_TRUE(document.Read(path)) << path;
  const auto* data = document.Find("internaldata");
  // Without an internaldata element the result is an empty string, so a caller searching for a
  // phrase gets a failed expectation rather than a null access.
  const std::string text = data ? data->Text() : std::string();
  if (wellFormed) {
    const std::string wrapped = path + ".messages.xml";
    // The messages are a string of markup that may hold several elements side by side, so they
    // need a single root before xmllint can parse them. This is what catches a file name that went
    // into the messages unescaped.
    qem::testing::WriteWholeFile(wrapped, "<m xmlns:GAEBCONV=\"urn:gaebconv\">" + text + "</m>");
    *wellFormed = XmlWellFormed(wrapped);
  }
  return text;
}

TEST(GaebconvTokens, NextTokenAndSplitting) {
  // nextToken() takes the text by reference and cuts each token off its front, so four calls use
  // up this one. Blanks before a token are skipped, the quotes are removed, and a blank inside
  // quotes belongs to the token.
  std::string text = "  \"-d83\" \"a b.x83\" -outxml x";
  EXPECT_EQ(gaebconv::nextToken(text), "-d83");
  EXPECT_EQ(gaebconv::nextToken(text), "a b.x83");
  EXPECT_EQ(gaebconv::nextToken(text), "-outxml");
  EXPECT_EQ(gaebconv::nextToken(text), "x");
  EXPECT_EQ(text, "");
  EXPECT_EQ(gaebconv::nextToken(text), "");

  EXPECT_EQ(gaebconv::splitCommandLine("gaebconv -d83 \"C:/a b/t.x83\" -outxml o.xml"),
            (std::vector<std::string>{"gaebconv", "-d83", "C:/a b/t.x83", "-outxml", "o.xml"}));
  // An opening quote without a partner stays in the argument after one blank but is dropped after
  // two. These two lines pin that difference, so a change in how blanks are skipped shows up here.
  EXPECT_EQ(gaebconv::splitCommandLine("a \"b"), (std::vector<std::string>{"a", "\"b"}));
  EXPECT_EQ(gaebconv::splitCommandLine("a  \"b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(gaebconv::splitCommandLine("").empty());
}

TEST(GaebconvCommandLine, ProblemsAndUsage) {
  struct UsageCase {
    std::vector<std::string> arguments;
    std::string firstLines;  // the lines before the usage text, joined with '|'
    // Whether the usage text must follow; it also decides where the compared part of the output
    // ends.
    bool usage;
  };
  // Only the first missing switch is named: -outgaeb90 alone lacks -errors and -convert, yet just
  // -errors is reported. Switches are matched without regard to case. An unknown word takes the
  // next token with it, so "wort -d83" swallows the switch and the run then asks for -outxml. With
  // -convert no output switch is demanded, hence no usage text in the sixth case.
  const UsageCase cases[] = {
      {{}, "Fehler: -outxml ist nicht angegeben.", true},
      {{"-help", "x"}, "", true},
      {{"-?"}, "", true},
      {{"-outgaeb90", "o.d81"}, "Fehler: -errors ist nicht angegeben.", true},
      {{"-OUTGAEB2000", "o.p81", "-Errors", "e.xml"}, "Fehler: -convert ist nicht angegeben.", true},
      {{"-x", "y", "-convert", "missing.x83"}, "Unbekannter Parameter: -x y", false},
      {{"wort", "-d83", "t.x83"}, "Unbekannter Parameter: wort -d83|Fehler: -outxml ist nicht angegeben.", true},
  };
  const std::string usage = gaebconv::GaebConverter::usageText();
  for (const UsageCase& c : cases) {
    gaebconv::GaebConverter converter;
    EXPECT_EQ(converter.converterMain(c.arguments), 0);
    std::string joined, all;
    for (const std::string& line : converter.messages().lines()) all += line + "\n";
    // The usage text starts with a line break of its own, so the match begins after the break that
    // ends the last complaint, and that complaint stays whole in the part before it.
    const std::size_t usageAt = all.find(usage);
    EXPECT_EQ(usageAt != std::string::npos, c.usage) << all;
    const std::string before = c.usage ? all.substr(0, usageAt) : all;
    // Joins the lines with '|'. For "A\nB\n" the start moves 0, 2, 4 and the result is "A|B". The
    // loop ends because each line was given a closing '\n' above; text without one would make
    // find() return npos and send the start back to 0.
    for (std::size_t at = 0; at < before.size(); at = before.find('\n', at) + 1) {
      if (!joined.empty()) joined += "|";
      joined += before.substr(at, before.find('\n', at) - at);
    }
    EXPECT_EQ(joined, c.firstLines);
  }
  EXPECT_EQ(usage.substr(0, 10), "\nGAEBCONV ");
}

TEST(GaebconvConvert, EachFormatToDaXml31) {
  const fs::path dir = qem::testing::FreshTempPath("convert");
  fs::create_directories(dir);
  for (const char* name : {"tender.d83", "tender.p83", "tender.x83"}) {
    const std::string out = (dir / (std::string(name) + ".xml")).string();
    gaebconv::GaebConverter converter;
    // The same switches serve all three inputs: no argument names the input format, and the output
    // is version 3.1 whichever one was read.
    converter.converterMain({"-convert", ConverterData(name), "-outxml", out});
    EXPECT_TRUE(converter.messages().lines().empty()) << name;
    ASSERT_TRUE(fs::exists(out)) << name;
    EXPECT_TRUE(XmlWellFormed(out)) << name;
    const std::string written = qem::testing::ReadWholeFile(out);
    EXPECT_NE(written.find("<Version>3.1</Version>"), std::string::npos) << name;
    bool wellFormed = false;
    const std::string messages = InternalData(out, &wellFormed);
    EXPECT_TRUE(wellFormed) << messages;
    // rfind with position 0 can match only at the very start, so this tests a prefix. The path
    // must appear just as it was given on the command line.
    EXPECT_EQ(messages.rfind("<GAEBCONV:MESSAGES file=\"" + ConverterData(name) + "\">", 0), 0u) << messages;
  }
  // -convert without any output switch is accepted in silence: neither a complaint nor the usage
  // text.
  gaebconv::GaebConverter silent;
  silent.converterMain({"-convert", ConverterData("tender.x83")});
  EXPECT_TRUE(silent.messages().lines().empty());
}

TEST(GaebconvMerge, TenderWithTheBidsPrices) {
  const fs::path dir = qem::testing::FreshTempPath("merge & <names>");
  fs::create_directories(dir);
  // Names with '&' and '<' are legal on disk but not raw in XML. The data files are copied under
  // such names because the converter writes its input paths into the messages as attribute values.
  const fs::path tender = dir / "t&1<.p83", bid = dir / "b&1<.p84";
  fs::copy_file(ConverterData("tender.p83"), tender);
  fs::copy_file(ConverterData("bid.p84"), bid);
  const std::string out = (dir / "m.x83").string();
  gaebconv::GaebConverter converter;
  converter.converterMain({"-d83", tender.string(), "-d84", bid.string(), "-outxml", out});
  EXPECT_TRUE(converter.messages().lines().empty());
  ASSERT_TRUE(XmlWellFormed(out));
  platform::gaeb::GXML_GAEB merged;
  ASSERT_TRUE(merged.Read(out));
  const auto* total = merged.Find("Award/BoQ/BoQInfo/Totals/Total");
  ASSERT_NE(total, nullptr);
  // The sum is looked up in the merged bill, read back from disk, so it covers the merge as well
  // as the writing.
  EXPECT_EQ(total->Text(), "10283.75");
  bool wellFormed = false;
  const std::string messages = InternalData(out, &wellFormed);
  EXPECT_TRUE(wellFormed) << messages;
  // Both inputs have to be named, each in escaped form; the well-formedness check above fails if
  // either went in raw.
  EXPECT_NE(messages.find("file=\"" + gaebconv::xmlEscape(tender.string()) + "\""), std::string::npos) << messages;
  EXPECT_NE(messages.find("file=\"" + gaebconv::xmlEscape(bid.string()) + "\""), std::string::npos) << messages;
  EXPECT_NE(messages.find("<GAEBCONV:MESSAGES_D83_D84><GOOD>Es sind keine Fehler aufgetreten.</GOOD>"
                          "</GAEBCONV:MESSAGES_D83_D84>"),
            std::string::npos)
      << messages;
}

TEST(GaebconvMerge, BrokenTenderReportsLineAndColumn) {
  const std::string samples = QEM_GAEBCONV_SAMPLES;
  // The broken sample comes from a directory set at build time; where none is configured the test
  // is skipped instead of failing.
  if (samples.empty()) GTEST_SKIP() << "the shared GAEB samples are absent";
  const fs::path dir = qem::testing::FreshTempPath("broken");
  fs::create_directories(dir);
  const std::string out = (dir / "m.x83").string();
  gaebconv::GaebConverter converter;
  converter.converterMain({"-d83", samples + "/mit-apache-gaebboss/unclosed-tag.x83", "-outxml", out});
  // An input that cannot be parsed still yields an output file, since that file is what carries
  // the error messages.
  ASSERT_TRUE(fs::exists(out));
  bool wellFormed = false;
  const std::string messages = InternalData(out, &wellFormed);
  EXPECT_TRUE(wellFormed) << messages;
  EXPECT_NE(messages.find("<GAEB_ERROR Zeile=\""), std::string::npos) << messages;
}

// Files the reader cannot take whole: the converter's messages name the reason, and nothing of
// such a file is written as if it were a bill (neither its bytes nor an empty bill's items).
TEST(GaebconvConvert, FilesTheReaderRefusesAreReportedWithTheirReason) {
  const fs::path dir = qem::testing::FreshTempPath("refused");
  fs::create_directories(dir);
  std::string deep = "<?xml version=\"1.0\"?>\n<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">";
  // Each round opens two elements, so together with the root the nesting reaches 400,001 levels
  // against a limit of 256. A reader that recursed without a limit would risk running out of stack
  // here.
  for (int i = 0; i < 200000; ++i) deep += "<BoQCtgy><BoQBody>";
  for (int i = 0; i < 200000; ++i) deep += "</BoQBody></BoQCtgy>";
  deep += "</GAEB>\n";
  qem::testing::WriteWholeFile((dir / "deep.x83").string(), deep);
  // Each input is paired with the part of the message that tells its reason; the rest of the
  // wording stays free.
  const std::pair<std::string, const char*> kFiles[] = {
      {ConverterData("latin1-tender.x83"), "byte 0xFC is no UTF-8"},
      {(dir / "deep.x83").string(), "is nested deeper than 256 levels"},
      {ConverterData("foreign-namespace.x83"), "is no GAEB DA XML namespace"},
  };
  for (const auto& [input, reason] : kFiles) {
    SCOPED_TRACE(input);
    // Output names are built from the input's file name, so the three cases do not overwrite each
    // other in the shared directory.
    const std::string out = (dir / (fs::path(input).filename().string() + ".xml")).string();
    const std::string legacy = (dir / (fs::path(input).filename().string() + ".d83")).string();
    gaebconv::GaebConverter converter;
    converter.converterMain({"-convert", input, "-outxml", out});
    ASSERT_TRUE(fs::exists(out));
    EXPECT_TRUE(XmlWellFormed(out));
    bool wellFormed = false;
    const std::string messages = InternalData(out, &wellFormed);
    EXPECT_TRUE(wellFormed) << messages;
    EXPECT_NE(messages.find("<GAEB_ERROR"), std::string::npos) << messages;
    EXPECT_NE(messages.find(reason), std::string::npos) << messages;
    // The output exists and is well-formed, but it must not contain this word from the bill's
    // texts.
    EXPECT_EQ(qem::testing::ReadWholeFile(out).find("Erdarbeiten"), std::string::npos) << "nothing of the file";
    gaebconv::GaebConverter toLegacy;
    toLegacy.converterMain({"-convert", input, "-outgaeb90", legacy, "-errors", out});
    EXPECT_NE(InternalData(out).find(reason), std::string::npos);
  }
}

TEST(GaebconvLegacy, Gaeb90WithErrorsFile) {
  const fs::path dir = qem::testing::FreshTempPath("legacy");
  fs::create_directories(dir);
  const std::string out = (dir / "o.d83").string(), errors = (dir / "e.xml").string(),
                    other = (dir / "o.p83").string();
  gaebconv::GaebConverter converter;
  converter.converterMain({"-convert", ConverterData("tender.x83"), "-outgaeb90", out, "-outgaeb2000", other,
                           "-errors", errors});
  EXPECT_TRUE(converter.messages().lines().empty());
  ASSERT_TRUE(fs::exists(out));
  // With both legacy switches given, only the GAEB 90 file is written and -outgaeb2000 yields
  // nothing.
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(qem::testing::ReadWholeFile(out).substr(0, 2), "00");
  ASSERT_TRUE(XmlWellFormed(errors));
  EXPECT_NE(InternalData(errors).find("<GAEBCONV:MESSAGES file="), std::string::npos);
}

TEST(GaebconvLegacy, CharactersGaeb90CannotCarryAreWarnedPerItem) {
  const fs::path dir = qem::testing::FreshTempPath("lossy");
  fs::create_directories(dir);
  std::string tender = qem::testing::ReadWholeFile(ConverterData("tender.x83"));
  // Changes the first occurrence only. The ASSERT leaves just the lambda, so a phrase missing from
  // the data file marks the test as failed while the test body runs on.
  auto replace = [&tender](const std::string& from, const std::string& to) {
    const auto at = tender.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    tender.replace(at, from.size(), to);
  };
  // Neither the en dash nor the greater-or-equal sign exists in code page 850. The first item gets
  // both, the second only the dash.
  replace("Oberboden abtragen", "Oberboden abtragen \u2013 Dicke \u2265 20 cm");
  replace("Randeinfassung setzen", "Randeinfassung \u2013 setzen");
  const std::string lossy = (dir / "lossy.x83").string();
  qem::testing::WriteWholeFile(lossy, tender);
  const struct {
    std::string source;
    // One warning per item, not per character: item 010010 lists its two characters in a single
    // line, in the order of the text. The unchanged tender is the counter-case and expects none.
    std::vector<std::string> warnings;
  } cases[] = {{lossy,
                {"item 010010: '\u2013', '\u2265' cannot be written in GAEB 90 (code page 850) and became '?'",
                 "item 020020: '\u2013' cannot be written in GAEB 90 (code page 850) and became '?'"}},
               {ConverterData("tender.x83"), {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string out = (dir / "o.d83").string(), errors = (dir / "e.xml").string();
    gaebconv::GaebConverter converter;
    converter.converterMain({"-convert", c.source, "-outgaeb90", out, "-errors", errors});
    ASSERT_TRUE(fs::exists(out));
    const std::string messages = InternalData(errors);
    for (const auto& warning : c.warnings)
      EXPECT_NE(messages.find("<GAEB_WARNING >" + gaebconv::xmlEscape(warning) + "</GAEB_WARNING>"), std::string::npos)
          << messages;
    // Compares two truth values: the "keine Fehler" line must be absent exactly when warnings are
    // expected, so a warning and the all-clear never stand together.
    EXPECT_EQ(messages.find("keine Fehler") == std::string::npos, !c.warnings.empty()) << messages;
  }
}

TEST(GaebconvConvert, AnIndentedTenderGivesTheTextsOfItsCompactForm) {
  const fs::path dir = qem::testing::FreshTempPath("indented");
  fs::create_directories(dir);
  const std::string indented = (dir / "indented.x83").string();
  const auto formatted = RunCommand({"xmllint", "--format", "--output", indented, ConverterData("tender.x83")});
  ASSERT_EQ(formatted.exitCode, 0) << formatted.output;
  // Makes sure xmllint really put line breaks inside the text elements; otherwise the comparison
  // below would hold without testing anything.
  ASSERT_NE(qem::testing::ReadWholeFile(indented).find("<LblTx>\n"), std::string::npos) << "the texts are indented";
  auto textsOf = [&dir](const std::string& source) {
    const std::string out = (dir / "out.x83").string();
    gaebconv::GaebConverter converter;
    converter.converterMain({"-convert", source, "-outxml", out});
    platform::gaeb::GXML_GAEB document;
    EXPECT_TRUE(document.Read(out));
    std::string texts;
    // A local class cannot use the variables of the enclosing function, so the visitor gets a
    // pointer to the string, which has to be set before Walk().
    struct Collect final : platform::gaeb::GaebVisitor {
      std::string* texts;
      bool Visit(platform::gaeb::GaebElement& e) override {
        // The element name goes in with its text, so a text that moved to another element or
        // changed its order makes the comparison fail.
        if (e.Is("LblTx") || e.Is("TextOutlTxt") || e.Is("Text")) *texts += e.Name() + "=" + e.MarkupText() + "\n";
        return true;
      }
    } collect;
    collect.texts = &texts;
    document.Walk(collect);
    return texts;
  };
  const std::string compact = textsOf(ConverterData("tender.x83"));
  // Guards against two empty results, which would compare equal as well.
  EXPECT_NE(compact.find("Erdarbeiten"), std::string::npos) << compact;
  EXPECT_EQ(textsOf(indented), compact);
}

TEST(GaebconvProgram, WithoutDisplayTheLinesGoToStandardError) {
  const fs::path dir = qem::testing::FreshTempPath("program");
  fs::create_directories(dir);
  // Clearing all three variables matters: DISPLAY or WAYLAND_DISPLAY would offer a screen, and
  // QT_QPA_PLATFORM could select a Qt platform without one.
  const auto result = RunCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                  std::string(QEM_GAEBCONV_PROGRAM), "-x", "y"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output.rfind("Unbekannter Parameter: -x y\nFehler: -outxml ist nicht angegeben.\n\nGAEBCONV", 0), 0u)
      << result.output;
}

}  // namespace
