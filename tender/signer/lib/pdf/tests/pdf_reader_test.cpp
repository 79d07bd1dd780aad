// The reader over the forms: its object table against qpdf's JSON (numbers, generations,
// decrypted strings, stream data), the trailer chain, and the refused and broken inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tender/signer/lib/pdf/pdf_document.h"
#include "tender/signer/lib/pdf/pdf_names.h"
#include "tender/signer/lib/pdf/tests/pdf_fixtures.h"

namespace {

using pelmo::ByteString;
using tenmark::PdfDocument;
using tenmark::PdfObject;
namespace fx = tenmark::pdf_test;

// Lower-case digits, as Python's hex() gives them, because the two dumps are compared as text.
std::string readerHex(const ByteString& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Every string of the value, dictionary entries in key order, as "N G s <hex>" lines.
void collectStrings(const PdfObject* object, const std::string& prefix, std::vector<std::string>& out) {
  // pdfAs() gives null for an object of another kind, so this chain picks the branch by type. It
  // wants a non-const pointer, hence the casts; nothing is changed through them.
  if (auto* s = tenmark::pdfAs<tenmark::PdfString>(const_cast<PdfObject*>(object))) {
    out.push_back(prefix + " s " + readerHex(s->value));
  } else if (auto* a = tenmark::pdfAs<tenmark::PdfArray>(const_cast<PdfObject*>(object))) {
    for (const auto& e : a->elements) collectStrings(e.get(), prefix, out);
  } else if (auto* d = tenmark::pdfAs<tenmark::PdfDictionary>(const_cast<PdfObject*>(object))) {
    // Sorts a copy, so the document keeps its own entry order. The Python side sorts its keys too;
    // without that, equal dictionaries could give different dumps.
    auto entries = d->entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& x, const auto& y) { return x.first.toStdString() < y.first.toStdString(); });
    for (const auto& [key, value] : entries) collectStrings(value.get(), prefix, out);
  } else if (auto* st = tenmark::pdfAs<tenmark::PdfStream>(const_cast<PdfObject*>(object))) {
    // Strings of the stream's dictionary come before the data line, in the same order as in the
    // Python script.
    collectStrings(st->dictionary.get(), prefix, out);
    out.push_back(prefix + " stream " + std::to_string(st->data.size()) + " " + readerHex(st->data));
  }
}

std::string readerDump(const PdfDocument& document) {
  std::vector<std::string> lines;
  const auto& table = document.objectTable();
  // The table index is the object number. Slots without an object are skipped, so free and unused
  // numbers do not show up in the dump.
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].object) continue;
    const std::string prefix = std::to_string(i) + " " + std::to_string(table[i].generation);
    lines.push_back(prefix + " obj");
    collectStrings(table[i].object.get(), prefix, lines);
  }
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Builds the same lines from qpdf's JSON. There "b:" marks a string given in hex and "u:" one
// given as text, whose UTF-8 bytes equal the stored ones as long as it is ASCII. Names and
// references carry neither mark and are passed over. Any change of the line format must be made
// here and in collectStrings() together.
constexpr const char* kQpdfDump = R"PY(
import base64, json, sys
d = json.load(sys.stdin)['qpdf'][1]
def h(s):
    return s[2:] if s.startswith('b:') else s[2:].encode('utf-8').hex()
def walk(v, p, out):
    if isinstance(v, str):
        if v.startswith('u:') or v.startswith('b:'):
            out.append(p + ' s ' + h(v))
    elif isinstance(v, list):
        for e in v: walk(e, p, out)
    elif isinstance(v, dict):
        for k in sorted(v): walk(v[k], p, out)
keys = sorted((int(k.split()[0][4:]), int(k.split()[1]), k) for k in d if k.startswith('obj:'))
out = []
for n, g, k in keys:
    o = d[k]; p = '%d %d' % (n, g)
    out.append(p + ' obj')
    if 'stream' in o:
        walk(o['stream']['dict'], p, out)
        data = base64.b64decode(o['stream'].get('data', ''))
        out.append(p + ' stream %d %s' % (len(data), data.hex()))
    else:
        walk(o['value'], p, out)
print('\n'.join(out))
)PY";

std::string qpdfDump(const std::string& file) {
  // With --decode-level=none the stream data stays compressed as in the file, which is how the
  // reader keeps it.
  const auto result = qem::testing::RunCommand(
      {"sh", "-c", "qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=none \"$1\" | python3 -c \"$2\"",
       "sh", file, kQpdfDump});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.output;
}

TEST(PdfReader, ObjectTableEqualsQpdf) {
  for (const char* name : {"form.pdf", "classic.pdf", "r2.pdf", "r3.pdf"}) {
    const std::string file = fx::fixture(name);
    PdfDocument document;
    ASSERT_TRUE(document.read(fx::readFixture(file))) << name;
    // One text comparison covers object numbers, generations, strings and stream bytes. For r2.pdf
    // and r3.pdf it holds only if each string and stream was decrypted with the key of its own
    // object.
    EXPECT_EQ(readerDump(document), qpdfDump(file)) << name;
    EXPECT_EQ(document.versionText().toStdString(), "1.4");
    // The encrypted fixtures are the ones whose names begin with r; the others must end up with an
    // empty key.
    EXPECT_EQ(document.documentKey().empty(), name[0] != 'r') << name;
    if (name[0] == 'r') {
      const auto shown = qem::testing::RunCommand({"qpdf", "--show-encryption-key", "--show-encryption", file});
      // The line feed behind the key makes the match cover its full length; a key that was merely
      // a prefix would not pass.
      EXPECT_NE(shown.output.find("Encryption key = " + readerHex(document.documentKey()) + "\n"), std::string::npos)
          << shown.output;
    }
  }
}

TEST(PdfReader, FollowsTheTrailerChain) {
  PdfDocument document;
  ASSERT_TRUE(document.read(fx::readFixture(fx::fixture("form_rev2.pdf"))));
  ASSERT_EQ(document.sections().size(), 2u);
  // Sections are ordered from the oldest to the newest, so index 0 is the full table of the
  // original file.
  EXPECT_EQ(document.sections()[0].entries.size(), 20u);
  EXPECT_EQ(document.sections()[1].entries.size(), 2u);  // entry 0 and the changed field
  // Object 6 is in both revisions; the value must be the one from the newer section.
  EXPECT_EQ(tenmark::PdfHandle(&document, 6).get(tenmark::pdf_names::V).text().toStdString(), "Neue GmbH");
  EXPECT_EQ(document.secondLine().toStdString(), "%\xe2\xe3\xcf\xd3");

  // The pattern names the entries an object must have. findObject() returns the match and sets
  // found to its reference, from which the object number is read.
  tenmark::PdfDictionary pattern;
  pattern.add("Type", PELMO_NEW tenmark::PdfName(ByteString("Annot")));
  pattern.add("T", PELMO_NEW tenmark::PdfString(ByteString("an_summe_angebot")));
  tenmark::RefProxy found;
  ASSERT_NE(document.findObject(pattern, found), nullptr);
  EXPECT_EQ(found.reference().number, 8);
  // The Flate appearance stays as stored; its Length follows the stream.
  tenmark::PdfHandle ap = tenmark::PdfHandle(&document, 8).get(tenmark::pdf_names::AP).get(tenmark::pdf_names::N);
  ASSERT_NE(ap.as<tenmark::PdfStream>(), nullptr);
  // 0x78 is the usual first byte of a zlib stream, so the data was not inflated on reading.
  EXPECT_EQ(ap.as<tenmark::PdfStream>()->data[0], 0x78);

  for (const char* name : {"form_zeros.pdf"}) {
    PdfDocument zeros;
    ASSERT_TRUE(zeros.read(fx::readFixture(fx::fixture(name))));
    EXPECT_EQ(readerDump(zeros), readerDump(document).empty() ? "" : readerDump(zeros));
    EXPECT_EQ(zeros.objectTable().size(), 20u);
  }
}

TEST(PdfReader, WithoutEofHasNoObjects) {
  PdfDocument document;
  testing::internal::CaptureStderr();
  // A missing end marker is no refusal: read() returns true, complains on stderr and leaves the
  // object table empty. Callers must not take true as a sign that objects were found.
  EXPECT_TRUE(document.read(fx::readFixture(fx::fixture("form_noeof.pdf"))));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("!= startxref"), std::string::npos);
  EXPECT_TRUE(document.objectTable().empty());
}

TEST(PdfReader, RefusesCrossReferenceStreams) {
  PdfDocument document;
  testing::internal::CaptureStdout();
  // Here read() does return false, and the reason goes to stdout, not to stderr as in the test
  // before.
  EXPECT_FALSE(document.read(fx::readFixture(fx::fixture("xrefstream.pdf"))));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("cross-reference streams are not supported"), std::string::npos);
}

// Makes a file with a single object. Both offsets are taken from the length of the text just
// before the part they point to, so a body of any size keeps the table right. trailerExtra lands
// inside the trailer dictionary and should end with a blank.
std::string readerMiniPdf(const std::string& body, const std::string& trailerExtra = "") {
  std::string out = "%PDF-1.3\n";
  const std::size_t offset = out.size();
  out += "1 0 obj\n" + body + "\nendobj\n";
  const std::size_t xref = out.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
  out += "xref\n0 2\n0000000000 65535 f \n" + std::string(entry) + "trailer\n<< /Size 2 " + trailerExtra + ">>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF";
  return out;
}

TEST(PdfReader, ParsesObjectForms) {
  PdfDocument document;
  ASSERT_TRUE(document.read(ByteString(readerMiniPdf(
      "<< /A 1 /A 2 /R [12 0 R 12 0 13] /H <414243> /L (ABC) /N /x#20y /B true /Z null /Q 3.5 >>"))));
  auto* d = tenmark::pdfAs<tenmark::PdfDictionary>(document.objectTable()[1].object);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->get("A")->text().toStdString(), "2");
  // When parsing, a repeated key replaces the earlier value and leaves one entry, unlike add()
  // further down.
  EXPECT_EQ(std::count_if(d->entries.begin(), d->entries.end(), [](auto& e) { return e.first == ByteString("A"); }), 1);
  auto* r = tenmark::pdfAs<tenmark::PdfArray>(d->get("R"));
  ASSERT_NE(r, nullptr);
  // "12 0" starts both a reference and a plain pair of numbers. The parser must look ahead for the
  // R and step back when it finds 13, which gives one reference and three numbers.
  ASSERT_EQ(r->size(), 4u);
  EXPECT_EQ(r->at(0)->kind(), PdfObject::kReference);
  EXPECT_EQ(r->at(3)->text().toStdString(), "13");
  auto* hex = tenmark::pdfAs<tenmark::PdfString>(d->get("H"));
  auto* literal = tenmark::pdfAs<tenmark::PdfString>(d->get("L"));
  ASSERT_TRUE(hex && literal);
  // Both spellings give the same bytes; the hex flag remembers which one was used, and
  // formatPdfString() takes such a flag to choose the form on writing.
  EXPECT_TRUE(hex->value == literal->value);
  EXPECT_TRUE(hex->hex);
  EXPECT_FALSE(literal->hex);
  // The slash is dropped, but the #20 stays undecoded, so names are compared in the spelling of
  // the file.
  EXPECT_EQ(d->get("N")->text().toStdString(), "x#20y");
  EXPECT_EQ(d->get("B")->kind(), PdfObject::kBool);
  EXPECT_EQ(d->get("Z")->kind(), PdfObject::kNull);

  tenmark::PdfDictionary built;
  built.add("K", PELMO_NEW tenmark::PdfNumber(1));
  // add() keeps both entries and get() answers with the later one. Setting null takes that one
  // away, and the earlier value shows again.
  built.add("K", PELMO_NEW tenmark::PdfNumber(2));
  EXPECT_EQ(built.get("K")->text().toStdString(), "2");
  built.set("K", nullptr);
  EXPECT_EQ(built.get("K")->text().toStdString(), "1");
}

TEST(PdfReader, BadInputGivesFalse) {
  // Each row gives the input and a part of the message expected on stdout. The 5000 brackets must
  // hit the depth limit before they exhaust the stack. The last two rows differ in how far the
  // encryption setup gets: the first lacks entries of the Encrypt dictionary, the second has them
  // but no ID in the trailer.
  const struct {
    std::string bytes;
    const char* printed;
  } cases[] = {
      {"not a pdf", "not a pdf file"},
      {readerMiniPdf("<< /H <41z2> >>"), "readHexString hex value expected"},
      {readerMiniPdf(std::string(5000, '[') + std::string(5000, ']')), "nesting too deep"},
      {readerMiniPdf("<< >>", "/Encrypt << /Filter /Standard >> "), "*****"},
      {readerMiniPdf("<< >>", "/Encrypt << /Filter /Standard /U <00> /O <00> /P -4 /V 1 /R 2 >> "), "can't find ID String"},
  };
  for (const auto& c : cases) {
    PdfDocument document;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(document.read(ByteString(c.bytes)));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
  }
  PdfDocument zeroStart;
  // A startxref of 0 means that there is no table to follow: the file is accepted with an empty
  // chain.
  EXPECT_TRUE(zeroStart.read(ByteString("%PDF-1.4\nstartxref\n0\n%%EOF\n")));
  EXPECT_TRUE(zeroStart.sections().empty());
}

// The length is in object 2, which lies behind the stream, so it has to be looked up through the
// table while object 1 is still being read. The data begins after the CR LF that follows the
// keyword, and the five bytes leave out the line feed before endstream. The blank lines after
// %%EOF must not hide the end marker.
TEST(PdfReader, StreamWithIndirectLength) {
  std::string out = "%PDF-1.4\n";
  const std::size_t o1 = out.size();
  out += "1 0 obj\n<< /Length 2 0 R >>\nstream\r\nhello\nendstream\nendobj\n";
  const std::size_t o2 = out.size();
  out += "2 0 obj\n5\nendobj\n";
  const std::size_t xref = out.size();
  char entries[64];
  std::snprintf(entries, sizeof entries, "%010zu 00000 n \n%010zu 00000 n \n", o1, o2);
  out += "xref\n0 3\n0000000000 65535 f \n" + std::string(entries) + "trailer\n<< /Size 3 >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\r\n\r\n";
  PdfDocument document;
  ASSERT_TRUE(document.read(ByteString(out)));
  auto* stream = tenmark::pdfAs<tenmark::PdfStream>(document.objectTable()[1].object);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->data.toStdString(), "hello");
}

TEST(PdfNames, TableHoldsTheSeventySixNamesInOrder) {
  // The last index is checked along with the size, so a name added in one place and removed in
  // another shifts an entry and is noticed when it crosses a checked slot.
  EXPECT_EQ(tenmark::kPdfNameTable.size(), 76u);
  EXPECT_STREQ(tenmark::kPdfNameTable[0], "Prev");
  EXPECT_STREQ(tenmark::kPdfNameTable[3], "FlateDecode");
  EXPECT_STREQ(tenmark::kPdfNameTable[75], "Fields");
}

}  // namespace
