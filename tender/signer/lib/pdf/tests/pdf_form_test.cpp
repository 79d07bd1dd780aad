// The form-field reader over the fixtures and hand-made appearances, and the updater checked by
// qpdf --check, pypdf's get_fields(), pdftotext and a second reading of our own.
#include <gtest/gtest.h>

#include <string>

#include "tender/signer/lib/pdf/pdf_document_ex.h"
#include "tender/signer/lib/pdf/pdf_form_reader.h"
#include "tender/signer/lib/pdf/pdf_names.h"
#include "tender/signer/lib/pdf/pdf_update.h"
#include "tender/signer/lib/pdf/pdf_writer.h"
#include "tender/signer/lib/pdf/tests/pdf_fixtures.h"

namespace {

using pelmo::ByteString;
namespace fx = tenmark::pdf_test;

// Both files must give the same answers: r3.pdf carries the same form encrypted under an empty
// user password, and read() gets no password, so the second pass covers the decryption of field
// strings.
TEST(PdfFormReader, ReadsFieldsAndInformation) {
  for (const char* name : {"form.pdf", "r3.pdf"}) {
    tenmark::PdfFormReader reader;
    ASSERT_TRUE(reader.read(fx::readFixture(fx::fixture(name)))) << name;
    EXPECT_EQ(reader.version.toStdString(), "1.4");
    // ASSERT, because the at() calls that follow throw when a field is absent.
    ASSERT_EQ(reader.fields.size(), 6u) << name;
    const auto& field = reader.fields.at(ByteString("an_name"));
    EXPECT_EQ(field.value.toStdString(), "Muster GmbH");
    EXPECT_EQ(field.appearance.toStdString(), "Muster GmbH");
    EXPECT_EQ(field.userName.toStdString(), "Bieter");
    // The Flate appearance has no Tj line as stored: the value stands in.
    EXPECT_EQ(reader.fields.at(ByteString("an_summe_angebot")).appearance.toStdString(), "12.345,67");
    EXPECT_EQ(reader.fields.at(ByteString("an_check")).value.toStdString(), "Off");
    if (std::string(name) == "form.pdf") {
      EXPECT_EQ(reader.producer.toStdString(), "make_pdf_forms");
      EXPECT_EQ(reader.creationDate.toStdString(), "D:20260101120000");
      EXPECT_EQ(reader.modificationDate.toStdString(), "D:20260102120000");
    }
  }
  // One reader takes both refused inputs in turn: empty bytes, and a header that has no document
  // behind it. Each must give false and must not throw.
  tenmark::PdfFormReader none;
  EXPECT_FALSE(none.read(ByteString()));
  // The refusal is printed to stdout. Capturing it keeps the test log quiet, and the text itself
  // is not compared.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(none.read(ByteString("%PDF-x")));
  testing::internal::GetCapturedStdout();
}

TEST(PdfFormReader, AppearanceLines) {
  // Each row pairs stream data with the text expected from it. In row two the later Tj line wins,
  // in row three the first literal of a line counts. In row four the escaped parenthesis does not
  // close the string, and the TJ line is passed over because the operator is matched by case. The
  // last row has no Tj at all and falls back to the field's value.
  const struct {
    const char* data;
    const char* text;
  } cases[] = {
      {"BT\n/Helv 9 Tf\n(12.345,67) Tj\nET", "12.345,67"},
      {"BT\r\n(first) Tj\r\n(second) Tj\r\nET", "second"},
      {"(a) Tj (b) Tj", "a"},
      {"(a\\)b) Tj\n(x) TJ", "a)b"},
      {"BT ET", "the value"},
  };
  for (const auto& c : cases) {
    tenmark::PdfFormField field;
    field.value = ByteString("the value");
    pelmo::RefPtr<tenmark::PdfDictionary> dictionary(PELMO_NEW tenmark::PdfDictionary());
    field.appearanceStream = PELMO_NEW tenmark::PdfStream(ByteString(c.data), dictionary.get());
    EXPECT_EQ(field.appearanceText().toStdString(), c.text) << c.data;
  }
  // The three parts are a, b and c: a lone CR also ends a line, the empty line between the two CR
  // LF pairs is dropped, and the final line feed adds no empty part.
  EXPECT_EQ(tenmark::splitLines(ByteString("a\r\n\r\nb\rc\n")).size(), 3u);
  EXPECT_TRUE(tenmark::firstLiteralOfLine(ByteString("no literal Tj")).empty());
}

// A form built by hand: a parent field whose first kid is no widget, two widgets of one name.
TEST(PdfFormReader, ParentsAndDuplicates) {
  std::string pdf = "%PDF-1.4\n";
  // The object number is the index plus one, so the references in Kids count from 1: object 1
  // points to 2 and 3, object 6 to 7.
  const char* bodies[] = {
      "<< /T (parent) /Kids [2 0 R 3 0 R] >>",
      "<< /T (kid1) /Subtype /Link /V (k1) >>",
      "<< /T (kid2) /Subtype /Widget /V (k2) >>",
      "<< /T (an_summe_angebot) /Subtype /Widget /V (low) >>",
      "<< /T (an_summe_angebot) /Subtype /Widget /V (high) >>",
      "<< /T (group) /Kids [7 0 R] >>",
      "<< /Subtype /Widget /V (from kid) /TU (kid user) >>",
  };
  // The subsection "0 8" covers the free entry 0 and the seven bodies. The table is collected
  // beside the file text, as each offset is known just before its body is appended.
  std::string xref = "xref\n0 8\n0000000000 65535 f \n";
  for (int i = 0; i < 7; ++i) {
    char entry[32];
    // pdf.size() must be taken before the body goes in: it is then the offset of "N 0 obj". The
    // format gives the 20 bytes a table entry needs: 10 digits, a blank, 5 digits, a blank, the
    // letter, a blank and a line feed.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t at = pdf.size();
  // The trailer has neither Root nor AcroForm, so the expectations below hold only if the reader
  // finds fields by going through the objects themselves.
  pdf += xref + "trailer\n<< /Size 8 >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  tenmark::PdfFormReader reader;
  ASSERT_TRUE(reader.read(ByteString(pdf)));
  // The parent does not become a field, nor does its Link kid. The second kid is a widget and is
  // listed under its own T, without the parent's name in front.
  EXPECT_EQ(reader.fields.count(ByteString("parent")), 0u);
  EXPECT_EQ(reader.fields.count(ByteString("kid1")), 0u);
  EXPECT_EQ(reader.fields.at(ByteString("kid2")).value.toStdString(), "k2");
  // Of two widgets with the same name the first one, object 4, keeps its value; object 5 does not
  // overwrite it.
  EXPECT_EQ(reader.fields.at(ByteString("an_summe_angebot")).value.toStdString(), "low");
  // The kid has no T of its own: the name comes from object 6, the value and the user name from
  // object 7.
  EXPECT_EQ(reader.fields.at(ByteString("group")).value.toStdString(), "from kid");
  EXPECT_EQ(reader.fields.at(ByteString("group")).userName.toStdString(), "kid user");
}

// Prints one "name=value" line for each field, sorted by name. Button states are PDF names and so
// keep their slash, as in "an_check=/Yes".
std::string pypdfFields(const std::string& file) {
  const auto result = qem::testing::RunCommand(
      {"/usr/bin/python3", "-c",
       "import sys,pypdf\nr=pypdf.PdfReader(sys.argv[1])\nif r.is_encrypted: r.decrypt('')\n"
       "for k,v in sorted(r.get_fields().items()): print(k+'='+str(v.get('/V')))",
       file});
  // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.output;
}

// Asks for exit code 0 and for no WARNING in the output, so a file that qpdf can read only by
// repairing it does not pass.
void expectQpdfCheck(const std::string& file) {
  const auto check = qem::testing::RunCommand({"qpdf", "--check", file});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

TEST(PdfUpdate, FillsFieldsAsAnIncrementalUpdate) {
  for (const char* name : {"form.pdf", "r3.pdf"}) {
    const ByteString original = fx::readFixture(fx::fixture(name));
    tenmark::PdfUpdate update(original);
    // The type is asked before anything is queued; an unknown name gives an empty string and no
    // failure.
    EXPECT_EQ(update.fieldType(ByteString("an_check")).toStdString(), "Btn");
    EXPECT_EQ(update.fieldType(ByteString("an_name")).toStdString(), "Tx");
    EXPECT_EQ(update.fieldType(ByteString("missing")).toStdString(), "");
    // The name of the checked state is taken from the document, here "Yes", and goes to addField()
    // below as both value and appearance.
    const ByteString on = update.checkBoxState(ByteString("an_check"), true);
    EXPECT_EQ(on.toStdString(), "Yes");
    EXPECT_EQ(update.checkBoxState(ByteString("an_check"), false).toStdString(), "Off");
    // The closing parenthesis and the backslash have to be escaped in the file, where the text
    // stands as a\)b\\c. Without that the string would end after the a.
    update.addField(ByteString("an_name"), ByteString("a)b\\c"), ByteString("a)b\\c"));
    // Value and appearance differ on purpose of the checks below: pypdf sees "99,00", while the
    // drawn text is "99,00 EUR".
    update.addField(ByteString("an_summe_angebot"), ByteString("99,00"), ByteString("99,00 EUR"));
    update.addField(ByteString("an_check"), on, on);
    // An unknown field is accepted here and left out by update(), which therefore counts three of
    // the four queued fields.
    update.addField(ByteString("missing"), ByteString("x"), ByteString("x"));
    EXPECT_EQ(update.update(), 3) << name;
    const ByteString& out = update.pdf();
    // This has to stop the test on failure: the next line reads original.size() bytes from out and
    // would run past the end of a shorter buffer.
    ASSERT_GT(out.size(), original.size());
    // The old file must remain byte for byte as the start of the new one; changes are appended
    // behind it.
    EXPECT_EQ(std::string(out.c_str(), original.size()), original.toStdString());

    const std::string file = qem::testing::TempPath(std::string("filled_") + name);
    qem::testing::WriteWholeFile(file, out.toStdString());
    expectQpdfCheck(file);
    const std::string fields = pypdfFields(file);
    EXPECT_NE(fields.find("an_name=a)b\\c\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("an_summe_angebot=99,00\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("an_check=/Yes\n"), std::string::npos) << fields;
    // qpdf decrypts the new strings with their objects' keys.
    const auto json = qem::testing::RunCommand({"qpdf", "--json=2", "--json-key=qpdf", file});
    // The C++ literal stands for two backslashes in the JSON text, which in turn stand for one in
    // the string. The "u:" is qpdf's mark for a text string.
    EXPECT_NE(json.output.find("\"/V\": \"u:a)b\\\\c\""), std::string::npos) << name;
    EXPECT_NE(json.output.find("\"/V\": \"u:99,00\""), std::string::npos) << name;
    // pdftotext works from the drawn page content, so it confirms the new appearance streams and
    // not just the V entries.
    const auto text = qem::testing::RunCommand({"pdftotext", file, "-"});
    EXPECT_NE(text.output.find("a)b\\c"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("99,00 EUR"), std::string::npos) << text.output;

    tenmark::PdfFormReader reader;
    ASSERT_TRUE(reader.read(out));
    // This also shows that the new appearance is stored uncompressed: had the reader found no Tj
    // line, it would have fallen back to the value "99,00".
    EXPECT_EQ(reader.fields.at(ByteString("an_summe_angebot")).appearance.toStdString(), "99,00 EUR");
    EXPECT_EQ(reader.fields.at(ByteString("an_check")).value.toStdString(), "Yes");
  }
}

TEST(PdfUpdate, SecondUpdateChainsAndDateFields) {
  tenmark::PdfUpdate first(fx::readFixture(fx::fixture("form_zeros.pdf")));
  first.addField(ByteString("an_name"), ByteString("Erste GmbH"), ByteString("Erste GmbH"));
  ASSERT_EQ(first.update(), 1);
  // The zero block after %%EOF is cut off before the update is appended.
  EXPECT_EQ(first.pdf().toStdString().find(std::string(2, '\0')), std::string::npos);
  tenmark::PdfDocument afterFirst;
  ASSERT_TRUE(afterFirst.read(first.pdf()));
  // Sections run from the oldest to the newest, so back() is the one just appended. Its offset
  // must return as Prev in the next update.
  const long firstXref = afterFirst.sections().back().offset;
  const int firstSize = tenmark::PdfHandle(&afterFirst).get(tenmark::pdf_names::Size).as<tenmark::PdfNumber>()->intValue();
  EXPECT_EQ(firstSize, 21);  // one new appearance stream

  tenmark::PdfUpdate dates(first.pdf());
  // setDateFields() applies the change itself; pdf() is read below without a call of update().
  EXPECT_TRUE(dates.setDateFields(ByteString("27.12.2026")));
  tenmark::PdfDocument afterDates;
  ASSERT_TRUE(afterDates.read(dates.pdf()));
  // One section each for the original form, the name update and the date update.
  ASSERT_EQ(afterDates.sections().size(), 3u);
  EXPECT_EQ(tenmark::PdfHandle(&afterDates).get(tenmark::pdf_names::Prev).text().toStdString(), std::to_string(firstXref));
  // Two objects more than the 21 after the first update.
  EXPECT_EQ(tenmark::PdfHandle(&afterDates).get(tenmark::pdf_names::Size).text().toStdString(), "23");
  tenmark::PdfFormReader reader;
  ASSERT_TRUE(reader.read(dates.pdf()));
  EXPECT_EQ(reader.fields.at(ByteString("an_ang_dat")).appearance.toStdString(), "27.12.2026");
  EXPECT_EQ(reader.fields.at(ByteString("an_quot_date")).value.toStdString(), "27.12.2026");
  // Field names are matched by case: "An_ang_dat" is another field than "an_ang_dat" and keeps its
  // old date.
  EXPECT_EQ(reader.fields.at(ByteString("An_ang_dat")).value.toStdString(), "01.01.2026");
  // The value of the first update must still be reached through the chain, since the second one
  // did not write that field.
  EXPECT_EQ(reader.fields.at(ByteString("an_name")).value.toStdString(), "Erste GmbH");
  const std::string file = qem::testing::TempPath("dated.pdf");
  qem::testing::WriteWholeFile(file, dates.pdf().toStdString());
  expectQpdfCheck(file);

  // The same dates again change nothing and leave the bytes alone.
  tenmark::PdfUpdate again(dates.pdf());
  EXPECT_FALSE(again.setDateFields(ByteString("27.12.2026")));
  EXPECT_TRUE(again.pdf() == dates.pdf());
}

TEST(PdfUpdate, UnchangedValuesAndBadInput) {
  const ByteString original = fx::readFixture(fx::fixture("form.pdf"));
  tenmark::PdfUpdate same(original);
  same.addField(ByteString("an_name"), ByteString("Muster GmbH"), ByteString("Muster GmbH"));
  // The count is 0, yet a revision is still appended, as the tail below shows; a count of 0 does
  // not mean that the bytes are unchanged.
  EXPECT_EQ(same.update(), 0);
  const std::string tail = same.pdf().toStdString().substr(original.size());
  // 29 bytes are "xref\n" (5), "0 1\n" (4) and one entry of 20. With no object changed, the table
  // holds the free entry 0 alone.
  EXPECT_EQ(tail.substr(0, 29), "xref\n0 1\n0000000000 65535 f \n");
  EXPECT_NE(tail.find("/Prev"), std::string::npos);

  // An unreadable document makes each later call answer with 0, false or an empty string, while
  // pdf() and result() still hand back the input bytes.
  tenmark::PdfUpdate broken(ByteString("not a pdf"));
  broken.addField(ByteString("an_name"), ByteString("x"), ByteString("x"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(broken.update(), 0);
  EXPECT_FALSE(broken.setDateFields(ByteString("x")));
  EXPECT_EQ(broken.fieldType(ByteString("an_name")).toStdString(), "");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(broken.pdf().toStdString(), "not a pdf");
  std::string received;
  // The first argument of result() returns as the callback's context pointer. The callback
  // appends, so it would also cope with data that comes in pieces.
  EXPECT_TRUE(broken.result(&received, [](void* c, const void* d, std::size_t n) {
    static_cast<std::string*>(c)->append(static_cast<const char*>(d), n);
  }));
  EXPECT_EQ(received, "not a pdf");
  EXPECT_FALSE(tenmark::PdfUpdate().result(&received, nullptr));
}

TEST(PdfWriter, WritesObjectsAndXref) {
  ByteString file;
  // The writer keeps a reference to file, so file must outlive it, and the clear() further down
  // empties the writer's target too.
  tenmark::PdfWriter writer(file);
  pelmo::RefPtr<tenmark::PdfDictionary> d(PELMO_NEW tenmark::PdfDictionary());
  d->add("Length", PELMO_NEW tenmark::PdfNumber(57));
  d->add("Parent", PELMO_NEW tenmark::PdfReference(5, 0));
  // No object key has been set, so strings are written in the clear. This one covers the escapes
  // for parentheses, backslash and line feed.
  d->add("S", PELMO_NEW tenmark::PdfString(ByteString("(x)\\\n")));
  d->add("H", PELMO_NEW tenmark::PdfString(ByteString("\x01\xab"), true));
  pelmo::RefPtr<tenmark::PdfArray> a(PELMO_NEW tenmark::PdfArray());
  a->append(PELMO_NEW tenmark::PdfName(ByteString("PDF")));
  a->append(PELMO_NEW tenmark::PdfBool(true));
  d->add("A", a.get());
  writer.writeObject(d.get());
  // Numbers and booleans carry a blank on both sides and references one in front, hence the double
  // blanks after the keys. The comparison is exact, so any change of spacing shows here.
  EXPECT_EQ(file.toStdString(),
            "<<\n/Length  57 \n/Parent  5 0 R\n/S (\\(x\\)\\\\\\n)\n/H <01ab>\n/A [/PDF  true ]\n>>");
  tenmark::XrefSection revision;
  // Consecutive numbers share a subsection: 40 and 41 make "40 2", while 0, 7 and 12 each stand
  // alone.
  for (int n : {0, 7, 12, 40, 41}) revision.entries[n].number = n;
  file.clear();
  writer.writeXref(revision);
  const std::string text = file.toStdString();
  EXPECT_NE(text.find("0 1\n"), std::string::npos);
  EXPECT_NE(text.find("7 1\n"), std::string::npos);
  EXPECT_NE(text.find("12 1\n"), std::string::npos);
  EXPECT_NE(text.find("40 2\n"), std::string::npos);
  // "xref\n" has 5 bytes, the headings "0 1", "7 1", "12 1" and "40 2" have 4, 4, 5 and 5 with
  // their line feeds, and five entries take 20 each: 123 in all.
  EXPECT_EQ(text.size(), 5u + 4 + 4 + 5 + 5 + 5 * 20);
  EXPECT_EQ(tenmark::fontFromDA(ByteString("/Helv 9 Tf 0 g")).toStdString(), "Helv");
  // The name is found only when the slash opens the string; a colour operator in front gives an
  // empty result.
  EXPECT_EQ(tenmark::fontFromDA(ByteString("0 g /Helv 9 Tf")).toStdString(), "");
  EXPECT_EQ(tenmark::fontFromDA(ByteString("/Helv 9.5 Tf 0.25 g")).toStdString(), "Helv");
  EXPECT_EQ(tenmark::fontFromDA(ByteString("/ F1\t10 Tf")).toStdString(), "F1") << "blanks before the name skipped";
  EXPECT_EQ(tenmark::fontFromDA(ByteString("/TiRo")).toStdString(), "TiRo");
  EXPECT_EQ(tenmark::fontFromDA(ByteString("/")).toStdString(), "");
  EXPECT_EQ(tenmark::fontFromDA(ByteString("/" + std::string(300, 'F') + " 9 Tf")).toStdString(), std::string(255, 'F'))
      << "at most 255 bytes of a name";
}

}  // namespace
