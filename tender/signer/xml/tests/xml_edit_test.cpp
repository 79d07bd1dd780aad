// Building and editing trees: new elements and character data in their written forms, insertion
// and removal by index, attributes by name, and a whole document written into one string.
#include <gtest/gtest.h>

#include "tender/signer/xml/xml.h"

namespace {

using namespace tenmark;

std::string markupOf(const xml::Node& node) {
  xml::Output out;
  node.write(out);
  return out;
}

TEST(XmlEdit, NewNodesInTheirWrittenForms) {
  auto value = xml::Element::create("value");
  EXPECT_EQ(markupOf(*value), "<value/>");
  EXPECT_EQ(value->refCount(), 1);
  // The temporary pointer lives until the end of the statement. By then the list holds its own
  // reference, so passing get() does not leave a dangling child.
  value->insertChild(0, xml::Data::create(xml::kText, "3").get());
  EXPECT_EQ(markupOf(*value), "<value>3</value>");

  auto text = xml::Data::create(xml::kText, "a < b & c");
  EXPECT_EQ(markupOf(*text), "a &lt; b &amp; c");
  EXPECT_EQ(text->value(), "a < b & c");
  auto section = xml::Data::createDataSection("a < b & c");
  // Escaping applies inside a data section as well, and value() undoes it, so the text survives
  // the round trip below.
  EXPECT_EQ(markupOf(*section), "<![CDATA[a &lt; b &amp; c]]>");
  EXPECT_EQ(section->kind(), xml::kDataSection);
  EXPECT_EQ(section->value(), "a < b & c");
  EXPECT_EQ(markupOf(*xml::Data::create(xml::kComment, "note")), "<!--note-->");
}

TEST(XmlEdit, InsertAndRemoveByIndex) {
  auto parent = xml::Element::create("p");
  parent->insertChild(0, xml::Element::create("a").get());
  parent->insertChild(1, xml::Element::create("b").get());
  parent->insertChild(5, xml::Element::create("c").get());  // past the end: appended
  EXPECT_EQ(markupOf(*parent), "<p><a/><b/><c/></p>");
  parent->insertChild(0, xml::Element::create("z").get());
  EXPECT_EQ(markupOf(*parent), "<p><z/><a/><b/><c/></p>");

  // A removed node that is still held elsewhere keeps its identity and can move.
  xml::RefPtr<xml::Node> kept = parent->children()[1];
  // Two references exist before this call, the list's and kept; dropping the list's leaves the
  // count of 1 checked next.
  parent->removeChild(1);
  EXPECT_EQ(kept->refCount(), 1);
  parent->removeChild(7);  // out of range: nothing
  EXPECT_EQ(markupOf(*parent), "<p><z/><b/><c/></p>");
  // Three children remain here, so index 99 is cut to 3 and the node lands at the end as the same
  // object, not a copy.
  parent->insertChild(99, kept.get());
  EXPECT_EQ(markupOf(*parent), "<p><z/><b/><c/><a/></p>");
  EXPECT_EQ(parent->children()[3].get(), kept.get());
  parent->removeChild(0);
  EXPECT_EQ(parent->children()[0]->name(), "b");
}

TEST(XmlEdit, AttributeByNameTheLaterWins) {
  xml::Document d;
  std::string error;
  ASSERT_TRUE(xml::parse("<q weight=\"1\" type='x' weight=\"2\" empty=\"\"/>", d, error));
  const xml::AttributeList list = d.root->attributes();
  bool found = true;
  EXPECT_EQ(xml::nodeAttribute(list, "weight", &found), "2");
  EXPECT_TRUE(found);
  EXPECT_EQ(xml::nodeAttribute(list, "empty", &found), "");
  EXPECT_TRUE(found);
  // found is still true from the previous lookup, so this checks that a miss actively sets it to
  // false. The returned text alone could not tell this case from the empty attribute above.
  EXPECT_EQ(xml::nodeAttribute(list, "absent", &found), "");
  EXPECT_FALSE(found);
  EXPECT_EQ(xml::nodeAttribute(list, nullptr, &found), "");
  EXPECT_FALSE(found);
}

// Blanks after the root belong to no node and vanish. A comment before the root is neither
// declaration nor root and is dropped, while the line break after it stays because it is the
// root's own leading whitespace.
TEST(XmlEdit, DocumentToString) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<folder/>", "<?xml version=\"1.0\"?>\n<folder/>"},
      {"<?xml version=\"1.0\"?>\n<folder/>\n  \n", "<?xml version=\"1.0\"?>\n<folder/>"},
      {"<folder><a/></folder>", "<folder><a/></folder>"},
      {"<!-- c -->\n<folder/>", "\n<folder/>"},
  };
  for (const Case& c : cases) {
    xml::Document d;
    std::string error;
    ASSERT_TRUE(xml::parse(c.in, d, error)) << c.in;
    // The old content shows that toString replaces the string and does not append to it.
    std::string out = "previous content";
    d.toString(out);
    EXPECT_EQ(out, c.out) << c.in;
  }
  std::string out = "x";
  // With neither declaration nor root, the result is an empty string, not the untouched "x".
  xml::Document().toString(out);
  EXPECT_EQ(out, "");
}

}  // namespace
