// Merging structure trees of key tables: appended, replaced and merged "file" elements.
#include <gtest/gtest.h>

#include <QDomDocument>

#include "tender/signer/model/package/structure_merge.h"

namespace {

// The given elements become the children of "structure", with an empty "common" element beside it.
// The cast to bool serves Qt versions whose setContent returns a result object. Malformed text is
// reported as a failure, yet the document is still returned.
QDomDocument StructureDocument(const QString& structure) {
  QDomDocument document;
  EXPECT_TRUE(bool(
      document.setContent("<content><common/><structure>" + structure + "</structure></content>")));
  return document;
}

// The structure's files as compact text: name, then the children in brackets.
QString Shape(const QDomElement& parent) {
  // Looks at "file" children alone, so a "folder" element would not show. A file a.pdf with dattyp
  // 1 becomes "a.pdf:1", and a null parent gives an empty string.
  QStringList parts;
  for (QDomElement file = parent.firstChildElement("file"); !file.isNull();
       file = file.nextSiblingElement("file")) {
    QString part = file.firstChildElement("name").text();
    if (!file.firstChildElement("dattyp").isNull())
      part += ":" + file.firstChildElement("dattyp").text();
    // The recursion ends at a file without "file" children. Its empty string leaves out the
    // brackets, so an empty folder looks like a plain file.
    const QString children = Shape(file);
    if (!children.isEmpty()) part += "[" + children + "]";
    parts << part;
  }
  return parts.join(",");
}

TEST(StructureMerge, AppendsReplacesAndMergesFolders) {
  const struct {
    const char* what;
    QString source;
    QString shape;
  } cases[] = {
      {"a new name is appended", "<file><name>new.pdf</name></file>",
       "a.pdf:1,box[x.pdf,y.pdf],new.pdf"},
      {"a file of an existing name is replaced whole",
       "<file><name>a.pdf</name><dattyp>7</dattyp></file>", "a.pdf:7,box[x.pdf,y.pdf]"},
      {"a folder merges file by file",
       "<file><name>box</name><folder>true</folder><file><name>y.pdf</name><dattyp>3</dattyp></"
       "file>"
       "<file><name>z.pdf</name></file></file>",
       "a.pdf:1,box[x.pdf,y.pdf:3,z.pdf]"},
      // b.pdf is looked up (not found), so the copy is appended; the shape shows its first name.
      {"the last name counts", "<file><name>a.pdf</name><name>b.pdf</name></file>",
       "a.pdf:1,box[x.pdf,y.pdf],a.pdf"},
      {"no \"file\" element: nothing", "<folder><name>a.pdf</name></folder>",
       "a.pdf:1,box[x.pdf,y.pdf]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, because the merge changes the target in place.
    QDomDocument target = StructureDocument(
        "<file><name>a.pdf</name><dattyp>1</dattyp></file>"
        "<file><name>box</name><folder>true</folder><file><name>x.pdf</name></file>"
        "<file><name>y.pdf</name></file></file>");
    QDomDocument source;
    ASSERT_TRUE(bool(source.setContent(c.source)));
    // A QDomElement is a handle into its document's tree, so what is merged into the structure
    // element shows up in target.
    tenmark::mergeStructureFile(tenmark::structureElement(target), source.documentElement());
    EXPECT_EQ(Shape(tenmark::structureElement(target)).toStdString(), c.shape.toStdString());
  }
  // A document without content has no structure element, and an empty structure finds no file;
  // both answer with a null element.
  EXPECT_TRUE(tenmark::structureElement(QDomDocument()).isNull());
  EXPECT_TRUE(tenmark::findStructureFile(tenmark::structureElement(StructureDocument("")), "a.pdf")
                  .isNull());
}

}  // namespace
