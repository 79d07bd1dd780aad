// The object parser: what each text reads as from the file and from text, the keyword search,
// white space, and input that ends or nests where it should not.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/new_item.h"
#include "pdf/document/object_factory.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/string_value.h"
#include "pdf/tests/pdf_test_support.h"

namespace {

using qem::pdf::test::BytesDocument;
using Check = std::function<void(CPDFvItem*)>;

// One row serves both tests, the one that reads from a file and the one that reads from text. What
// differs between the two ways is told by textLength alone, so a new row is checked both ways
// without further code.
struct ReadCase {
  const char* name;
  std::string text;
  int type;             // of the value the factory made; 0: none
  PDFoffset length;     // read from the file
  // A value other than -1 also keeps the check from running in the text test, since the content
  // then differs from what the file gives.
  PDFoffset textLength; // read from text; -1: as from the file
  // Runs only when the length read is above 0; rows that expect 0 or have no content to compare
  // leave it null.
  Check check;
};

// Arrays and dictionaries are told apart by ItemType, and whatever is no array is cast to a
// dictionary. The cast is unchecked, so this belongs only in rows of these two types.
Check Count(int n) {
  return [n](CPDFvItem* v) {
    if (v->ItemType() == PDF_ITEM_ARRAY) {
      EXPECT_EQ(static_cast<CPDFvArray*>(v)->GetCount(), n);
    } else {
      EXPECT_EQ(static_cast<CPDFvDictionary*>(v)->GetCount(), n);
    }
  };
}

// The text compared includes the leading slash, with the escapes decoded: "/A#42C" is six bytes in
// the file and "/ABC" here.
Check Name(std::string text) {
  return [text](CPDFvItem* v) { EXPECT_EQ(static_cast<CPDFvName*>(v)->GetText(), text); };
}

Check Bytes(std::string bytes) {
  return [bytes](CPDFvItem* v) { EXPECT_EQ(static_cast<CPDFvString*>(v)->GetText(), bytes); };
}

Check Integer(int value) {
  return [value](CPDFvItem* v) { EXPECT_EQ(static_cast<CPDFvNumeric*>(v)->GetInteger(), value); };
}

const std::vector<ReadCase>& ReadCases() {
  // Lengths count the bytes of the source, not of the decoded value: "(\101)" takes 6 and yields
  // one byte. In "<48 69>" the blank fills a digit's place as 0, so the pairs are 48, 06 and 90,
  // the last one filled up with 0. Where the text length differs, it tells how far the reading
  // came: "<</A 1 2 3>>" stops at 7, in front of the 2, while the file gives 0.
  static const std::vector<ReadCase> kCases = {
      {"array drops null", "[1 null 2]", PDF_ITEM_ARRAY, 10, -1, Count(2)},
      {"array keeps a comment", "[1 %c\n2]", PDF_ITEM_ARRAY, 8, -1, Count(3)},
      {"escaped name", "/A#42C ", PDF_ITEM_NAME, 6, -1, Name("/ABC")},
      {"escape to a blank ends the name", "/A#20B ", PDF_ITEM_NAME, 6, -1, Name("/A")},
      {"escape #00 stays", "/A#00 ", PDF_ITEM_NAME, 5, -1, Name("/A#00")},
      {"reference", "12 0 R", PDF_ITEM_INDIRECT, 6, -1,
       [](CPDFvItem* v) {
         // The numbers are those of the object referred to. All of "12 0 R" has to be there; with
         // "obj" in place of "R" the next row gets the plain number 12 and a length of 2.
         EXPECT_EQ(v->ObjectNumber(), 12);
         EXPECT_EQ(v->Generation(), 0);
       }},
      {"object header is a number", "12 0 obj", PDF_ITEM_NUMERIC, 2, -1, Integer(12)},
      {"number before a name", "12 /X", PDF_ITEM_NUMERIC, 2, -1, Integer(12)},
      {"real", "-3.75]", PDF_ITEM_NUMERIC, 5, -1,
       [](CPDFvItem* v) {
         auto* n = static_cast<CPDFvNumeric*>(v);
         EXPECT_FALSE(n->IsInteger());
         EXPECT_DOUBLE_EQ(n->GetReal(), -3.75);
         // The integer is cut towards zero, not rounded down, which would give -4.
         EXPECT_EQ(n->GetInteger(), -3);
       }},
      {"huge integer saturates", "99999999999999999999999", PDF_ITEM_NUMERIC, 23, -1, Integer(2147483647)},
      {"escaped literal", "(a\\(b\\)c)", PDF_ITEM_STRING, 9, -1, Bytes("a(b)c")},
      {"nested literal", "(a(b)c)", PDF_ITEM_STRING, 7, -1, Bytes("a(b)c")},
      {"octal byte", "(\\101)", PDF_ITEM_STRING, 6, -1, Bytes("A")},
      {"line continuation", "(a\\\nb)", PDF_ITEM_STRING, 6, -1, Bytes("ab")},
      {"hex string", "<48 69>", PDF_ITEM_STRING, 7, -1, Bytes("H\x06\x90")},
      {"true then X", "trueX", PDF_ITEM_BOOLEAN, 4, -1,
       [](CPDFvItem* v) { EXPECT_TRUE(static_cast<CPDFvBoolean*>(v)->GetValue()); }},
      {"contents names the next key", "<</Contents /X 5>>", PDF_ITEM_DICTIONARY, 18, 15,
       [](CPDFvItem* v) {
         // /X is used twice when read from the file: as the value of /Contents and again as the
         // key of 5. That makes two entries out of three tokens.
         auto* d = static_cast<CPDFvDictionary*>(v);
         // A failed ASSERT leaves only this lambda; the test goes on with the next row.
         ASSERT_EQ(d->GetCount(), 2);
         EXPECT_EQ(d->GetName("/Contents"), "/X");
         EXPECT_EQ(d->GetInteger("/X"), 5);
       }},
      // From text the /Contents rule does not hold: /X 5 is no pair, the reading stops there.
      {"key that is not a name", "<</A 1 2 3>>", PDF_ITEM_DICTIONARY, 0, 7, nullptr},
      {"array without its bracket", "[1 2", PDF_ITEM_ARRAY, 0, 4, nullptr},
      {"dictionary without its end", "<</A 1", PDF_ITEM_DICTIONARY, 0, 7 - 1, nullptr},
      {"comment to the line end", "%comment\nx", PDF_ITEM_COMMENT, 8, -1, nullptr},
      {"closing bracket alone", ")", PDF_ITEM_NUMERIC, 0, -1, nullptr},
      {"white space", " 1", 0, 0, -1, nullptr},
  };
  return kCases;
}

TEST(PdfParser, ReadsEachKindFromTheFile) {
  for (const auto& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    BytesDocument bytes(c.text);
    PDFoffset length = -1;
    CPDFvItem* value = CreatePDFobject(0, bytes.file(), &bytes.doc(), nullptr);
    // The factory does not skip white space, so a blank at the offset gives no object at all.
    // Callers have to move past it first.
    if (c.type == 0) {
      EXPECT_EQ(value, nullptr);
      continue;
    }
    ASSERT_NE(value, nullptr);
    // The type says what the factory chose, not that the reading succeeds: a lone ")" becomes a
    // numeric whose length is then 0.
    EXPECT_EQ(value->ItemType(), c.type);
    const int type = value->ItemType();
    // A dictionary or stream already has its length when the factory returns it, so it is only
    // asked for; the other kinds are read here by Parse.
    length = (type == PDF_ITEM_DICTIONARY || type == PDF_ITEM_STREAM) ? value->Length() : value->Parse(0, bytes.file());
    EXPECT_EQ(length, c.length);
    if (length > 0 && c.check) c.check(value);
  }
}

TEST(PdfParser, ReadsEachKindFromText) {
  // One document without a file is enough for all rows, as the text is handed to each call.
  CPDFDoc doc;
  for (const auto& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    CPDFvItem* value = CreatePDFobjectFromText(c.text, &doc, nullptr);
    if (c.type == 0) {
      EXPECT_EQ(value, nullptr);
      continue;
    }
    ASSERT_NE(value, nullptr);
    const int type = value->ItemType();
    const PDFoffset length = (type == PDF_ITEM_DICTIONARY || type == PDF_ITEM_STREAM) ? value->Length() : value->ParseText(c.text);
    // An array or dictionary that lacks its end shows the difference best: "[1 2" is 0 from the
    // file but 4 from text, which is all that was there.
    EXPECT_EQ(length, c.textLength < 0 ? c.length : c.textLength);
    // Text has no place in a file, so the position stays 0, for rows with a length of 0 too.
    EXPECT_EQ(value->Position(), 0);
    if (length > 0 && c.textLength < 0 && c.check) c.check(value);
  }
}

// The text is cut to 255 characters with the slash, but the length still counts all 301 bytes.
// With the shorter length a caller would go on reading in the middle of the name.
TEST(PdfParser, LongNameKeepsItsStartAndCountsItsLength) {
  const std::string text = "/" + std::string(300, 'n') + " ";
  BytesDocument bytes(text);
  auto* name = NewItem<CPDFvName>(&bytes.doc(), nullptr);
  EXPECT_EQ(name->Parse(0, bytes.file()), 301);
  EXPECT_EQ(name->GetText(), "/" + std::string(254, 'n'));
}

TEST(PdfParser, ObjectReadsItsNumbersAndContent) {
  BytesDocument bytes("  7 2 obj\n<< /A [1 2] >>\nendobj\n8 0 obj 5 endob");
  auto* object = NewItem<CPDFvObject>(&bytes.doc());
  const PDFoffset length = object->Parse(0, bytes.file());
  // Two blanks, "7 2 obj" and its line end make 10 bytes, the dictionary and its line end 15, and
  // "endobj" 6. The leading blanks count, the line end behind "endobj" does not.
  EXPECT_EQ(length, 31);
  EXPECT_EQ(object->ObjectNumber(), 7);
  EXPECT_EQ(object->Generation(), 2);
  ASSERT_NE(object->GetValue(), nullptr);
  auto* array = static_cast<CPDFvDictionary*>(object->GetValue())->Get("/A");
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->ObjectNumber(), 7) << "members report the object's numbers";
  auto* broken = NewItem<CPDFvObject>(&bytes.doc());
  // This starts on the line end left over by the first object, which is skipped like the blanks
  // before.
  EXPECT_EQ(broken->Parse(length, bytes.file()), 0) << "without endobj";
  auto* fromText = NewItem<CPDFvObject>(&bytes.doc());
  // The object is complete, yet from text it gives 0: numbered objects are read from a file.
  EXPECT_EQ(fromText->ParseText("7 0 obj 1 endobj"), 0);
}

TEST(PdfParser, WhiteSpaceDigitsAndMatches) {
  BytesDocument bytes(std::string(300, ' ') + "12345678901234567890123x /Ty#70e");
  CPDFvFile* file = bytes.file();
  EXPECT_EQ(SkipWhiteSpace(0, file), 300);
  EXPECT_EQ(SkipWhiteSpace(300, file), 0);
  std::int64_t value = 0;
  // The run has 23 digits, at 300 to 322. Only the count is compared, since the first 20 digits
  // make a number above the largest 64-bit signed one.
  EXPECT_EQ(ReadDigitsAt(300, file, value), 20) << "at most 20 bytes";
  // Offset 323 holds the "x". A length of 0 is what tells this from a digit "0", as the value is 0
  // in both cases.
  EXPECT_EQ(ReadDigitsAt(323, file, value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(MatchAt("/Type", 325, file)) << "escapes are decoded before comparing";
  EXPECT_FALSE(MatchAt("", 0, file));
  EXPECT_FALSE(MatchAt("x", 100000, file));
  // The result -1 lies outside 0 to 255, so the end cannot be taken for a byte of the file.
  EXPECT_EQ(ReadByteAt(100000, file), -1);
}

TEST(PdfParser, WhiteSpaceTestAndNameEscapeValue) {
  // Only the low byte counts: 288 and -224 are both white like 32. The -1 that ReadByteAt gives at
  // the end becomes 255 and is not white, so a loop over white space ends there.
  for (int c = -256; c < 512; ++c) {
    const int low = c & 0xFF;
    const bool white = low == 0 || low == 9 || low == 10 || low == 12 || low == 13 || low == 32;
    EXPECT_EQ(IsPDFWhiteSpace(c), white) << c;
  }
  struct EscapeCase {
    const char* text;
    unsigned char value;
  };
  // 0 means that there is no usable escape, so "#00" gets the same answer as a malformed one such
  // as "#4g". Upper and lower case digits are both read.
  const EscapeCase escapes[] = {{"#41", 0x41}, {"#ff", 0xFF}, {"#Fa", 0xFA}, {"#4g", 0}, {"#g1", 0},
                                {"A41", 0},    {"#00", 0},    {"#", 0},     {"#4", 0},   {nullptr, 0}};
  for (const EscapeCase& e : escapes) EXPECT_EQ(DecodePDFHexEscape(e.text), e.value) << (e.text ? e.text : "null");
  // A name with "#00" keeps it as it stands; another escape is decoded before comparing.
  BytesDocument bytes("/A#00B /A#42");
  EXPECT_TRUE(MatchAt("/A#00B", 0, bytes.file()));
  EXPECT_TRUE(MatchAt("/AB", 7, bytes.file()));
}

TEST(PdfParser, FindsKeywordsForwardAndBackward) {
  // Occurrences at 10 and at 6000 + 10; the backward search from far behind finds them.
  std::string text(9000, '.');
  // Seven bytes replace seven, so the text keeps its 9000 bytes and both offsets hold.
  text.replace(10, 7, "trailer");
  text.replace(6010, 7, "trailer");
  BytesDocument bytes(text);
  CPDFvFile* file = bytes.file();
  EXPECT_EQ(FindInFile("trailer", 1, file, true), 10);
  // Starting one past a hit finds the next one; 0 stands for not found.
  EXPECT_EQ(FindInFile("trailer", 11, file, true), 6010);
  EXPECT_EQ(FindInFile("trailer", 6011, file, true), 0);
  EXPECT_EQ(FindInFile("trailer", 9000, file, false), 6010);
  // A backward search does not count a hit at the starting offset itself, so a caller can step
  // back by passing in the last result.
  EXPECT_EQ(FindInFile("trailer", 6010, file, false), 10) << "more than 4096 bytes before";
  EXPECT_EQ(FindInFile("trailer", 1 << 30, file, false), 6010) << "beyond the end is the end";
  // The last byte is above 0x7F, which is negative where char is signed; the search must still end
  // normally with not found.
  EXPECT_EQ(FindInFile("trai\xe4", 1, file, true), 0);

  BytesDocument small("xref xref ...");
  EXPECT_EQ(FindInFile("xref", 13, small.file(), false), 5) << "the later of two in a small file";
  EXPECT_EQ(FindInFile("xref", 5, small.file(), false), 0) << "one at offset 0 cannot be reported";
}

TEST(PdfParser, DeepNestingAndUnterminatedInputEndQuickly) {
  const auto start = std::chrono::steady_clock::now();
  // The brackets are balanced, so the null result comes from the depth and not from a missing end.
  // "[[[1]]]" below shows that modest nesting is read.
  BytesDocument nested(std::string(100000, '[') + std::string(100000, ']'));
  PDFoffset length = 0;
  EXPECT_EQ(ReadPDFobject(0, nested.file(), &nested.doc(), nullptr, length), nullptr);
  CPDFDoc doc;
  // From text the deepest array reads as 0 and its parents keep what they read before it.
  const std::string deep = std::string(100000, '[') + "]";
  ReadPDFobjectFromText(deep, &doc, nullptr, length);
  // Whatever is kept, the length may not pass the end of the text, or a caller would go on reading
  // behind it.
  EXPECT_LE(length, static_cast<PDFoffset>(deep.size()));
  BytesDocument open("(never closed \\");
  auto* s = NewItem<CPDFvString>(&open.doc(), nullptr);
  // The last byte is a backslash with nothing behind it to escape. It is counted, and the reading
  // stops there.
  EXPECT_EQ(s->Parse(0, open.file()), 15) << "the end of the file ends the string";
  auto* t = NewItem<CPDFvString>(&doc, nullptr);
  EXPECT_EQ(t->ParseText("(never closed"), 0);
  BytesDocument nestedOk("[[[1]]]");
  EXPECT_NE(ReadPDFobject(0, nestedOk.file(), &nestedOk.doc(), nullptr, length), nullptr);
  EXPECT_EQ(length, 7);
  // The limit covers everything above. A reader that went over the rest again at each of the
  // 100000 levels would need thousands of millions of steps.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
