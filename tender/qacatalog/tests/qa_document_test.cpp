// The catalogue document: unchanged files written back byte for byte, isModified, the counters
// of FileOverview, written values and their encoding, numbers and kinds, bad and read-only
// files; and the element accessors' empty answers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/qa_document.h"
#include "tender/qacatalog/tests/catalogue_texts.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using namespace qacatalog;
using qem::testing::ReadWholeFile;
using qem::testing::RunCommand;
using qem::testing::WriteWholeFile;
namespace xml = tenmark::xml;

// Each test gets a fresh fixture and with it a temporary folder of its own. The tests load a
// catalogue from there, change it through the node helpers, save it, then compare the file's bytes
// or load it again into a second document, so that what is checked comes from the disk and not
// from memory.
class QADocumentTest : public ::testing::Test {
 protected:
  // Returns the full path, so a call can stand directly as the argument of load. The loops below
  // use one name again and again, so each round has to replace the former text.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = m_folder.File(name);
    WriteWholeFile(path, text);
    return path;
  }
  // Calls can be nested without checks in between: a missing element gives the shared placeholder
  // node, whose own children are missing too, so a wrong path ends in an empty text and a failed
  // comparison.
  NodePtr child(const NodePtr& node, const char* name) const { return nodeFirstChild(node, name); }
  qem::testing::TempFolder m_folder{"qa_document"};
};

TEST_F(QADocumentTest, UnchangedLoadAndSaveIsByteIdentical) {
  const std::string path = write("in.xml", fixtures::sampleCatalogue());
  QADocument document;
  document.load(path);
  ASSERT_FALSE(document.isEmpty());
  // The answer depends on the file named, not only on edits made in memory; the same call with
  // another path can give another result.
  EXPECT_FALSE(document.isModified(path));
  ASSERT_TRUE(document.save(m_folder.File("out.xml")));
  // cmp ends with 0 only when both files hold the same bytes, so even a changed blank or line end
  // would fail here.
  EXPECT_EQ(RunCommand({"cmp", path, m_folder.File("out.xml")}).exitCode, 0);

  // What stands after the root's end tag is not kept: the file counts as modified at once.
  const std::string trailing = write("trailing.xml", fixtures::sampleCatalogue() + "\n");
  QADocument second;
  second.load(trailing);
  EXPECT_TRUE(second.isModified(trailing));
  // Nothing was written under this name: a file that cannot be compared counts as changed, not as
  // equal.
  EXPECT_TRUE(second.isModified(m_folder.File("missing.xml")));
}

TEST_F(QADocumentTest, UpdateOverviewWritesCountersAsDataSections) {
  QADocument document;
  document.load(write("in.xml", fixtures::sampleCatalogue()));
  // The totals expected below follow from these: 3 answered + 1 unanswered = 4 questions. The
  // knock-out criteria come to 1, by met and not met (0 + 1) as well as by answered and unanswered
  // (1 + 0).
  FolderStatistics s;
  s.answered = 3;
  s.unanswered = 1;
  s.koMet = 0;
  s.koNotMet = 1;
  s.koAnswered = 1;
  s.koUnanswered = 0;
  ASSERT_TRUE(document.updateOverview(s));
  const NodePtr overview = child(document.root(), names::kFileOverview);
  const NodePtr answered = child(overview, names::kQAnswered);
  ASSERT_EQ(nodeChildCount(answered), 1u);
  xml::Output out;
  answered->write(out);
  // The element's output starts with the line break and four spaces that stand before it in the
  // file, so the layout around a rewritten counter is kept.
  EXPECT_EQ(out, "\n    <QAnswered><value><![CDATA[3]]></value></QAnswered>");
  EXPECT_EQ(nodeText(child(child(overview, names::kTotalOfQuestions), names::kValue)), "4");
  EXPECT_EQ(nodeText(child(child(overview, names::kKONotFulfilled), names::kValue)), "1");
  EXPECT_EQ(nodeText(child(child(overview, names::kKOCriteria), names::kValue)), "1");

  // A counter with two values keeps the second; a missing counter is skipped; no overview: false.
  QADocument two;
  two.load(write("two.xml", "<c><FileOverview><QAnswered><value>7</value><value>8</value></QAnswered>"
                            "</FileOverview></c>"));
  ASSERT_TRUE(two.updateOverview(s));
  const NodePtr counter = child(child(two.root(), names::kFileOverview), names::kQAnswered);
  ASSERT_EQ(nodeChildCount(counter), 2u);
  // The update drops the first value and appends the new one at the end: 7, 8 becomes 8, 3.
  EXPECT_EQ(nodeText(nodeChild(counter, 0)), "8");
  EXPECT_EQ(nodeText(nodeChild(counter, 1)), "3");
  QADocument none;
  none.load(write("none.xml", "<c><folder/></c>"));
  EXPECT_FALSE(none.updateOverview(s));
  // A refused update leaves the document as it was; no overview is created for it.
  EXPECT_EQ(none.text(), "<c><folder/></c>");
}

TEST_F(QADocumentTest, WrittenValuesRoundTripInTheDeclaredEncoding) {
  struct Case {
    const char* declaration;
    bool latin1;
    // The literals are split before the last letter because "e" is a hex digit and would otherwise
    // be read as part of the escape in front of it.
    const char* storedUmlaut;  // "ö" and "ß" as the file holds them
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false, "Gr\xc3\xb6\xc3\x9f" "e"},
      {"", false, "Gr\xc3\xb6\xc3\x9f" "e"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", true, "Gr\xf6\xdf" "e"},
  };
  for (const Case& c : cases) {
    const std::string path = write("enc.xml", std::string(c.declaration) + "<c><question type=\"text\"/></c>");
    QADocument document;
    document.load(path);
    EXPECT_EQ(document.isLatin1(), c.latin1) << c.declaration;
    const NodePtr question = child(document.root(), names::kQuestion);
    // Text from the screen goes through fromDisplay on its way in and through toDisplay on its way
    // out. The comment below needs neither, as ASCII has the same bytes in both encodings.
    QADocument::appendTextElement(question, names::kAnswerValue, document.fromDisplay(QString::fromUtf8("Größe")));
    QADocument::appendTextElement(question, names::kComment, "a < b & c");
    ASSERT_TRUE(document.save(path));
    EXPECT_NE(ReadWholeFile(path).find(c.storedUmlaut), std::string::npos) << c.declaration;
    // The markup characters are escaped although the text stands in a CDATA section; nodeText
    // undoes this after the reload below.
    EXPECT_NE(ReadWholeFile(path).find("<comment><![CDATA[a &lt; b &amp; c]]></comment>"), std::string::npos);
    // A second, independent parser confirms that the file is well formed and that its bytes fit
    // the declared encoding.
    const auto lint = RunCommand({"xmllint", "--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << c.declaration << lint.output;

    QADocument again;
    again.load(path);
    const NodePtr read = child(again.root(), names::kQuestion);
    EXPECT_EQ(again.toDisplay(nodeText(child(read, names::kAnswerValue))), QString::fromUtf8("Größe"));
    EXPECT_EQ(nodeText(child(read, names::kComment)), "a < b & c");
  }
}

TEST_F(QADocumentTest, NumbersAndKinds) {
  QADocument document;
  document.load(write("n.xml",
                      "<c><q><nr> 12ab</nr></q><q><nr></nr></q><q/>"
                      "<question type=\"singleselect\"/><question type=\"boolean\"/><question type=\"multiselect\"/>"
                      "<question type=\"text\"/><question type=\"Text\"/><question/><question type=\"\"/>"
                      "<question type=\"text\" type=\"boolean\"/></c>"));
  const NodePtr root = document.root();
  // Leading blanks are skipped and reading stops at the first character that is no digit. An empty
  // number gives 0 and a missing one -1, so the two can be told apart.
  EXPECT_EQ(QADocument::numberOf(nodeChild(root, 0)), 12);
  EXPECT_EQ(QADocument::numberOf(nodeChild(root, 1)), 0);
  EXPECT_EQ(QADocument::numberOf(nodeChild(root, 2)), -1);
  // Entry i belongs to child 3 + i, after the three q elements. Type names are case-sensitive, a
  // missing or empty type is unknown, and of two type attributes the last one counts.
  const ItemKind kinds[] = {kSingleSelect, kBoolean, kMultiSelect, kText, kUnknown, kUnknown, kUnknown, kBoolean};
  for (std::size_t i = 0; i < std::size(kinds); ++i)
    EXPECT_EQ(QADocument::questionTypeOf(nodeChild(root, 3 + i)), kinds[i]) << i;
}

TEST_F(QADocumentTest, BadFilesGiveAnEmptyDocument) {
  const std::string cases[] = {
      "",
      "<c><a></b></c>",
      "not xml at all",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE c [<!ENTITY e \"x\">]>\n<c>&e;</c>",
      "<c><>x</></c>",  // a nameless element could not be read back once written
  };
  for (const std::string& text : cases) {
    const std::string path = write("bad.xml", text);
    QADocument document;
    document.load(path);
    EXPECT_TRUE(document.isEmpty()) << text;
    EXPECT_FALSE(document.root()) << text;
    // Refusing to save keeps a failed load from replacing a catalogue with an empty document.
    EXPECT_FALSE(document.save(m_folder.File("bad-out.xml"))) << text;
  }
  QADocument missing;
  missing.load(m_folder.File("missing.xml"));
  EXPECT_TRUE(missing.isEmpty());
  // Without a file argument (this test program has none) the document always counts as changed.
  EXPECT_TRUE(missing.isModified());
}

TEST_F(QADocumentTest, ReadOnlyCatalogueIsNotReplaced) {
  const std::string path = write("ro.xml", fixtures::sampleCatalogue());
  QADocument document;
  document.load(path);
  // The added answer makes the document differ from the file; without it the comparison after the
  // refused save would prove nothing.
  QADocument::appendTextElement(child(child(document.root(), names::kFolder), names::kQuestion), names::kAnswerValue,
                                "ag");
  chmod(path.c_str(), 0444);
  // Swapping in a new file by rename needs write permission on the folder alone, so the file's own
  // mode has to be respected separately.
  EXPECT_FALSE(document.save(path));
  EXPECT_EQ(ReadWholeFile(path), fixtures::sampleCatalogue());
  chmod(path.c_str(), 0644);
  // The same document saves once the mode allows it: the refused attempt lost no changes.
  EXPECT_TRUE(document.save(path));
  EXPECT_NE(ReadWholeFile(path).find("<answervalue><![CDATA[ag]]></answervalue>"), std::string::npos);
  // A folder that cannot be written fails as well (not for a user who may write anything).
  if (geteuid() == 0) return;
  const std::string sub = m_folder.File("locked");
  mkdir(sub.c_str(), 0555);
  EXPECT_FALSE(document.save(sub + "/x.xml"));
  chmod(sub.c_str(), 0755);
}

TEST(ElementAccess, EmptyAnswersForMissingNodes) {
  const NodePtr none;
  EXPECT_EQ(nodeChildIndex(none, "a"), -1);
  EXPECT_EQ(nodeChildCount(none), 0u);
  // Compared by address: a missing child is one shared placeholder node, not a null pointer.
  EXPECT_EQ(nodeChild(none, 0).get(), placeholderNode().get());
  EXPECT_EQ(nodeText(none), "");
  EXPECT_EQ(nodeValueAttribute(none), "");
  EXPECT_EQ(nodeName(none), "");
  EXPECT_EQ(nodeFirstChild(nodeFirstChild(none, "a"), "b").get(), placeholderNode().get());

  xml::Document d;
  std::string error;
  ASSERT_TRUE(xml::parse("<e value=\"1\" value=\"2\"><t>x</t><u/></e>", d, error));
  const NodePtr e(d.root.get());
  EXPECT_EQ(nodeValueAttribute(e), "2");
  EXPECT_EQ(nodeChild(e, 2).get(), placeholderNode().get());
  const NodePtr t = nodeChild(e, 0);
  EXPECT_EQ(nodeText(t), "x");
  // Position 9 lies far behind the only child, yet the element is inserted, as the empty text
  // below shows.
  t->asElement()->insertChild(9, xml::Element::create("z").get());
  EXPECT_EQ(nodeText(t), "");  // two children: no text
  EXPECT_EQ(nodeValueAttribute(nodeChild(e, 1)), "");
  EXPECT_EQ(nodeChildIndex(e, "u"), 1);
  // An absent name gives the number of children, here 2, while a null parent gives -1; a caller
  // has to check for both.
  EXPECT_EQ(nodeChildIndex(e, "v"), 2);
}

}  // namespace
