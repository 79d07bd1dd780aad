// The key table's reader and writer: the edge table, refused documents, and a round trip through
// a saved package read back by Python and xmllint.
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <string>

#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/model/package/tests/package_test_support.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using tenmark::ContentNode;
using tenmark::ContentXml;

// Wraps short fragments in a content element, has ContentXml read them and compares the fields and
// trees that result; other tests write trees back into the text and read them again, in the end
// through a package on disk. Part of what a read yields lands outside the ContentXml object, in
// the TenMarkFile instance and in mantelbogenData(), formDefinition() and tenderInfo(). That state
// is shared by the whole process, so the tests look at it right after their own read. The package
// test also needs python3 and xmllint on the machine.
QString KeyTable(const QString& body) { return "<?xml version=\"1.0\"?>\n<content>" + body + "</content>"; }

// A flag element sets the whole number, while no_sign and no_encrypt clear single bits of what is
// there at that moment, so the order of the two sections changes the result.
TEST(ContentXml, FlagsFollowTheOrderOfVerfahrenAndCommon) {
  struct FlagCase {
    const char* body;
    int flags;
  };
  // In the first case no_sign takes bit 2 from 6 and leaves 4; in the second the later flag
  // overwrites that and gives 6. In the third, no_encrypt takes bit 1 from 7, and "True" with a
  // capital does not count, so 6 remains. Text is read as its leading number, 12 from " 12abc",
  // and an empty second flag replaces 5 with 0.
  const FlagCase cases[] = {
      {"<verfahren><flag>6</flag></verfahren><common><no_sign>true</no_sign></common>", 4},
      {"<common><no_sign>true</no_sign></common><verfahren><flag>6</flag></verfahren>", 6},
      {"<verfahren><flag>7</flag></verfahren><common><no_encrypt>true</no_encrypt><no_sign>True</no_sign></common>", 6},
      {"<verfahren><flag> 12abc</flag></verfahren>", 12},
      {"<verfahren><flag>5</flag><flag/></verfahren>", 0},
  };
  for (const FlagCase& c : cases) {
    ContentXml table;
    ASSERT_TRUE(table.read(KeyTable(c.body))) << c.body;
    EXPECT_EQ(table.flags, c.flags) << c.body;
  }
}

// Covers what makes an entry a folder, which entries are dropped, and how the place of the
// placeholder element among its siblings matters: children before it are ordinary, children after
// it lie inside the placeholder.
TEST(ContentXml, ReadsEntriesWithTheirFolderAndPlaceholderRules) {
  ContentXml table;
  ASSERT_TRUE(table.read(KeyTable(
      "<modules><group><module name=\"lerf\" required=\"x\" disabled=\"TRUE\"/></group>"
      "<module name=\"half\" required=\"true\"/></modules>"
      "<structure>"
      " <file><name>heftung1</name><dattyp>30</dattyp><file><name>a.pdf</name><id>7</id></file></file>"
      " <file><name>caps</name><folder>TRUE</folder></file>"
      " <file><name>slot</name><file><name>before</name></file><placeholder>true</placeholder>"
      "  <file><name>after</name></file><allowed_extension>pdf</allowed_extension><allowed_extension>pdf</allowed_extension></file>"
      " <file><printed_string>no name</printed_string><file><name>lost</name></file></file>"
      "</structure>"
      "<signature><file><printed_string>nameless</printed_string></file></signature>")));
  ASSERT_TRUE(table.structure);
  const ContentNode& s = *table.structure;
  // Four entries stand at the top level of the structure and three survive, because the one
  // without a name takes its child "lost" with it.
  ASSERT_EQ(s.children.size(), 3u) << "the nameless entry is dropped with its children";
  const ContentNode* award = s.findChild("heftung1");
  ASSERT_TRUE(award);
  EXPECT_TRUE(award->entry.folder) << "children make a folder";
  EXPECT_EQ(award->entry.dattyp, 30);
  EXPECT_EQ(award->findChild("a.pdf")->entry.id, 7);
  EXPECT_FALSE(s.findChild("caps")->entry.folder) << "\"TRUE\" is no flag";
  const ContentNode* slot = s.findChild("slot");
  EXPECT_TRUE(slot->entry.folder);
  // The extension pdf is given twice and kept once.
  EXPECT_EQ(slot->entry.allowed_extension.size(), 1u);
  EXPECT_FALSE(slot->findChild("before")->entry.insidePlaceholder);
  EXPECT_TRUE(slot->findChild("after")->entry.insidePlaceholder);
  // The signature tree exists even though its one entry had no name; it is just empty.
  EXPECT_TRUE(table.signature->children.empty());
  EXPECT_EQ(s.findChild("missing"), nullptr);

  // Modules are filled into the shared TenMarkFile instance and not into the table. The one named
  // lerf is found although it sits inside a group element.
  const auto& modules = tenmark::TenMarkFile::instance().modules;
  ASSERT_TRUE(modules.contains("lerf"));
  EXPECT_TRUE(modules["lerf"].disabled) << "attributes compare without case";
  // The value "x" is not true, yet the attribute is present, and presence is what lets the module
  // in; "half" lacks disabled and is left out.
  EXPECT_FALSE(modules["lerf"].required);
  EXPECT_FALSE(modules.contains("half")) << "a module needs all three attributes";
}

// Shows how absent settings, attribute values and nested text are told apart: some settings fall
// back to "false", others stay null.
TEST(ContentXml, ReadsCommonSettingsCoverSheetFormAndTender) {
  ContentXml table;
  ASSERT_TRUE(table.read(KeyTable(
      "<common><num_precision value=\"2\"/><lv_id>LV-9</lv_id><http_host><b>x</b></http_host>"
      "<print_qrcode>0<b>1</b></print_qrcode><null_is_empty>yes</null_is_empty></common>"
      "<verfahren><mantelbogen><file>cover.pdf</file><field><name>Hash</name><value>HASH_VALUE</value></field>"
      "<field><name>Only</name></field></mantelbogen></verfahren>"
      "<formulartext><field name=\"Sum\" gaeb=\"lv\"/><field name=\"Sum\" gaeb=\"lv\" gaeb_name=\"Net\"/>"
      "<destination>heftung1/form.pdf</destination><format numGrouping=\"FALSE\"/></formulartext>"
      "<ausschreibung><lv_ort>Bonn</lv_ort><other>x</other></ausschreibung>")));
  // Neither no_vat nor allow_incomplete_gaeb occurs in the text, so both show their default;
  // contract_type has none and stays null.
  EXPECT_EQ(table.no_vat, "false");
  EXPECT_EQ(table.num_precision, "2");
  EXPECT_EQ(table.print_qrcode, "01") << "the whole text";
  EXPECT_EQ(table.allow_incomplete_gaeb, "false");
  EXPECT_TRUE(table.contract_type.isNull());
  EXPECT_EQ(table.lv_id, "LV-9");
  // Here the first child is an element and the result is null, unlike print_qrcode above, where
  // the text of the nested element is joined on.
  EXPECT_TRUE(table.http_host.isNull()) << "no text node first";
  EXPECT_EQ(table.null_is_empty, "yes");
  const auto& sheet = tenmark::mantelbogenData();
  EXPECT_EQ(sheet.file, "cover.pdf");
  // A cover sheet field without a value is kept, with a null value, so the count is 2.
  ASSERT_EQ(sheet.fields.size(), 2);
  EXPECT_EQ(sheet.fields[0].second, "HASH_VALUE");
  EXPECT_TRUE(sheet.fields[1].second.isNull());
  const auto& form = tenmark::formDefinition();
  // Fields are found by their gaeb value first and their name second. Both Sum fields share that
  // pair, and the later one with gaeb_name "Net" is what remains.
  EXPECT_EQ(form.fields["lv"]["Sum"], "Net");
  EXPECT_EQ(form.destination, "heftung1/form.pdf");
  EXPECT_FALSE(form.numGrouping());
  EXPECT_EQ(tenmark::tenderInfo().lv_ort, "Bonn");
}

// A refused document must leave the table as it was, so a caller can keep using the values it had.
TEST(ContentXml, RefusesDocumentTypesUnsafeNamesAndBrokenText) {
  // The cases are a document type with an entity, the name "..", a slash, a backslash one level
  // down in the signature tree, a colon, and text that ends inside an element.
  const char* refused[] = {
      "<!DOCTYPE content [<!ENTITY e \"x\">]><content><common><lv_id>&e;</lv_id></common></content>",
      "<content><structure><file><name>..</name></file></structure></content>",
      "<content><structure><file><name>a/b</name></file></structure></content>",
      "<content><signature><file><name>ok</name><file><name>a\\b</name></file></file></signature></content>",
      "<content><structure><file><name>C:x</name></file></structure></content>",
      "<content><common>",
  };
  for (const char* text : refused) {
    ContentXml table;
    // A value that none of the texts sets, so a read that resets the table before failing would
    // show.
    table.flags = 9;
    EXPECT_FALSE(table.read(QString::fromUtf8(text))) << text;
    EXPECT_EQ(table.flags, 9) << "nothing changed";
    EXPECT_FALSE(table.structure);
  }
  QString broken = "<content>";
  // Writing into text that does not parse fails and also empties the string, so a caller needing
  // the old text must keep a copy.
  EXPECT_FALSE(ContentXml::write(broken, {}));
  EXPECT_TRUE(broken.isEmpty());
}

// The writer edits an existing key table: it replaces the trees, drops the log, and leaves
// elements it does not own, such as other and lv_id, in place.
TEST(ContentXml, WritesEntriesInTheirOrderAndKeepsOtherElements) {
  ContentXml table;
  const QString original = KeyTable(
      "<structure><file><name>old</name></file></structure><other keep=\"1\"/>"
      "<common><log>old log</log><lv_id>7</lv_id></common>");
  ASSERT_TRUE(table.read(original));
  pelmo::RefPtr<ContentNode> award(PELMO_NEW ContentNode);
  award->entry.name = "heftung1";
  award->entry.folder = true;
  // Given in mixed order and case; the check below expects PDF, doc, pdf, which is sorting by
  // character code with the two spellings kept apart.
  award->entry.allowed_extension = {"pdf", "doc", "PDF"};
  pelmo::RefPtr<ContentNode> document(PELMO_NEW ContentNode);
  document->entry.name = "a.pdf";
  document->entry.dattyp = 5;
  // Set to a value other than zero to show that it is left out of the text.
  document->entry.visitState = 2;
  award->children.push_back(document);
  tenmark::RootItems roots;
  // The first root is written below the structure element, which is where the second read finds
  // it.
  roots.roots[0] = award;
  QString text = original;
  ASSERT_TRUE(ContentXml::write(text, roots));
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text.toStdString();
  const int other = text.indexOf("<other"), structure = text.indexOf("<structure>"), signature = text.indexOf("<signature");
  // The new trees stand behind the elements that were kept, although the old structure came before
  // other.
  EXPECT_TRUE(other >= 0 && other < structure && structure < signature) << text.toStdString();
  EXPECT_FALSE(text.contains("<name>old</name>")) << "the old tree is gone";
  EXPECT_FALSE(text.contains("old log"));
  EXPECT_TRUE(text.contains("<allowed_extension>PDF</allowed_extension>\n   <allowed_extension>doc</allowed_extension>\n"
                            "   <allowed_extension>pdf</allowed_extension>"))
      << text.toStdString();
  // Nesting is indented by one space per level, and a dattyp of 0 is written out, whereas an id
  // that was not set is omitted.
  EXPECT_TRUE(text.contains("  <file>\n   <name>heftung1</name>\n   <dattyp>0</dattyp>\n   <folder>true</folder>"));
  EXPECT_FALSE(text.contains("<id>"));
  EXPECT_FALSE(text.contains("visit"));
  EXPECT_TRUE(text.contains("<tenmark_version_edited"));

  ContentXml again;
  ASSERT_TRUE(again.read(text));
  EXPECT_EQ(again.structure->findChild("heftung1")->findChild("a.pdf")->entry.dattyp, 5);
  EXPECT_EQ(again.lv_id, "7");
}

// Umlauts and the euro sign survive writing, saving and reading by Python and xmllint.
TEST(ContentXml, ARewrittenKeyTableRoundTripsThroughThePackage) {
  qem::testing::TempFolder folder("content_round_trip");
  const std::string package = folder.File("R.tenmark");
  // The script builds a fresh package for this test, and its output is shown if it fails.
  const auto made = qem::testing::RunCommand({"python3", MAKE_PACKAGE_SCRIPT, package});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  ALock operation{"test"};
  QString error, text;
  ASSERT_TRUE(file.open(&operation, package.c_str(), error));
  ASSERT_TRUE(file.readContentXml(&operation, text));
  pelmo::RefPtr<ContentNode> award(PELMO_NEW ContentNode);
  award->entry.name = QString::fromUtf8("Größe €");
  award->entry.description = QString::fromUtf8("Preis in € – äöü");
  tenmark::RootItems roots;
  roots.roots[0] = award;
  ASSERT_TRUE(ContentXml::write(text, roots));
  const QByteArray bytes = text.toUtf8();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  // The content is passed as a range whose end lies one past the last byte.
  file.addOrReplaceFile(&operation, "content.xml", data, data + bytes.size());
  ASSERT_TRUE(file.saveToFile(&operation, package.c_str()));
  // The package is closed before Python reads the file, so the check sees what was really saved.
  file.close(&operation);

  const auto entries = tenmark::testing::PythonEntries(package);
  const std::string stored = entries.at("content.xml");
  // Compares raw bytes, so it passes only if the entry is stored as UTF-8 with the characters
  // written directly and not as references.
  EXPECT_NE(stored.find("<name>Größe €</name>"), std::string::npos) << stored;
  const std::string extracted = folder.File("content.xml");
  qem::testing::WriteWholeFile(extracted, stored);
  const auto lint = qem::testing::RunCommand({"xmllint", "--noout", extracted});
  EXPECT_EQ(lint.exitCode, 0) << lint.output;

  // The second reading goes through the package's own reader, which must return the same
  // characters as the outside tools saw.
  ASSERT_TRUE(file.open(&operation, package.c_str(), error));
  ASSERT_TRUE(file.readContentXml(&operation, text));
  file.close(&operation);
  ContentXml table;
  ASSERT_TRUE(table.read(text));
  ASSERT_EQ(table.structure->children.size(), 1u);
  EXPECT_EQ(table.structure->children[0]->entry.name, QString::fromUtf8("Größe €"));
  EXPECT_EQ(table.structure->children[0]->entry.description, QString::fromUtf8("Preis in € – äöü"));
}

}  // namespace
