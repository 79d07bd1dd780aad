// The XML library: unchanged trees written back byte for byte (and accepted by xmllint), the
// stated written forms, error messages, entities, attributes, set values and deep nesting.
#include <gtest/gtest.h>

#include "testing/command.h"
#include "testing/files.h"
#include "tender/signer/xml/xml.h"

namespace {

using namespace tenmark;

// Starts at the root together with the whitespace before it; the declaration and any comment ahead
// of the root are not part of the result.
std::string written(const xml::Document& d) {
  xml::Output out;
  d.root->write(out);
  return out;
}

// A fatal assertion cannot be used in a function that returns a value, so a failed parse is
// recorded and the document is returned all the same.
xml::Document parsed(const std::string& text) {
  xml::Document d;
  std::string error;
  EXPECT_TRUE(xml::parse(text, d, error)) << error;
  return d;
}

// The uneven spacing, mixed quote marks, entity, data section, non-ASCII byte and instruction
// matter: a writer that rebuilt the markup instead of copying the raw ranges would alter them.
// Tidying this text would weaken the round trip test.
const char kSample[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<!-- catalogue -->\n"
    "<Catalogue version=\"3\" xmlns:q='urn:x'>\n"
    "  <FileOverview>\n"
    "    <Item name=\"Fragen\">12</Item>\n"
    "    <Item  name = 'offen' >\t3 &amp; mehr</Item>\n"
    "  </FileOverview>\n"
    "  <q:Text><![CDATA[a &lt; b]]> und \xe4rger</q:Text>\n"
    "  <Empty/>\n"
    "  <?pi data?>\n"
    "</Catalogue>";

TEST(XmlRoundTrip, UnchangedTreeIsWrittenAsRead) {
  const std::string text = kSample;
  const xml::Document d = parsed(text);
  ASSERT_TRUE(d.declaration);
  EXPECT_EQ(d.declaration->kind(), xml::kProcessingInstruction);
  // The search includes the line break because the root owns the whitespace in front of it. The
  // sample ends right after the end tag, so nothing trailing has to be cut.
  const std::string rootText = text.substr(text.find("\n<Catalogue"));
  EXPECT_EQ(written(d), rootText);
  // What is written is XML that xmllint accepts.
  qem::testing::TempFolder folder("xml");
  // The declaration is added by hand because written() begins at the root. Its encoding is needed:
  // the byte E4 in the sample is not valid UTF-8 there, and xmllint would otherwise assume UTF-8.
  qem::testing::WriteWholeFile(folder.File("out.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + written(d));
  const auto lint = qem::testing::RunCommand({"xmllint", "--noout", folder.File("out.xml")});
  EXPECT_EQ(lint.exitCode, 0) << lint.output;
}

// Whitespace before an end tag is written only when the element has children, so an element
// holding just blanks becomes the short form. Blanks inside an end tag are lost, those before "/>"
// are kept as part of the attribute text.
TEST(XmlRoundTrip, StatedWrittenForms) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"<a></a>", "<a/>"},
               {"<a> \n </a>", "<a/>"},
               {"<a><b/></a  >", "<a><b/></a>"},
               {"<a x=\"1\" />", "<a x=\"1\" />"},
               {"<a>text", "<a/>"},                     // trailing text to the end is dropped
               {"<a><!-- open", "<a/>"},                // an unterminated comment too
               {"<a><b>x</b>", "<a><b>x</b></a>"}};   // an unclosed element closes silently
  for (const Case& c : cases) EXPECT_EQ(written(parsed(c.in)), c.out) << c.in;
}

TEST(XmlErrors, Messages) {
  struct Case {
    const char* in;
    const char* message;
  } cases[] = {{"<a><b>\n</a>", "wrong end tag : b[1] <> a[2]"},
               {"<!-- only a comment -->", "no element found"},
               {"just text", "no element found"},
               {"", "no element found"}};
  for (const Case& c : cases) {
    xml::Document d;
    std::string error;
    EXPECT_FALSE(xml::parse(c.in, d, error)) << c.in;
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(d.root);
  }
}

// Reading children is recursive, so the limit is what keeps 100000 open tags from using up the
// call stack. Exactly kMaxDepth nested elements still pass, and leaving them unclosed is no error.
TEST(XmlErrors, DeepNestingEndsTheParse) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  xml::Document d;
  std::string error;
  EXPECT_FALSE(xml::parse(deep, d, error));
  EXPECT_EQ(error, "nesting too deep");
  std::string allowed;
  for (int i = 0; i < xml::kMaxDepth; ++i) allowed += "<a>";
  EXPECT_TRUE(xml::parse(allowed, d, error));
}

// Walks depth first and returns the first value that is not empty. A node that is not Data is
// taken to be an Element, which holds for the two node classes of the library.
std::string firstTextValue(const xml::Node& n) {
  if (const xml::Data* d = n.asData()) return d->value();
  for (const auto& c : n.asElement()->children()) {
    const std::string v = firstTextValue(*c);
    if (!v.empty()) return v;
  }
  return {};
}

// Text and data sections are unescaped, comments and instructions come back raw. Numeric
// references and unknown names such as &foo; stay as they are.
TEST(XmlValues, EntitiesAndKinds) {
  struct Case {
    const char* in;
    const char* value;
  } cases[] = {{"<a>Fisch &amp; Chips</a>", "Fisch & Chips"},
               {"<a>&#65; &foo; &lt;&gt;&apos;&quot;</a>", "&#65; &foo; <>'\""},
               {"<a><![CDATA[x &lt; y]]></a>", "x < y"},
               {"<a><!-- a &amp; b --></a>", " a &amp; b "},
               {"<a><?pi x?></a>", "pi x"},
               {"<a>\xe4nderung</a>", "\xe4nderung"}};
  for (const Case& c : cases) EXPECT_EQ(firstTextValue(*parsed(c.in).root), c.value) << c.in;
  // Names are padded to 24 characters: 5 plus 19 blanks here, 8 plus 16 for the unknown kind.
  EXPECT_EQ(xml::kindName(2), "#text" + std::string(19, ' '));
  EXPECT_EQ(xml::kindName(42), "#unknown" + std::string(16, ' '));
}

TEST(XmlValues, DoctypeWithExternalEntityReadsNothing) {
  const xml::Document d =
      parsed("<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n<r>&xxe;</r>");
  EXPECT_EQ(d.root->name(), "");  // the declaration is read as an element without a name
  std::string all;
  d.root->write(all);
  // The first '>' ends the nameless tag, so r becomes its child and the end of the input closes
  // it. Writing copies the raw text, which leaves &xxe; unexpanded.
  EXPECT_NE(all.find("<r>&xxe;</r>"), std::string::npos);
  // A Unix password file normally has an entry beginning with "root:", so finding one would mean
  // that the file had been read.
  EXPECT_EQ(all.find("root:"), std::string::npos);
}

// Each instruction before the root replaces the one before it, and the search stops at r.
TEST(XmlValues, DeclarationIsTheLastInstructionBeforeTheRoot) {
  const xml::Document d = parsed("<?first?><?second?><r/><?after?>");
  EXPECT_EQ(d.declaration->asData()->value(), "second");
  EXPECT_EQ(d.root->name(), "r");
}

TEST(XmlAttributes, ReadRawAndSet) {
  xml::Document d = parsed("<a x=\"1&amp;2\" y = 'two' z w=\"3\"/>");
  // The bare z has no '=', which ends the list, so w is missing although it is well formed. Values
  // keep their entities.
  const xml::AttributeList expected{{"x", "1&amp;2"}, {"y", "two"}};
  EXPECT_EQ(d.root->attributes(), expected);
  // The tag ends at the first '>', even inside quotes. The value is then left without a closing
  // quote and the pair is dropped.
  EXPECT_TRUE(parsed("<a v=\"a>b\"/>").root->attributes().empty());
  d.root->setAttributes({{"n", "a&\"b"}});
  EXPECT_EQ(written(d), "<a n = \"a&amp;&quot;b\" />");
  d.root->setName("renamed");
  d.root->setAttributes({});
  EXPECT_EQ(written(d), "<renamed/>");
}

TEST(XmlAttributes, SetValueEscapesPerKind) {
  xml::Document d = parsed("<r> <!--c--><![CDATA[d]]>t</r>");
  const auto& children = d.root->children();
  // The blank before the comment is stored in the comment node, not as a child of its own, and so
  // it also survives setValue.
  ASSERT_EQ(children.size(), 3u);
  children[0]->asData()->setValue("x & y");
  children[1]->asData()->setValue("1 < 2");
  children[2]->asData()->setValue("<&>");
  EXPECT_EQ(written(d), "<r> <!--x &amp; y--><![CDATA[1 &lt; 2]]>&lt;&amp;&gt;</r>");
  // Setting escapes the text of a comment, but reading does not unescape it, so a comment returns
  // the escaped form, unlike the data section and text below.
  EXPECT_EQ(children[0]->asData()->value(), "x &amp; y");
  EXPECT_EQ(children[1]->asData()->value(), "1 < 2");
  EXPECT_EQ(children[2]->asData()->value(), "<&>");
  // Names of data nodes are the padded kind names, so the search needs kindName(); a plain
  // "#comment" would not match.
  EXPECT_EQ(d.root->findChild(xml::kindName(xml::kComment)), 0u);
  EXPECT_EQ(d.root->findChild("missing"), 3u);
  EXPECT_EQ(d.root->findChild(xml::kindName(xml::kComment), 7), 3u);
}

}  // namespace
