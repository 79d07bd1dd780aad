// Streams (data offsets, lengths, filters, the predictor, object streams, writing the data),
// classic cross-reference tables, cross-reference streams and trailers.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>

#include "pdf/document/dictionary.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/new_item.h"
#include "pdf/document/object_factory.h"
#include "pdf/syntax/pdf_file.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/revision_keywords.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/stream.h"
#include "pdf/syntax/stream_filters.h"
#include "pdf/tests/pdf_test_support.h"
#include "pdf/document/trailer.h"
#include "pdf/document/xref.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::BytesDocument;
using qem::pdf::test::ClassicPdf;
using qem::pdf::test::FixturePath;
using qem::pdf::test::WriteTempPdf;

// compressBound gives the worst-case size, so the buffer is large enough for compress, which then
// writes the real size back through the same variable. Without the final resize the string would
// keep its unused tail of zero bytes, and that tail would count into /Length.
std::string Deflate(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  out.resize(size);
  return out;
}

// /Length counts only the data, not the line feed put before endstream. The caller's dictionary
// text must therefore not bring a /Length of its own; it may be empty.
std::string StreamObject(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

TEST(PdfStream, DataOffsetAfterEachLineEnd) {
  struct Case {
    const char* name;
    std::string text;
    PDFoffset dataOffset;  // 0: no stream
    // Bytes that Parse reports as consumed, from the start of the dictionary through the end of
    // endstream; 0 when it fails.
    PDFoffset length;
  };
  // The dictionary takes 13 bytes and the keyword 6, so data directly behind it starts at 19,
  // after one line-end byte at 20 and after CR LF at 21. For CR LF the total is 21 + 3 data bytes
  // + 2 + 9 for endstream = 35.
  const Case kCases[] = {
      {"CR LF", "<</Length 3>>stream\r\nabc\r\nendstream", 21, 35},
      {"LF", "<</Length 3>>stream\nabc\nendstream", 20, 33},
      {"CR", "<</Length 3>>stream\rabc endstream", 20, 33},
      {"directly", "<</Length 3>>streamabc endstream", 19, 32},
      {"no length", "<</Type /X>>stream\nabc\nendstream", 0, 0},
      {"length past the end", "<</Length 99>>stream\nabc\nendstream", 0, 0},
      {"no endstream", "<</Length 3>>stream\nabc\nendobj", 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BytesDocument bytes(c.text);
    auto* stream = NewItem<CPDFvStream>(&bytes.doc(), nullptr);
    // The same item is asked for both numbers, and in the failing cases both have to be 0, so a
    // data offset must not be left set when Parse gives up.
    EXPECT_EQ(stream->Parse(0, bytes.file()), c.length);
    EXPECT_EQ(stream->GetDataOffset(), c.dataOffset);
    // Through the factory a failed stream is its dictionary, read.
    CPDFvItem* value = CreatePDFobject(0, bytes.file(), &bytes.doc(), nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->ItemType(), c.length ? PDF_ITEM_STREAM : PDF_ITEM_DICTIONARY);
    EXPECT_GT(value->Length(), 0);
  }
}

// A document whose object 1 is the stream and object 2 the number 3 (an indirect length).
std::string Decoded(const std::string& dictionary, const std::string& data) {
  const std::string path = WriteTempPdf("stream.pdf", ClassicPdf({StreamObject(dictionary, data), "3"}));
  CPDFDoc doc;
  // An EXPECT, because gtest's ASSERT macros return without a value and so don't compile in a
  // function that returns a string.
  EXPECT_TRUE(doc.Load(path.c_str()));
  CPDFvObject* object = CPDFDoc::NewReference(1, 0, &doc)->GetTarget();
  // A marker text instead of an empty string, since an empty result is the expected outcome of
  // several filter cases and would hide an object that was not read as a stream.
  if (!object || object->GetValue()->ItemType() != PDF_ITEM_STREAM) return "(no stream)";
  return static_cast<CPDFvStream*>(object->GetValue())->DecodeBytes();
}

TEST(PdfStream, DecodesByFilter) {
  const std::string text = "0123456789 0123456789 0123456789 0123456789";
  struct Case {
    const char* name;
    std::string dictionary;
    std::string data;
    std::string decoded;
  };
  // An unknown name given directly as /Filter yields the message text, while in an array it leaves
  // the data as it stands ("4142" comes back undecoded). /DCTDecode gives an empty result in both
  // forms, even behind a Flate entry. The last three rows bound inflating: 200000 bytes come out
  // whole, 8 MiB of zeros (8388608 bytes) give nothing, and neither does input that zlib can't
  // read.
  const Case kCases[] = {
      {"no filter", "", "raw", "raw"},
      {"Flate", "/Filter /FlateDecode", Deflate(text), text},
      {"the old spelling", "/Filter /FlatDecode", Deflate(text), text},
      {"Flate in an array", "/Filter [/FlateDecode]", Deflate(text), text},
      {"other filters in an array", "/Filter [/ASCIIHexDecode]", "4142", "4142"},
      {"unknown filter", "/Filter /LZWDecode", "x", "Die Daten konnten nicht decodiert werden!"},
      {"filter of another kind", "/Filter 5", "x", "Die Daten konnten nicht decodiert werden!"},
      {"JPEG gives no data", "/Filter /DCTDecode", "\xff\xd8\xff", ""},
      {"JPEG in an array", "/Filter [/FlateDecode /DCTDecode]", Deflate(text), ""},
      {"expands far", "/Filter /FlateDecode", Deflate(std::string(200000, 'a')), std::string(200000, 'a')},
      {"bomb", "/Filter /FlateDecode", Deflate(std::string(8 << 20, '\0')), ""},
      {"corrupt data", "/Filter /FlateDecode", "garbage!", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decoded(c.dictionary, c.data), c.decoded);
  }
  // An indirect /Length is fetched from its object.
  const std::string path = WriteTempPdf("indirect.pdf", ClassicPdf({"<< /Length 2 0 R >>\nstream\nabc\nendstream", "3"}));
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(path.c_str()));
  CPDFvObject* object = CPDFDoc::NewReference(1, 0, &doc)->GetTarget();
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->GetValue()->ItemType(), PDF_ITEM_STREAM);
  EXPECT_EQ(static_cast<CPDFvStream*>(object->GetValue())->DecodeBytes(), "abc");
  // Written back, a stream read from the file copies its bytes.
  CPDFvStringSink sink;
  object->Write(sink);
  // The exact text matters: /Length is written as the reference 2 0 R, not as the 3 it resolves
  // to, and the object's header and endobj surround the stream.
  EXPECT_EQ(sink.Text(), "\n1 0 obj\n<</Length  2 0 R\n>>\nstream\nabc\nendstream\nendobj\n");
}

TEST(PdfStream, EscapedFormAndPredictor) {
  const std::string bytes("a\\\x01\x7f~", 5);
  const std::string escaped = EscapeBytes(bytes.data(), bytes.size());
  // Printable bytes stay as they are, but the backslash is escaped too, or decoding could not tell
  // it from the start of an escape. It is 0x5C, octal 134; 0x01 becomes 001 and 0x7F becomes 177.
  EXPECT_EQ(escaped, "a\\134\\001\\177~");
  EXPECT_EQ(DecodeOctalEscapes(escaped), bytes);
  // With a null buffer of size 0 the call only reports how many bytes the decoded text needs, here
  // 5 for the 14 characters of escaped input.
  EXPECT_EQ(DecodeOctalEscapes(nullptr, 0, escaped), 5u);
  // Two rows of 5 columns; the second row's filter byte says Sub, it is un-filtered as Up.
  const std::string rows("\x02\x01\x02\x03\x04\x05\x01\x01\x01\x01\x01\x01\x02\x01", 14);
  EXPECT_EQ(RemoveUpPredictor(rows, 5), std::string("\x01\x02\x03\x04\x05\x02\x03\x04\x05\x06\x03", 11));
}

TEST(PdfStream, ObjectStreamMembersByIndex) {
  // Pairs of object number and offset, the offsets counted from /First, which is the header's own
  // size of 15. In the body 42 stands at 0, /N at 4 behind two line feeds, and the dictionary at
  // 7. Changing the body means changing these offsets as well.
  const std::string header = "10 0\n11 4\n12 7\n";
  const std::string body = "42\n\n/N\n<< /A 1 >>";
  const std::string objstm = StreamObject("/Type /ObjStm /N 3 /First " + std::to_string(header.size()), header + body);
  const std::string path = WriteTempPdf("objstm.pdf", ClassicPdf({objstm, StreamObject("/Type /Other /N 1 /First 4", "1 0 5")}));
  CPDFDoc doc;
  ASSERT_TRUE(doc.Load(path.c_str()));
  auto* stream = static_cast<CPDFvStream*>(CPDFDoc::NewReference(1, 0, &doc)->GetTarget()->GetValue());
  ASSERT_TRUE(stream->IsObjectStream());
  // The argument is the position in the header, not the object number: index 0 gives object 10.
  CPDFvObject* first = stream->GetObjectFromStream(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ObjectNumber(), 10);
  EXPECT_EQ(static_cast<CPDFvNumeric*>(first->GetValue())->GetInteger(), 42);
  EXPECT_EQ(stream->GetObjectFromStream(1)->ObjectNumber(), 11);
  EXPECT_EQ(static_cast<CPDFvName*>(stream->GetObjectFromStream(1)->GetValue())->GetText(), "/N");
  CPDFvObject* third = stream->GetObjectFromStream(2);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(static_cast<CPDFvDictionary*>(third->GetValue())->GetInteger("/A"), 1);
  // The value inside a member reports the member's number, 12, and not 1, the number of the stream
  // that holds it.
  EXPECT_EQ(third->GetValue()->ObjectNumber(), 12);
  // Three members have the indexes 0 to 2; one past the end and a negative index both give null.
  EXPECT_EQ(stream->GetObjectFromStream(3), nullptr);
  EXPECT_EQ(stream->GetObjectFromStream(-1), nullptr);
  auto* other = static_cast<CPDFvStream*>(CPDFDoc::NewReference(2, 0, &doc)->GetTarget()->GetValue());
  EXPECT_EQ(other->GetObjectFromStream(0), nullptr) << "not an /ObjStm";
}

TEST(PdfStream, DataThatTextCannotCarryGoThroughTemporaryFiles) {
  // Declared outside the inner block so that the folder outlives the document. When the check at
  // the end finds the file gone, that is the document's doing and not the folder's clean-up.
  const qem::testing::TempFolder folder("stream-data");
  std::string include;
  {
    CPDFDoc doc;
    doc.SetTempDir(folder.path().string().c_str());
    auto* stream = NewItem<CPDFvStream>(&doc, nullptr);
    // The stream is built in memory, so its dictionary starts without a /Length and the test
    // supplies it; the 3 shows up in the written text below.
    stream->GetDictionary()->Add("/Length", CPDFDoc::NewInteger(3, &doc, stream->GetDictionary()));
    // The explicit size keeps the leading zero byte, at which a plain C string would end.
    const std::string bytes("\0\x01\xff", 3);
    ASSERT_TRUE(stream->SetDataFromBytes(bytes.data(), bytes.size()));
    include = stream->GetIncludePath();
    EXPECT_EQ(std::filesystem::path(include).parent_path(), folder.path());
    EXPECT_EQ(qem::testing::ReadWholeFile(include), bytes);
    CPDFvStringSink fromFile;
    stream->Write(fromFile);
    // The written stream names the file in an #include line in place of the bytes, so the output
    // stays plain text.
    EXPECT_EQ(fromFile.Text(), "<</Length 3 >>\nstream\n#include " + include + "\n\nendstream\n");

    // Text in angle brackets is taken as hex digits: 00, ff and 4A become three bytes, the last
    // one being the letter J, and the single 1 left over makes no byte.
    stream->SetDataText("<00ff4A1>");
    CPDFvStringSink fromHex;
    stream->Write(fromHex);
    const std::string text = fromHex.Text();
    const std::size_t at = text.find("#include ");
    ASSERT_NE(at, std::string::npos);
    // "#include " is 9 characters long, so the path starts at + 9 and runs up to the line feed.
    const std::string hexFile = text.substr(at + 9, text.find('\n', at) - at - 9);
    EXPECT_EQ(qem::testing::ReadWholeFile(hexFile), std::string("\0\xffJ", 3)) << "the odd last digit is dropped";

    // Printable text is written inline again, so the kind of data set last decides the form and
    // the earlier files have no more effect on it.
    stream->SetDataText("plain");
    CPDFvStringSink plain;
    stream->Write(plain);
    EXPECT_NE(plain.Text().find("stream\nplain\nendstream"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(include)) << "the document's files go with it";
}

TEST(PdfXref, ClassicTables) {
  const std::string table =
      "xref\n0 1\n0000000000 65535 f \n3 2\n0000000100 00000 n \n0000000200 00001 n \ntrailer\n";
  BytesDocument bytes("....." + table);
  auto* xref = NewItem<CPDFvXref>(&bytes.doc());
  // The result is the length from the xref keyword up to the trailer keyword, whose line takes the
  // 8 bytes subtracted. It does not count the dots skipped between the given start, 2, and the
  // keyword at 5.
  EXPECT_EQ(xref->Parse(2, bytes.file()), static_cast<PDFoffset>(table.size() - 8)) << "a start a few bytes early";
  EXPECT_EQ(xref->Position(), 5);
  ASSERT_EQ(xref->GetEntryCount(), 3);
  // The subsection line "3 2" numbers its two rows 3 and 4. Entries are indexed in reading order,
  // so the index and the object number part ways after the first row.
  EXPECT_EQ(xref->GetEntry(1).objectNumber, 3);
  EXPECT_EQ(xref->GetEntry(2).objectNumber, 4);
  // An offset of 0 stands for "nothing to read here"; a free row and a generation that doesn't
  // match both answer with it.
  EXPECT_EQ(xref->GetOffset(0, 65535), 0) << "free";
  EXPECT_EQ(xref->GetOffset(3, 0), 100);
  EXPECT_EQ(xref->GetOffset(4, 0), 0) << "wrong generation";
  EXPECT_EQ(xref->GetOffset(4, 1), 200);

  // A start a few bytes behind the keyword: the search meets startxref and steps back.
  BytesDocument late("....." + table + "<< >>\nstartxref\n5\n%%EOF\n");
  auto* fromInside = NewItem<CPDFvXref>(&late.doc());
  // Offset 7 lies inside the keyword, which begins at 5, so a search forward from there misses it.
  EXPECT_GT(fromInside->Parse(7, late.file()), 0);
  EXPECT_EQ(fromInside->Position(), 5);
  EXPECT_EQ(fromInside->GetOffset(3, 0), 100);

  // The second row has too few offset digits and a letter that is neither n nor f. One such row
  // rejects the table as a whole: the good first row is not kept either.
  BytesDocument broken("xref\n0 2\n0000000000 65535 f \n00000001 00000 x \ntrailer\n");
  auto* bad = NewItem<CPDFvXref>(&broken.doc());
  EXPECT_EQ(bad->Parse(0, broken.file()), 0);
  EXPECT_EQ(bad->GetEntryCount(), 0);
}

// A trailer over an unfiltered cross-reference stream of the rows, at offset 0 of a file.
CPDFvXref* XrefOfRows(BytesDocument& bytes, const std::string& text) {
  auto* trailer = NewItem<CPDFvTrailer>(&bytes.doc());
  // The search starts from the last startxref, whose number leads to the stream object. A result
  // below 1 counts as failure, and callers check for the null it turns into.
  if (trailer->ReadXRefStreamObject(static_cast<PDFoffset>(text.rfind("startxref")), bytes.file()) < 1) return nullptr;
  auto* xref = NewItem<CPDFvXref>(&bytes.doc());
  // The rows come from the stream data the trailer has just read, so the trailer must be read
  // before the table is built.
  xref->BuildFromStream(*trailer);
  return xref;
}

std::string XrefStreamFile(const std::string& entries, const std::string& rows) {
  // The object has to open the file, because the startxref below it says 0.
  std::string file = "1 0 obj\n" + StreamObject("/Type /XRef " + entries, rows) + "\nendobj\n";
  return file + "startxref\n0\n%%EOF\n";
}

TEST(PdfXref, CrossReferenceStreamRows) {
  std::string rows;
  // Each row is 4 bytes for widths 1, 2 and 1: kind 1, a big-endian offset of 10 + i, generation
  // 0. The explicit length 2 keeps the zero byte that is the offset's high half.
  for (int i = 0; i < 7; ++i) rows += std::string("\x01\x00", 2) + static_cast<char>(10 + i) + '\0';
  {
    // /Index holds pairs of first number and count: rows 0 to 4 are objects 0 to 4, rows 5 and 6
    // are objects 10 and 11. Object 11 is thus row 6, with offset 10 + 6 = 16.
    const std::string text = XrefStreamFile("/W [1 2 1] /Index [0 5 10 2]", rows);
    BytesDocument bytes(text);
    CPDFvXref* xref = XrefOfRows(bytes, text);
    ASSERT_NE(xref, nullptr);
    ASSERT_EQ(xref->GetEntryCount(), 7);
    EXPECT_EQ(xref->GetEntry(4).objectNumber, 4);
    EXPECT_EQ(xref->GetEntry(5).objectNumber, 10);
    EXPECT_EQ(xref->GetOffset(11, 0), 16);
  }
  {
    // A first width of 0 leaves 3 bytes a row, and without /Index the numbering starts at 0:
    // object 0 lies at 9 and object 1 at 10.
    const std::string text = XrefStreamFile("/W [0 2 1]", std::string("\x00\x09\x00\x00\x0a\x00", 6));
    BytesDocument bytes(text);
    CPDFvXref* xref = XrefOfRows(bytes, text);
    ASSERT_NE(xref, nullptr);
    ASSERT_EQ(xref->GetEntryCount(), 2);
    EXPECT_EQ(xref->GetEntry(0).kind, 1) << "without a kind field every row is in use";
    EXPECT_EQ(xref->GetOffset(1, 0), 10);
  }
  {
    // Four rows for objects 0 to 3. Kind 2 puts object 0 into object stream 12 at index 3, kind 1
    // puts object 1 at 0x20 = 32, kind 7 is unknown. The last row is well formed, with offset 64,
    // so that finding 0 for object 3 proves reading stopped before it.
    const std::string kinds("\x02\x00\x0c\x03\x01\x00\x20\x00\x07\x00\x30\x00\x01\x00\x40\x00", 16);
    const std::string text = XrefStreamFile("/W [1 2 1]", kinds);
    BytesDocument bytes(text);
    CPDFvXref* xref = XrefOfRows(bytes, text);
    ASSERT_NE(xref, nullptr);
    int index = -1;
    EXPECT_EQ(xref->GetCompressed(0, 0, index), 12);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(xref->GetOffset(0, 0), 0);
    EXPECT_EQ(xref->GetOffset(1, 0), 32);
    EXPECT_EQ(xref->GetOffset(3, 0), 0) << "an unknown kind ends the section";
    // Object 1 is not compressed, so the answer is 0 and the index left from the call before, 3,
    // is set back to 0.
    EXPECT_EQ(xref->GetCompressed(1, 0, index), 0);
    EXPECT_EQ(index, 0);
  }
  // Two widths instead of three, a nine-byte field, rows of no bytes at all, and no array. The
  // stream itself is still read, hence the non-null table, but it stays without entries.
  for (const char* widths : {"/W [1 2]", "/W [1 9 1]", "/W [0 0 0]", "/W 5"}) {
    SCOPED_TRACE(widths);
    const std::string text = XrefStreamFile(widths, rows);
    BytesDocument bytes(text);
    CPDFvXref* xref = XrefOfRows(bytes, text);
    ASSERT_NE(xref, nullptr);
    EXPECT_EQ(xref->GetEntryCount(), 0);
  }
}

TEST(PdfTrailer, FirstPageTrailerTakesTheSecondStartxref) {
  BytesDocument bytes("trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n0\n%%EOF\nstartxref\n1234\n%%EOF\n");
  auto* trailer = NewItem<CPDFvTrailer>(&bytes.doc());
  EXPECT_GT(trailer->Parse(0, bytes.file()), 0);
  // The first startxref holds 0, so the offset is taken from the one after it.
  EXPECT_EQ(trailer->GetStartOffset(), 1234);
  EXPECT_EQ(trailer->GetDictionary()->GetInteger("/Size"), 3);

  BytesDocument none("no keywords at all, just text");
  auto* empty = NewItem<CPDFvTrailer>(&none.doc());
  EXPECT_EQ(empty->Parse(0, none.file()), 0);
  // A failed Parse still leaves a dictionary to ask, an empty one, rather than null.
  EXPECT_EQ(empty->GetDictionary()->GetCount(), 0);
}

TEST(PdfTrailer, FindsTheCrossReferenceStreamObjectBefore) {
  const std::string text = "%PDF-1.5\n7 0 obj\n<< /Type/XRef /W [1 1 1] >>\nendobj\n"
                           "12 0 obj\n<< /Size 3 /Type /XRef >>\nendobj\n%%EOF\n";
  BytesDocument bytes(text);
  auto* trailer = NewItem<CPDFvTrailer>(&bytes.doc());
  const PDFoffset second = static_cast<PDFoffset>(text.find("12 0 obj"));
  // The search runs backwards from the given position, and the result is the byte before the
  // object number, here the line feed that ends the previous line.
  EXPECT_EQ(trailer->FindXRefStreamObject(static_cast<PDFoffset>(text.size()), bytes.file()), second - 1);
  EXPECT_EQ(trailer->FindXRefStreamObject(second, bytes.file()), static_cast<PDFoffset>(text.find("7 0 obj")) - 1)
      << "/Type/XRef without a blank counts as well";
  // The first object starts at 9, behind the 9 bytes of the header line. Position 10 is already
  // inside it, so no whole object lies before it and the result is 0.
  EXPECT_EQ(trailer->FindXRefStreamObject(10, bytes.file()), 0);
}

TEST(PdfTrailer, HybridStreamOnlyAndLinearised) {
  CPDFDoc hybrid;
  ASSERT_TRUE(hybrid.Load(FixturePath("hybrid.pdf").c_str()));
  CPDFvDictionary* merged = hybrid.GetTrailer()->GetDictionary();
  EXPECT_EQ(merged->GetInteger("/Size"), 10);
  EXPECT_TRUE(merged->HasKey("/XRefStm"));
  EXPECT_TRUE(merged->HasKey("/W")) << "the stream's keys are merged in";
  EXPECT_EQ(merged->GetType(), "/XRef") << "keys the trailer lacks come from the stream";
  EXPECT_TRUE(merged->HasKey("/Info"));
  EXPECT_TRUE(hybrid.GetTrailer()->HasXRefStreamData());
  EXPECT_EQ(hybrid.GetXref()->GetEntryCount(), 3) << "rows with the predictor removed";
  int index = -1;
  // Object 7 is the third member, index 2, of object stream 8.
  EXPECT_EQ(hybrid.GetXref()->GetCompressed(7, 0, index), 8);
  EXPECT_EQ(index, 2);

  CPDFDoc streams;
  ASSERT_TRUE(streams.Load(FixturePath("xref-stream.pdf").c_str()));
  ASSERT_NE(streams.GetTrailer(), nullptr);
  EXPECT_EQ(streams.GetTrailer()->GetDictionary()->GetType(), "/XRef");
  EXPECT_EQ(streams.GetPageCount(), 1);

  CPDFDoc linear;
  ASSERT_TRUE(linear.Load(FixturePath("linearized.pdf").c_str()));
  EXPECT_TRUE(linear.GetTrailer()->GetDictionary()->HasKey("/Root")) << "the first-page trailer's dictionary";
  EXPECT_EQ(linear.GetStartxrefCount(), 2);
}

}  // namespace

// The revisions found from the end (the last startxref, then each /Prev) are the whole-file
// scan's, for classic tables, incremental updates, cross-reference streams and the two mixed;
// hybrid and linearised files go the scan's road, as does a file whose newest startxref names
// a wrong offset, which still opens there with the pages of the good file.
TEST(PdfRevisionKeywords, FromTheEndAgreesWithTheScan) {
  const struct {
    const char* fixture;
    bool fromTheEnd;
  } cases[] = {
      {"classic.pdf", true},   {"revisions.pdf", true}, {"revisions-105.pdf", true},
      {"mixed.pdf", true},     {"xref-stream.pdf", true}, {"objstm.pdf", true},
      {"forms.pdf", true},     {"forms-objstm.pdf", true}, {"hybrid.pdf", false},
      {"linearized.pdf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    CPDFvFile file;
    ASSERT_TRUE(file.Open(FixturePath(c.fixture)));
    const auto scanned = FindAllInFile({"trailer", "xref"}, 1, &file);
    const auto fromTheEnd = FindRevisionKeywordsFromEnd(&file);
    EXPECT_EQ(fromTheEnd.has_value(), c.fromTheEnd);
    // The two files marked false have no value to compare; for them only the combined search
    // further down is checked.
    if (fromTheEnd) {
      EXPECT_EQ(*fromTheEnd, scanned);
    }
    // This holds for every fixture, whether or not the search from the end succeeds, so callers
    // get the same revisions by either way.
    EXPECT_EQ(FindRevisionKeywords(&file), scanned);
  }

  const std::string good = qem::testing::ReadFileOrEmpty(FixturePath("revisions.pdf"));
  // The last startxref in the file belongs to the newest revision, and the first digit behind it
  // opens that revision's table offset.
  const std::size_t last = good.rfind("startxref");
  ASSERT_NE(last, std::string::npos);
  const std::size_t digits = good.find_first_of("0123456789", last);
  std::string wrong = good;
  // One digit replaces another, so the file keeps its length and the other offsets in it stay
  // correct; only the newest startxref is off.
  wrong[digits] = wrong[digits] == '1' ? '2' : '1';  // the newest table's offset off
  const std::string path = qem::pdf::test::WriteTempPdf("revisions-wrong-offset.pdf", wrong);
  CPDFvFile file;
  ASSERT_TRUE(file.Open(path));
  EXPECT_FALSE(FindRevisionKeywordsFromEnd(&file).has_value());
  EXPECT_EQ(FindRevisionKeywords(&file), FindAllInFile({"trailer", "xref"}, 1, &file));
  CPDFDoc goodDoc, wrongDoc;
  ASSERT_TRUE(goodDoc.Load(FixturePath("revisions.pdf").c_str()));
  ASSERT_TRUE(wrongDoc.Load(path.c_str())) << "the repair road opens it";
  EXPECT_EQ(wrongDoc.GetPageCount(), goodDoc.GetPageCount());
}
