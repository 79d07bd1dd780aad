// The DA XML document: every sample read, checked, written and read back to the same tree;
// the failure-mode files answered at their line and column; hostile input refused; writes
// that fail leave the old file; written files pass xmllint.
#include "platform/gaeb/daxml/gxml_document.h"

#include <cerrno>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "platform/gaeb/file_kind.h"
#include "platform/gaeb/model/message_texts.h"
#include "platform/gaeb/model/progress.h"
#include "platform/gaeb/tests/gaeb_test_files.h"
#include "platform/os/text.h"
#include "testing/command.h"
#include "testing/files.h"

namespace platform::gaeb {
namespace {

using qem::testing::RunCommand;
using qem::testing::TempFolder;

// Tallies the elements that answer to one name during a walk. Visit returns true each time because
// a false answer ends the walk, and the tally would then come out short.
class Count final : public GaebVisitor {
 public:
  explicit Count(std::string_view name) : m_name(name) {}
  bool Visit(GaebElement& e) override {
    n += e.Is(m_name) ? 1 : 0;
    return true;
  }
  int n = 0;

 private:
  // Borrowed, not copied: the characters behind the view must outlive the walk. The callers here
  // pass string literals, which do.
  std::string_view m_name;
};

int CountOf(GXML_GAEB& doc, std::string_view name) {
  Count count(name);
  doc.Walk(count);
  return count.n;
}

// Looks the element up by its path below the root and turns a missing one into an empty text. A
// table row that expects "" therefore accepts an absent element as well as one without text.
std::string TextAt(const GXML_GAEB& doc, std::string_view path) {
  const GaebElement* e = doc.Find(path);
  return e ? e->Text() : std::string();
}

// An independent reader's opinion of a written file. The option --noout keeps the tree out of the
// output and --nonet keeps the tool off the network. No schema is passed, so acceptance means
// well-formed XML, not a valid bill. A refusal is recorded here together with the tool's own
// words, and the false result then fails the caller's check as well.
bool XmlLintAccepts(const std::string& path) {
  const auto result = RunCommand({"xmllint", "--noout", "--nonet", path});
  if (result.exitCode != 0) ADD_FAILURE() << result.output;
  return result.exitCode == 0;
}

// Lists messages of every severity, one per line as "severity line:column text". Streamed behind
// an assertion, it is built only when that assertion fails; the cancel test searches the returned
// text directly.
std::string ErrorsOf(const GXML_GAEB& doc) {
  std::string all;
  for (const auto& m : doc.Messages().Messages())
    all += std::to_string(static_cast<int>(m.severity)) + " " + std::to_string(m.line) + ":" +
           std::to_string(m.column) + " " + m.text + "\n";
  return all;
}

TEST(GaebDaXml, EverySampleReadsChecksAndRoundTrips) {
  // The macro introduces the name samples, the folder against which the relative file names in the
  // table are resolved.
  QEM_NEED_GAEB_SAMPLES(samples);
  struct Case {
    std::string_view file;
    std::string_view dp;
    int items;
    std::string_view total;  // BoQInfo/Totals/Total
    int complements;
    bool checkClean;         // the check finds no error
  };
  // Counts made with Python's xml.etree over the same files.
  const Case kCases[] = {
      {"gpl-gaeb-for-pascal/complements.x83", "83", 1, "", 4, true},
      {"gpl-gaeb-for-pascal/complements.x84", "84", 1, "", 4, true},
      {"gpl-gaeb-for-pascal/elements.x83", "83", 11, "", 0, true},
      {"gpl-gaeb-for-pascal/elements.x84", "84", 11, "506.92", 0, true},
      {"gpl-gaeb-for-pascal/process-bid.x84", "84", 5, "365.00", 0, true},
      {"gpl-gaeb-for-pascal/process-request.x83", "83", 5, "", 0, true},
      {"mit-apache-gaebboss/bad-decimal.x83", "83", 1, "", 0, false},
      {"mit-apache-gaebboss/duplicate-id.x83", "83", 2, "", 0, false},
      {"mit-apache-gaebboss/vendor-elements.x83", "83", 1, "", 0, true},
      {"mit-baukodoz/example.X83", "83", 4, "", 0, true},
      {"mit-gaeb-php/boq.x83", "83", 6, "", 2, true},
      {"mit-gaeb-php/components.x84", "84", 2, "550.00", 0, true},
      {"mit-gaeb-php/markup.x83", "83", 2, "", 0, true},
      {"mit-gaeb-php/minimal.x83", "83", 0, "", 0, true},
      {"mit-gaeb-php/nonconforming.x83", "83", 1, "", 0, false},
      {"mit-gaeb-php/priced.x84", "84", 2, "1450.00", 0, true},
      {"mit-gaeb-php/realistic.x84", "84", 4, "9649.00", 1, true},
      {"synthetic/bid.x84", "84", 5, "10283.75", 1, true},
      {"synthetic/tender.x83", "83", 5, "", 1, true},
  };
  // One folder serves all rows. The file names in the table differ from each other, so no written
  // file replaces another.
  TempFolder folder("roundtrip");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string path = samples + "/" + std::string(c.file);
    EXPECT_EQ(DetectFileKind(path), "GAEBDAXML");
    GXML_GAEB doc;
    // A fatal check, since nothing below means anything without a tree. It ends the whole test, so
    // the rows after a file that cannot be read are not run.
    ASSERT_TRUE(doc.Read(path)) << ErrorsOf(doc);
    EXPECT_EQ(TextAt(doc, "Award/DP"), c.dp);
    EXPECT_EQ(CountOf(doc, "Item"), c.items);
    EXPECT_EQ(TextAt(doc, "Award/BoQ/BoQInfo/Totals/Total"), c.total);
    EXPECT_EQ(CountOf(doc, "TextComplement"), c.complements);
    // The rows with checkClean false, such as bad-decimal.x83, do read; it is the check that finds
    // their error. They still go on to the write below: a document with a failed check must be
    // written and come back unchanged like the others.
    EXPECT_EQ(doc.Check(1), c.checkClean) << ErrorsOf(doc);

    // Takes the bare file name, because the sample's subfolder does not exist in the temporary
    // folder.
    const std::string written = folder.File(std::filesystem::path(c.file).filename().string());
    ASSERT_TRUE(doc.Write(written)) << ErrorsOf(doc);
    EXPECT_TRUE(XmlLintAccepts(written));
    GXML_GAEB again;
    ASSERT_TRUE(again.Read(written)) << ErrorsOf(again);
    // Compares whole trees, so an element, text or attribute lost on the way out or back shows up
    // even if the counts above would not notice it.
    EXPECT_TRUE(again.Root().SameTree(doc.Root()));
  }
}

TEST(GaebDaXml, FailureModeFilesGiveTheirMessageAtLineAndColumn) {
  QEM_NEED_GAEB_SAMPLES(samples);
  struct Case {
    std::string_view file;
    // False where Read itself refuses the file, true where the file loads and the fault is found
    // by Check.
    bool reads;
    std::uint32_t line, column;
    std::string_view words;  // part of the first error's text
  };
  // Columns are 1-based bytes; the files are one line each.
  const Case kCases[] = {
      {"unclosed-tag.x83", false, 1, 615, "end of file inside 'span'"},
      {"stray-end-tag.x83", false, 1, 554, "'</Description>' does not close 'Item'"},
      {"bad-decimal.x83", true, 1, 528, "'1,5' in 'Qty'"},
      {"duplicate-id.x83", true, 1, 561, "ID 'i1'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    GXML_GAEB doc;
    EXPECT_EQ(doc.Read(samples + "/mit-apache-gaebboss/" + std::string(c.file)), c.reads);
    // Check is run just for files that loaded. Its messages join those of the reader in the same
    // list, so the search below works for both kinds of row.
    if (c.reads) {
      EXPECT_FALSE(doc.Check(1));
    }
    // Searches for the first error rather than taking the first message, as a message of a lower
    // severity may stand before it.
    const GaebMessage* first = nullptr;
    for (const auto& m : doc.Messages().Messages())
      if (m.severity == Severity::Error && !first) first = &m;
    ASSERT_NE(first, nullptr) << ErrorsOf(doc);
    EXPECT_EQ(first->line, c.line);
    EXPECT_EQ(first->column, c.column);
    EXPECT_NE(first->text.find(c.words), std::string::npos) << first->text;
    if (!c.reads) {
      EXPECT_TRUE(doc.Root().Children().empty()) << "a failed read leaves no half tree";
    }
  }
}

TEST(GaebDaXml, VendorElementsAreKeptWithAHint) {
  QEM_NEED_GAEB_SAMPLES(samples);
  GXML_GAEB doc;
  ASSERT_TRUE(doc.Read(samples + "/mit-apache-gaebboss/vendor-elements.x83"));
  // Hints do not fail the check: it returns true here although two of them are counted below.
  EXPECT_TRUE(doc.Check(1));
  EXPECT_EQ(doc.Messages().Count(Severity::Hint), 2u) << ErrorsOf(doc);
  const GaebElement* item = doc.FindById("i1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->FirstChild("Codetext")->Text(), "vendor text");
  EXPECT_EQ(item->FirstChild("OZ")->Text(), "01.0010");
}

TEST(GaebDaXml, HostileOrBrokenInputIsRefusedWithAPlace) {
  struct Case {
    std::string_view name;
    std::string_view bytes;
    std::uint32_t line, column;
  };
  // Each place is where the reader met the fault. In "external entity" two blanks and the seven
  // bytes of '<Award>' come first, so '&' is at column 10. A duplicate attribute is reported at
  // its second name, column 13, but a '<' in a value at the attribute's name, column 7. An unknown
  // encoding has no place and gives 0:0. The row with the NUL passes a length because a view made
  // from a plain literal would end at that byte.
  const Case kCases[] = {
      {"doctype", "<?xml version=\"1.0\"?>\n<!DOCTYPE GAEB [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<GAEB>&x;</GAEB>", 2, 1},
      {"external entity", "<GAEB>\n  <Award>&x;</Award></GAEB>", 2, 10},
      {"two roots", "<GAEB/><GAEB/>", 1, 8},
      {"text outside", "<GAEB/>\nx", 2, 1},
      {"unquoted attribute", "<GAEB a=b/>", 1, 9},
      {"duplicate attribute", "<GAEB a='1' a='2'/>", 1, 13},
      {"lt in attribute", "<GAEB a='<'/>", 1, 7},
      {"bad reference", "<GAEB>&#xD800;</GAEB>", 1, 7},
      {"empty", "", 1, 1},
      {"encoding unknown", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><GAEB/>", 0, 0},
      {"NUL byte", std::string_view("<GAEB>\n<A>t\0</A></GAEB>", 19), 2, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    GXML_GAEB doc;
    EXPECT_FALSE(doc.ReadBytes(c.bytes));
    // Exactly one message: the reader stops at the first fault instead of reporting what follows
    // from it. The check is fatal because the next line takes element 0.
    ASSERT_EQ(doc.Messages().Size(), 1u);
    const auto& m = doc.Messages().Messages()[0];
    EXPECT_EQ(m.severity, Severity::Error);
    EXPECT_EQ(m.line, c.line) << m.text;
    EXPECT_EQ(m.column, c.column) << m.text;
  }
}

// A file the reader cannot take whole (another encoding read as UTF-8, nesting no bill has, a
// GAEB root of some other vocabulary) is refused with its reason at its place, never read as a
// tree that opens as an empty bill.
TEST(GaebDaXml, FilesItCannotTakeWholeAreRefusedWithTheReason) {
  // Builds a document nested to the given depth, with the root counted as level 1; the loops start
  // at 1 for that reason and add levels - 1 elements. The leaf goes inside the innermost one, so
  // nested(256, "<BoQBody/>") puts an empty element on level 257, which must be refused like one
  // with an end tag.
  const auto nested = [](int levels, std::string_view leaf = "") {
    std::string xml = "<GAEB>";
    for (int i = 1; i < levels; ++i) xml += "<BoQBody>";
    xml += leaf;
    for (int i = 1; i < levels; ++i) xml += "</BoQBody>";
    return xml + "</GAEB>";
  };
  struct Case {
    std::string name;
    std::string bytes;
    // Left at 0 in the rows that are read, where the loop leaves before comparing places.
    std::uint32_t line, column;
    std::string reason;  // "" read
  };
  // The start of a root tag with the attribute value still open; each row adds the namespace, the
  // closing quote and the end of the tag.
  const std::string ns = "<GAEB xmlns=\"";
  // The rows go from bad bytes over nesting to namespaces. The depth column is worked out as
  // follows: '<GAEB>' takes 6 bytes and the 255 elements on levels 2 to 256 take 9 each, so the
  // tag on level 257 starts at 6 + 2295 + 1 = 2302, which is 7 + 255 * 9. Literals such as "\xFC"
  // "d" are split because a hex escape takes in every hex digit that follows it, and 'd' is one.
  const Case kCases[] = {
      {"Latin-1 undeclared", "<?xml version=\"1.0\"?>\n<GAEB><N>S\xFC" "d</N></GAEB>", 2, 11, "byte 0xFC is no UTF-8 ("},
      {"Latin-1 declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GAEB a='\xE4'/>", 1, 48, "byte 0xE4"},
      {"in a name", "<GAEB><Stra\xDF" "e/></GAEB>", 1, 12, "byte 0xDF"},
      {"overlong", "<GAEB>\xC0\xAF</GAEB>", 1, 7, "byte 0xC0"},
      {"surrogate", "<GAEB>\xED\xA0\x80</GAEB>", 1, 7, "byte 0xED"},
      {"above U+10FFFF", "<GAEB>\xF4\x90\x80\x80</GAEB>", 1, 7, "byte 0xF4"},
      {"cut at the end", "<GAEB/>\xE2\x82", 1, 8, "byte 0xE2"},
      {"UTF-8 of every length", "<GAEB>\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80</GAEB>", 0, 0, ""},
      {"nested 257 levels", nested(257), 1, 7 + 255 * 9, "'BoQBody' is nested deeper than 256 levels"},
      {"an empty element on level 257", nested(256, "<BoQBody/>"), 1, 7 + 255 * 9, "nested deeper than 256"},
      {"nested 256 levels", nested(256, "t"), 0, 0, ""},
      {"200,000 levels", nested(200000), 1, 7 + 255 * 9, "nested deeper than 256"},
      {"a foreign namespace", "\n" + ns + "http://www.example.org/boq\"/>", 2, 1,
       "namespace 'http://www.example.org/boq' is no GAEB DA XML namespace"},
      {"a phase outside 80 to 89", ns + "http://www.gaeb.de/GAEB_DA_XML/DA31/3.3\"/>", 1, 1, "no GAEB DA XML"},
      {"a version not known", ns + "http://www.gaeb.de/GAEB_DA_XML/DA83/3.4\"/>", 1, 1, "no GAEB DA XML"},
      {"a phase of three digits", ns + "http://www.gaeb.de/GAEB_DA_XML/DA834/3.3\"/>", 1, 1, "no GAEB DA XML"},
      {"3.0 and 3.1", ns + "http://www.gaeb.de/GAEB_DA_XML/200407\"/>", 0, 0, ""},
      {"3.1 of 2007", ns + "http://www.gaeb.de/GAEB_DA_XML/200706\"/>", 0, 0, ""},
      {"3.2 bid", ns + "http://www.gaeb.de/GAEB_DA_XML/DA84/3.2\"/>", 0, 0, ""},
      {"3.3 tender", ns + "http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\"/>", 0, 0, ""},
      {"no namespace", "<GAEB/>", 0, 0, ""},
      {"another root keeps its own", "<GaebTool xmlns=\"urn:x\"/>", 0, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    GXML_GAEB doc;
    // The root name has to be set before reading. With it the namespace 'urn:x' is accepted, while
    // under a GAEB root a namespace that is not listed is refused.
    if (c.name == "another root keeps its own") doc.SetRootName("GaebTool");
    const bool read = doc.ReadBytes(c.bytes, "x.x83");
    // An empty reason marks a row that must be read, so one comparison covers both outcomes.
    EXPECT_EQ(read, c.reason.empty()) << ErrorsOf(doc);
    if (read) continue;
    ASSERT_EQ(doc.Messages().Size(), 1u);
    const auto& m = doc.Messages().Messages()[0];
    EXPECT_EQ(m.severity, Severity::Error);
    EXPECT_NE(m.text.find(c.reason), std::string::npos) << m.text;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the name given to ReadBytes.
    EXPECT_EQ(m.text.rfind("x.x83: ", 0), 0u) << m.text;
    EXPECT_EQ(m.line, c.line) << m.text;
    EXPECT_EQ(m.column, c.column) << m.text;
    // GermanMessageText hands back its argument unchanged when it knows no German form, so a
    // difference shows that there is one. The text still carries the "x.x83: " prefix here, which
    // must not hinder the lookup.
    EXPECT_NE(GermanMessageText(m.text), m.text) << "no German form of \"" << m.text << "\"";
    // The root can still be asked after a refusal, but the elements read before the fault, up to
    // 255 of them in the nesting rows, must be gone.
    EXPECT_FALSE(doc.Root().FirstChild("BoQBody")) << "nothing of it is kept";
  }
  // The two small files as a person meets them, read by name.
  for (const char* name : {"latin1-tender.x83", "foreign-namespace.x83"}) {
    GXML_GAEB doc;
    EXPECT_FALSE(doc.Read(qem::gaeb_test::DataFile(name))) << name;
    EXPECT_EQ(doc.Messages().Count(Severity::Error), 1u) << ErrorsOf(doc);
    EXPECT_EQ(doc.Root().Children().size(), 0u) << name;
  }
}

// What the reader says of broken files has its German form in the message table (which tendrix
// shows its German bidders), the quoted parts put in as they stand.
TEST(GaebDaXml, EveryReaderMessageHasItsGermanForm) {
  // One input for each way a document can break: cut off inside a tag, comment, instruction or
  // CDATA section, references with a bad or missing number, wrong end tags and malformed
  // attributes. Places are not compared here, just the wording.
  const std::string_view kBroken[] = {"<?xml version=\"1.0\"?>\n<!DOCTYPE GAEB []>\n<GAEB/>",
                                      "<GAEB>&x;</GAEB>",
                                      "<GAEB/><GAEB/>",
                                      "<GAEB/>\nx",
                                      "<GAEB a=b/>",
                                      "<GAEB a='1' a='2'/>",
                                      "<GAEB a='<'/>",
                                      "<GAEB>&#xD800;</GAEB>",
                                      "<GAEB>&#;</GAEB>",
                                      "<GAEB>&#x110000;</GAEB>",
                                      "<GAEB>& </GAEB>",
                                      "",
                                      "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><GAEB/>",
                                      std::string_view("<GAEB>\n<A>t\0</A></GAEB>", 19),
                                      "<GAEB></GAEB",
                                      "<GAEB><A></B></GAEB>",
                                      "</GAEB>",
                                      "<GAEB><!-- x",
                                      "<GAEB><?pi x",
                                      "<GAEB><![CDATA[x",
                                      "<GAEB",
                                      "<GAEB a='1'",
                                      "<GAEB a>",
                                      "<GAEB a='1'b='2'/>",
                                      "<GAEB/ >",
                                      "<GAEB><A>",
                                      "< GAEB/>",
                                      "<GAEB 1='2'/>"};
  // A set, so that several inputs ending in the same message count once.
  std::set<std::string> said;
  for (const std::string_view bytes : kBroken) {
    GXML_GAEB doc;
    EXPECT_FALSE(doc.ReadBytes(bytes)) << bytes;
    for (const auto& m : doc.Messages().Messages()) {
      said.insert(m.text);
      EXPECT_NE(GermanMessageText(m.text), m.text) << "no German form of \"" << m.text << "\"";
    }
  }
  // Guards the table itself: if the reader began to refuse everything with one general message,
  // the loop above would still pass, but this count would not.
  EXPECT_GE(said.size(), 20u) << "the cases reach that many different messages";
  // The quoted parts are carried over in their order. In the file message below, the reason after
  // the colon comes from the operating system and stays as it is.
  EXPECT_EQ(GermanMessageText("end tag '</BoQ>' does not close 'Award'"),
            "End-Tag '</BoQ>' schließt nicht 'Award'");
  EXPECT_EQ(GermanMessageText("file 'a b.x83' cannot be read: No such file or directory"),
            "die Datei 'a b.x83' kann nicht gelesen werden: No such file or directory");
  // Without the '!' this text has a German form, as the last check of this test shows. With it the
  // text matches no known message as a whole and must come back untouched.
  EXPECT_EQ(GermanMessageText("end tag not closed!"), "end tag not closed!")
      << "only the whole text";
  EXPECT_EQ(GermanMessageText("Angebot fehlt"), "Angebot fehlt");
  // "Los 4: " looks like a file name in front of a message, but what follows is no reader message,
  // so nothing may be changed.
  EXPECT_EQ(GermanMessageText("Los 4: Angebot fehlt"), "Los 4: Angebot fehlt");
  // A file read by its name: the name stands before the message, and stays.
  TempFolder folder("german-messages");
  // The file name contains ": " itself, so the prefix cannot be found by cutting at the first
  // colon. The literal is broken after \xBC because the following 'd' would be read as part of the
  // escape.
  const std::string path = folder.File(
      "Schulhof: S\xC3\xBC"
      "d.x83");
  // The end tag lacks its '>', which gives the message translated below.
  qem::testing::WriteWholeFile(path, std::string("<GAEB></GAEB"));
  GXML_GAEB named;
  EXPECT_FALSE(named.Read(path));
  ASSERT_EQ(named.Messages().Messages().size(), 1u);
  EXPECT_EQ(GermanMessageText(named.Messages().Messages().front().text),
            path + ": End-Tag nicht geschlossen");
}

TEST(GaebDaXml, EncodingsFollowTheDeclaration) {
  // Byte 0xFC is 'ü' in ISO-8859-1. The declaration is what makes it acceptable; the same byte in
  // a file that declares nothing is refused in an earlier test.
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><GAEB><N>S\xFC" "d</N></GAEB>";
  // Here the byte order mark FF FE alone names the encoding, little-endian UTF-16, as there is no
  // declaration. The length is passed because every second byte is NUL for the plain letters: 2
  // for the mark, 12 for '<GAEB>', 2 for 'ü' and 14 for '</GAEB>' make 30.
  const std::string utf16 = std::string("\xFF\xFE<\0G\0A\0E\0B\0>\0\xFC\0<\0/\0G\0A\0E\0B\0>\0", 30);
  GXML_GAEB a, b;
  ASSERT_TRUE(a.ReadBytes(latin1));
  EXPECT_EQ(TextAt(a, "N"), "Süd");
  ASSERT_TRUE(b.ReadBytes(utf16)) << ErrorsOf(b);
  EXPECT_EQ(b.Root().Text(), "ü");
}

TEST(GaebDaXml, FreeNamesMapToLegalNamesAndBack) {
  TempFolder folder("free-names");
  const std::string path = folder.File("tendrix.ini");
  GXML_GAEB doc;
  doc.SetOptions("anyObject");
  doc.SetRootName("TenDrix");
  GaebElement* sizes = doc.Root().AppendElement("Main")->AppendElement("MainSizes");
  // Names made of digits are not legal in XML and have to be escaped in the file, as '0' is in
  // '_x0030_'. The values are 100 plus the name, so the element '3' must come back with 103.
  for (int i = 0; i <= 4; ++i) sizes->AppendElement(std::to_string(i))->SetInteger(100 + i);
  // This name merely resembles an escape. It must return letter for letter and not be decoded into
  // something else.
  doc.Root().AppendElement("name_x20")->SetText("literal");
  ASSERT_TRUE(doc.Write(path)) << ErrorsOf(doc);
  EXPECT_TRUE(XmlLintAccepts(path));

  GXML_GAEB back;
  ASSERT_TRUE(back.Read(path, "anyObject"));
  EXPECT_TRUE(back.Root().SameTree(doc.Root()));
  EXPECT_EQ(TextAt(back, "Main/MainSizes/3"), "103");
  // No root name was set on this document before reading: with anyObject it takes over the one
  // found in the file.
  EXPECT_EQ(back.Root().Name(), "TenDrix");

  GXML_GAEB strict;
  // The root name is the same as before, so the digit is what makes this write fail.
  strict.SetRootName("TenDrix");
  strict.Root().AppendElement("0");
  EXPECT_FALSE(strict.Write(path)) << "without anyObject a digit is no element name";
  EXPECT_TRUE(back.Read(path, "anyObject")) << "and the old file is still there";

  // An escape of a byte that is no UTF-8 on its own is written as an escape again, so the file
  // reads back; a letter written as UTF-8 stays as it is.
  GXML_GAEB escaped;
  escaped.SetOptions("anyObject");
  escaped.SetRootName("TenDrix");
  ASSERT_TRUE(escaped.ReadBytes("<TenDrix><a_x00FC_b/><S\xC3\xBC" "d/></TenDrix>")) << ErrorsOf(escaped);
  std::string text;
  // The two names take opposite ways: the escape must come out as an escape, since the bare byte
  // would make the file unreadable, while the two UTF-8 bytes of 'ü' must not be turned into one.
  ASSERT_TRUE(escaped.Serialize(text));
  EXPECT_NE(text.find("<a_x00FC_b/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<S\xC3\xBC" "d/>"), std::string::npos) << text;
  GXML_GAEB again;
  again.SetOptions("anyObject");
  again.SetRootName("TenDrix");
  ASSERT_TRUE(again.ReadBytes(text)) << ErrorsOf(again);
  EXPECT_TRUE(again.Root().SameTree(escaped.Root()));
}

TEST(GaebDaXml, VendorElementSurvivesARoundTrip) {
  GXML_GAEB doc;
  ASSERT_TRUE(doc.ReadBytes(
      "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\" xmlns:sap=\"urn:sap\"><Award><BoQ><BoQBody>"
      "<Itemlist><Item ID=\"a\" RNoPart=\"1\"><QU>m</QU><sap:srvpos>4711 </sap:srvpos></Item>"
      "</Itemlist></BoQBody></BoQ></Award></GAEB>"));
  std::string text;
  ASSERT_TRUE(doc.Serialize(text));
  GXML_GAEB back;
  ASSERT_TRUE(back.ReadBytes(text));
  EXPECT_TRUE(back.Root().SameTree(doc.Root()));
  // The prefixed name is kept as one name, and the blank at the end of the text belongs to the
  // value and is not trimmed.
  EXPECT_EQ(back.FindById("a")->FirstChild("sap:srvpos")->Text(), "4711 ");
}

// A processing instruction inside a text is dropped: the text on both sides is one text, as
// the writer writes it and the reader reads it back.
TEST(GaebDaXml, TextAroundADroppedInstructionIsOneTextAndRoundTrips) {
  // Run with and without free names, because both modes must join the text in the same way.
  for (const char* options : {"", "anyObject"}) {
    SCOPED_TRACE(options);
    GXML_GAEB doc;
    doc.SetOptions(options);
    // With both instructions dropped, 'a', the blank between them and 'b' become "a b". The CDATA
    // section stays a node of its own. '2!-- c -->' has no '<' in front and so is plain text, not
    // a comment; the real comment after it is the fourth child.
    ASSERT_TRUE(doc.ReadBytes("<GAEB><A c=\"&amp;&#x40;\">a<?pi x?> <?pi?>b<![CDATA[<x>]]>2!-- c -->"
                              "<!-- d --></A><_x0030_/></GAEB>"))
        << ErrorsOf(doc);
    const GaebElement* a = doc.Root().FirstChild("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Children().size(), 4u) << "text, CDATA, text, comment";
    EXPECT_EQ(a->Children()[0]->ValueView(), "a b");
    EXPECT_EQ(a->AttributeText("c"), "&@");
    std::string text;
    ASSERT_TRUE(doc.Serialize(text));
    GXML_GAEB back;
    // The same options as for the first read, since they decide how an element name such as
    // '_x0030_' is understood.
    back.SetOptions(options);
    ASSERT_TRUE(back.ReadBytes(text)) << ErrorsOf(back);
    EXPECT_TRUE(back.Root().SameTree(doc.Root())) << text;
  }
}

TEST(GaebDaXml, WrittenAs31CarriesNamespaceVersionAndDate) {
  GXML_GAEB doc;
  ASSERT_TRUE(doc.Read(qem::gaeb_test::DataFile("tender.x83")));
  // Set after the read, so it concerns how the document is written, not how the source was taken
  // in.
  doc.SetOptions("enableGaebXml31");
  // Contains '<', '&' and quotes to prove that the data is escaped on writing. It arrives in the
  // file as the element 'internaldata' below the root.
  doc.SetInternalData("GAEB_HINWEIS: <ok> & \"fertig\"");
  TempFolder folder("xml31");
  const std::string path = folder.File("tender31.x83");
  ASSERT_TRUE(doc.Write(path));
  EXPECT_TRUE(XmlLintAccepts(path));
  GXML_GAEB back;
  ASSERT_TRUE(back.Read(path));
  EXPECT_EQ(back.Root().AttributeText("xmlns"), "http://www.gaeb.de/GAEB_DA_XML/200407");
  EXPECT_EQ(TextAt(back, "GAEBInfo/Version"), "3.1");
  EXPECT_EQ(TextAt(back, "GAEBInfo/VersDate"), "2009-12");
  EXPECT_EQ(TextAt(back, "internaldata"), "GAEB_HINWEIS: <ok> & \"fertig\"");
  // The lower version was put into the output alone; the tree in memory keeps what was read.
  EXPECT_EQ(TextAt(doc, "GAEBInfo/Version"), "3.3") << "the document itself is unchanged";
}

TEST(GaebDaXml, ExchangePhaseIsNamedWhereverTheRootNamesIt) {
  // The location is null where the root has no schema location to compare.
  const struct {
    const char* name;
    const char* root;
    const char* phase;
    const char* xmlns;
    const char* location;
  } cases[] = {
      {"3.3 tender to bid", "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">", "84",
       "http://www.gaeb.de/GAEB_DA_XML/DA84/3.3", nullptr},
      {"3.2 with schema location",
       "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.2\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:schemaLocation=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.2 GAEB_DA_XML_83_3.2_2013-10.xsd\">",
       "84", "http://www.gaeb.de/GAEB_DA_XML/DA84/3.2",
       "http://www.gaeb.de/GAEB_DA_XML/DA84/3.2 GAEB_DA_XML_84_3.2_2013-10.xsd"},
      {"bid back to tender", "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA84/3.3\">", "83",
       "http://www.gaeb.de/GAEB_DA_XML/DA83/3.3", nullptr},
      {"3.1 names no phase", "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/200407\">", "84",
       "http://www.gaeb.de/GAEB_DA_XML/200407", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GXML_GAEB doc;
    // The DP starts as 83 in each case, whatever the root says. In "bid back to tender" it
    // therefore already has the wanted value, and the namespace is what shows the change.
    ASSERT_TRUE(doc.ReadBytes(std::string("<?xml version=\"1.0\"?>") + c.root +
                              "<GAEBInfo><Version>3.3</Version><VersDate>2021-05</VersDate></GAEBInfo>"
                              "<Award><DP>83</DP></Award></GAEB>"))
        << ErrorsOf(doc);
    // The phase appears up to four times: in DP, in the namespace and twice in the schema
    // location, where 'DA83/3.2' becomes 'DA84/3.2' and '_83_3.2' becomes '_84_3.2'. The version
    // next to it must stay. The 3.1 namespace contains no phase and is left alone.
    doc.SetExchangePhase(c.phase);
    std::string text;
    ASSERT_TRUE(doc.Serialize(text));
    GXML_GAEB back;
    ASSERT_TRUE(back.ReadBytes(text)) << ErrorsOf(back);
    EXPECT_EQ(TextAt(back, "Award/DP"), c.phase);
    EXPECT_EQ(back.Root().AttributeText("xmlns"), c.xmlns);
    if (c.location) {
      EXPECT_EQ(back.Root().AttributeText("xsi:schemaLocation"), c.location);
    }
  }
}

TEST(GaebDaXml, FailedWriteKeepsTheOldFileAndTheErrno) {
  TempFolder folder("write-failure");
  GXML_GAEB doc;
  ASSERT_TRUE(doc.Read(qem::gaeb_test::DataFile("bid.x84")));
  // Cleared first, so that the value found afterwards comes from the write.
  errno = 0;
  EXPECT_FALSE(doc.Write(folder.File("missing/bid.x84")));
  EXPECT_EQ(errno, ENOENT) << "errno stays set for the caller";
  EXPECT_EQ(doc.Messages().LastOsError(), ENOENT);

  // A folder in the target's place: the rename fails, and the folder and its file stay.
  const std::string target = folder.File("bid.x84");
  // Writing a file below the target's name turns 'bid.x84' into a folder that is not empty, which
  // no rename of a file can replace.
  qem::testing::WriteWholeFile(target + "/inside", "old");
  doc.Messages().Clear();
  EXPECT_FALSE(doc.Write(target));
  // Any error number will do; which one the system reports is not laid down here.
  EXPECT_NE(doc.Messages().LastOsError(), 0);
  EXPECT_EQ(qem::testing::ReadWholeFile(target + "/inside"), "old");
  // Looks at the top level of the folder alone. Besides a leftover temporary file it would also
  // find the folder 'missing', had the first write created it.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().filename(), "bid.x84") << "no temporary file is left";
  EXPECT_FALSE(doc.Write(std::string()));
}

TEST(GaebDaXml, ProgressGetsRangeLabelAndRisingValues) {
  // Keeps range and label calls as a list to check their order, but folds the many progress values
  // into two fields.
  struct Recorder final : GaebProgress {
    std::vector<std::string> events;
    int last = -1;
    bool rising = true;
    int SetRange(int lo, int hi) override {
      events.push_back("range " + std::to_string(lo) + "-" + std::to_string(hi));
      // Below any real value, so that a first report of 0 counts as rising.
      last = -1;
      return 100;
    }
    void SetProgress(int v) override {
      // Equal values in a row are allowed. Once a value falls, the flag stays false for good.
      rising = rising && v >= last;
      last = v;
    }
    bool Cancelled() override { return false; }
    void SetLabel(std::u16string_view label) override { events.push_back("label " + platform::Utf16ToUtf8(label)); }
  } progress;
  std::string big = "<GAEB><Award><BoQ><BoQBody><Itemlist>";
  // About 55 bytes per item give some 3.3 million bytes, enough work for progress to be reported
  // along the way.
  for (int i = 0; i < 60000; ++i) big += "<Item RNoPart=\"" + std::to_string(i) + "\"><Qty>1.000</Qty><QU>m</QU></Item>";
  big += "</Itemlist></BoQBody></BoQ></Award></GAEB>";
  GXML_GAEB doc;
  ASSERT_TRUE(doc.ReadBytes(big, "big", &progress));
  ASSERT_GE(progress.events.size(), 2u);
  EXPECT_EQ(progress.events[0], "range 0-100");
  EXPECT_EQ(progress.events[1].rfind("label ", 0), 0u);
  EXPECT_TRUE(progress.rising);
  EXPECT_EQ(progress.last, 100);

  // Says yes to the very first question, so the read is given up as soon as it asks.
  struct Cancelling final : GaebProgress {
    int SetRange(int, int) override { return 100; }
    void SetProgress(int) override {}
    bool Cancelled() override { return true; }
    void SetLabel(std::u16string_view) override {}
  } cancel;
  // Uses the document that still holds the 60,000 items of the first read. After the cancelled one
  // it must be empty, with neither the old tree nor a part of the new one left.
  EXPECT_FALSE(doc.ReadBytes(big, "big", &cancel));
  EXPECT_NE(ErrorsOf(doc).find("cancelled"), std::string::npos) << ErrorsOf(doc);
  EXPECT_TRUE(doc.Root().Children().empty());
}

TEST(GaebDaXml, OrdinalNumbersFollowTheBreakdown) {
  GXML_GAEB doc;
  ASSERT_TRUE(doc.ReadBytes(
      "<GAEB><Award><BoQ><BoQInfo>"
      "<BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn>"
      "<BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn>"
      "<BoQBkdn><Type>Index</Type><Length>1</Length></BoQBkdn></BoQInfo><BoQBody>"
      "<BoQCtgy ID=\"c\" RNoPart=\"1\"><BoQBody><Itemlist>"
      "<Item ID=\"i\" RNoPart=\"10\" RNoIndex=\"a\"/><Item ID=\"j\" RNoPart=\"0020\"/>"
      "</Itemlist></BoQBody></BoQCtgy></BoQBody></BoQ></Award></GAEB>"));
  // Each part is set right-aligned into the length its level has in the breakdown: '1' in two
  // places gives " 1".
  EXPECT_EQ(doc.OrdinalNumber(*doc.FindById("c")), " 1");
  // " 1" for the category, "  10" for the item in four places and "a" for the index, with no
  // separators in between.
  EXPECT_EQ(doc.OrdinalNumber(*doc.FindById("i")), " 1  10a");
  // "0020" already fills its four places. The item has no index, and no blank is added in its
  // stead.
  EXPECT_EQ(doc.OrdinalNumber(*doc.FindById("j")), " 10020");
  // An element that is neither category nor item has no number, and asking for one gives an empty
  // text.
  EXPECT_EQ(doc.OrdinalNumber(*doc.Find("Award")), "");
}

TEST(GaebFileKind, KindComesFromTheContent) {
  struct Case {
    std::string_view name;
    std::string head;
    std::string_view kind;
  };
  // For XML the byte order mark, blanks, declaration and comments are passed over until the root,
  // whose name must match whole: 'GAEBX' does not count. The GAEB 90 row is a record of 2 + 72 + 6
  // = 80 characters; starting with '00' is not enough, as the short record shows.
  const Case kCases[] = {
      {"xml", "\xEF\xBB\xBF <?xml version='1.0'?><!-- c --><GAEB xmlns='x'>", "GAEBDAXML"},
      {"other xml", "<?xml version='1.0'?><GAEBX/>", "unknown"},
      {"da 2000", "#begin[GAEB]\r\n", "GAEB2000"},
      {"da 90", "00" + std::string(72, ' ') + "000001\r\n01", "GAEB90"},
      {"short record", "00 83\r\n", "unknown"},
      {"text", "hello", "unknown"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectFileKindOfBytes(c.head), c.kind);
  }
  EXPECT_EQ(DetectFileKind(qem::gaeb_test::DataFile("tender.d83")), "GAEB90");
  EXPECT_EQ(DetectFileKind(qem::gaeb_test::DataFile("tender.p83")), "GAEB2000");
  EXPECT_EQ(DetectFileKind(qem::gaeb_test::DataFile("bid.x84")), "GAEBDAXML");
  // A file that cannot be opened is reported as a kind, not as an error.
  EXPECT_EQ(DetectFileKind("/nonexistent/file.x83"), "unknown");
}

}  // namespace
}  // namespace platform::gaeb
