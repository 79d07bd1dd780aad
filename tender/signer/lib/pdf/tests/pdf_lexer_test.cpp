// The byte scanner and the standard security handler: tokens, strings, lines, checks, the hex
// decoder, and the keys against qpdf's.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tender/signer/lib/pdf/pdf_cursor.h"
#include "tender/signer/lib/pdf/pdf_exception.h"
#include "tender/signer/lib/pdf/pdf_security.h"
#include "tender/signer/lib/pdf/tests/pdf_fixtures.h"

namespace {

using pelmo::ByteString;
using tenmark::PdfCursor;

// Callers pass temporary strings that are gone before the first read, so the cursor has to hold
// its own copy of the bytes, and that copy must survive the return by value.
PdfCursor cursorOver(const std::string& text) {
  PdfCursor cursor;
  cursor.load(text.data(), text.size());
  return cursor;
}

// An empty token marks the end of input and ends the loop, so the scanner must not return one in
// the middle of a text.
std::vector<std::string> tokensOf(const std::string& text) {
  PdfCursor cursor = cursorOver(text);
  std::vector<std::string> tokens;
  ByteString token;
  while (!cursor.nextToken(token).empty()) tokens.push_back(token.toStdString());
  return tokens;
}

TEST(PdfCursor, Tokenises) {
  // Doubled angle brackets are one token, single ones stand alone, so a hex string arrives as "<",
  // digits, ">". Names keep their slash and the undecoded #20, and signs or dots do not split a
  // word such as -1.5+2.
  const struct {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"12 0 R", {"12", "0", "R"}},
      {"/Name[1]", {"/Name", "[", "1", "]"}},
      {"<<>>", {"<<", ">>"}},
      {"/A#20b/C<4142>", {"/A#20b", "/C", "<", "4142", ">"}},
      {"-1.5+2 true{", {"-1.5+2", "true", "{"}},
      {"/N\xe4x", {"/N", "x"}},  // 0xE4 counts as white space
  };
  for (const auto& c : cases) EXPECT_EQ(tokensOf(c.text), c.tokens) << c.text;
}

TEST(PdfCursor, ReadsLiteralAndHexStrings) {
  // The body starts behind the opening parenthesis, which the caller has already consumed. Inner
  // pairs are counted, so "a(b)c)" ends at the last parenthesis. Octal escapes take one to three
  // digits, and a string that is not closed runs to the end of input. The explicit length 4 keeps
  // a zero byte at which the plain constructor would stop.
  const struct {
    const char* body;
    std::string bytes;
  } literals[] = {
      {"a(b)c)", "a(b)c"},        {"a\\)b)", "a)b"},           {"\\101\\12\\7)", std::string("A\n\x07")},
      {"x\\\r\ny)", "x\ny"},      {"\\n\\t\\\\\\q)", std::string("\n\t\\\0", 4)},
      {"open to the end", "open to the end"},
  };
  for (const auto& c : literals) {
    PdfCursor cursor = cursorOver(c.body);
    ByteString out;
    cursor.readLiteral(out);
    EXPECT_EQ(out.toStdString(), c.bytes) << c.body;
  }
  // An odd last digit is the high half of a byte: 414 becomes 41 40. The closing bracket is
  // consumed, so the next token is "rest".
  PdfCursor hex = cursorOver("414>rest");
  ByteString out;
  hex.readHexString(out);
  EXPECT_EQ(out.toStdString(), std::string("\x41\x40"));
  ByteString word;
  EXPECT_EQ(hex.nextToken(word).toStdString(), "rest");
  PdfCursor spaced = cursorOver("41 \xe4 42\n43>");
  // out still holds the two bytes from above; readHexString() replaces them and does not append.
  spaced.readHexString(out);
  EXPECT_EQ(out.toStdString(), "ABC");
  PdfCursor bad = cursorOver("41z2>");
  // Caught by hand and not with EXPECT_THROW, because the message is compared too.
  try {
    bad.readHexString(out);
    ADD_FAILURE() << "no exception";
  } catch (const tenmark::PdfException& e) {
    EXPECT_EQ(e.message.toStdString(), "readHexString hex value expected");
  }
}

TEST(PdfCursor, ReadsLinesAndStepsBack) {
  PdfCursor cursor = cursorOver("first\xe4rest of it\r\nsecond\n\rthird");
  ByteString line;
  // The byte 0xE4 counts as white space and ends the returned text, yet the whole line is
  // consumed: the next read starts at "second".
  EXPECT_EQ(cursor.readLine(line).toStdString(), "first");
  // With true as second argument the line is read but the position stays, so the next call returns
  // the same line.
  EXPECT_EQ(cursor.readLine(line, true).toStdString(), "second");
  EXPECT_EQ(cursor.readLine(line).toStdString(), "second");
  // The pair "\n\r" passes as one break; no empty line comes between "second" and "third".
  EXPECT_EQ(cursor.readLine(line).toStdString(), "third");
  EXPECT_TRUE(cursor.atEnd());
  // From the end of the text the step goes to the start of the last line. From the start of a line
  // it goes to the start of the one before.
  cursor.backToPreviousLine();
  EXPECT_EQ(cursor.readLine(line, true).toStdString(), "third");
  cursor.backToPreviousLine();
  EXPECT_EQ(cursor.readLine(line, true).toStdString(), "second");
  // Inside the first line there is no earlier one, so the step ends at 0 and does not run below
  // it.
  cursor.setPosition(2);
  cursor.backToPreviousLine();
  EXPECT_EQ(cursor.position(), 0u);

  PdfCursor numbers = cursorOver("  00123abc 17 obj");
  long value = -1;
  // Leading blanks are skipped and leading zeros do not make the number octal. Reading stops at
  // the first other character, which is left for readWord().
  numbers.readInt(value);
  EXPECT_EQ(value, 123);
  numbers.readWord(line);
  EXPECT_EQ(line.toStdString(), "abc");
  numbers.readInt(value);
  numbers.readWord(line);
  EXPECT_EQ(value, 17);
  EXPECT_EQ(line.toStdString(), "obj");
  PdfCursor none = cursorOver("x");
  none.readInt(value);
  // Without digits the result is 0, not the 17 left from the call before; a caller can't tell this
  // from a real zero.
  EXPECT_EQ(value, 0);
}

TEST(PdfCursor, CheckReportsAndMovesToThePreviousLine) {
  const std::string text = "line one\nline two\ntrail";
  PdfCursor tooLong = cursorOver(text);
  // The 23 bytes leave 5 from position 18, fewer than the 7 of "trailer". check() reports this on
  // stderr and moves back from the line at 18 to the one at 9.
  tooLong.setPosition(text.size() - 5);
  testing::internal::CaptureStderr();
  tooLong.check("trailer");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PdfCursor::check () : token too long : trailer\n");
  EXPECT_EQ(tooLong.position(), 9u);  // the start of the line before the one where it stopped

  PdfCursor notFound = cursorOver("aaa\nbbb\n[ 1 2 3 ] and more to read");
  // Position 8 is the "[" that opens the third line; after the mismatch the cursor goes to 4, the
  // start of "bbb".
  notFound.setPosition(8);
  testing::internal::CaptureStderr();
  notFound.check("<<");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PdfCursor::check () : token not found : <<\n");
  EXPECT_EQ(notFound.position(), 4u);

  PdfCursor good = cursorOver("  trailer\n<<");
  good.check("trailer");
  // Two blanks are skipped and seven letters matched, so the cursor stands on the line break right
  // behind the token.
  EXPECT_EQ(good.position(), 9u);
}

TEST(PdfCursor, ExceptionContextAndStreamsAndZeros) {
  PdfCursor early = cursorOver("%PDF-1.4\nshort\n");
  early.setPosition(12);
  // Position 12 in a text of 15 bytes has too little around it for an excerpt, so the context
  // stays empty.
  EXPECT_TRUE(tenmark::PdfException(early, "x").context.empty());

  std::string text(150, 'a');
  text += "\rline\r";
  text += std::string(150, 'b');
  PdfCursor late = cursorOver(text);
  late.setPosition(154);
  const tenmark::PdfException e(late, "x");
  // Building the exception moves the cursor back to the start of its line, from 154 to 151. The
  // context is the 200 bytes from 51 to 250, with CR turned into LF. Index 99 is therefore offset
  // 150, the break in front of "line".
  EXPECT_EQ(late.position(), 151u);
  ASSERT_EQ(e.context.size(), 200u);
  EXPECT_EQ(e.context.toStdString().substr(99, 6), "\nline\n");

  PdfCursor stream = cursorOver("abcdef");
  ByteString out;
  testing::internal::CaptureStdout();
  // Ten bytes are asked for and six are left: the shortage is printed, and the six are still
  // delivered.
  stream.readStream(out, 10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "readStream : len\n");
  EXPECT_EQ(out.toStdString(), "abcdef");

  // The length 9 is given because the text holds three zero bytes. After trimming, the cursor
  // stands at the new end, where peek() returns 0.
  PdfCursor zeros = cursorOver(std::string("%%EOF\n\0\0\0", 9));
  zeros.trimTrailingZeros();
  EXPECT_EQ(zeros.size(), 6u);
  EXPECT_EQ(zeros.position(), 6u);
  EXPECT_EQ(zeros.peek(), 0);
}

TEST(PdfHexDecode, PairsDigitsAndRefusesOthers) {
  // White space between digits is skipped and a single last digit is padded with a zero, as in the
  // cursor's hex strings.
  EXPECT_EQ(tenmark::hexDecode(ByteString("41 42\n4")).toStdString(), std::string("AB\x40"));
  EXPECT_EQ(tenmark::hexDecode(ByteString("fF")).toStdString(), "\xff");
  // This decoder throws std::invalid_argument, whereas the cursor's readHexString() throws
  // PdfException; callers have to catch the matching type.
  EXPECT_THROW(tenmark::hexDecode(ByteString("4g")), std::invalid_argument);
  EXPECT_EQ(tenmark::pdfPadString().size(), 32u);
  EXPECT_EQ(tenmark::pdfPadString()[0], 0x28);
  EXPECT_EQ(tenmark::pdfPadString()[31], 0x7A);
}

std::string hexOf(const ByteString& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would give a negative index.
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// 17 is the length of "Encryption key = "; the key runs from there to the line end. When the label
// is missing, the whole output is returned, so that the failed comparison shows what qpdf said.
std::string qpdfKey(const std::string& file) {
  const auto shown = qem::testing::RunCommand({"qpdf", "--show-encryption-key", "--show-encryption", file});
  const auto at = shown.output.find("Encryption key = ");
  if (at == std::string::npos) return shown.output;
  return shown.output.substr(at + 17, shown.output.find('\n', at) - at - 17);
}

TEST(PdfSecurity, KeysAgreeWithQpdf) {
  // qpdf writes P = -4 and the O entry that the owner password gives; the ID comes from the file.
  for (const char* name : {"r2.pdf", "r3.pdf"}) {
    const std::string file = tenmark::pdf_test::fixture(name);
    // File name and script travel as arguments $1 and $2, so neither needs quoting inside the
    // shell line; the second "sh" fills $0. The script prints O, P, R, Length and the first ID
    // part in the order that sscanf reads them.
    const auto dumped = qem::testing::RunCommand({"sh", "-c",
                                                  "qpdf --json=2 --json-key=qpdf --decode-level=none \"$1\" | python3 -c \"$2\"",
                                                  "sh", file,
                                                  "import json,sys;d=json.load(sys.stdin)['qpdf'][1];t=d['trailer']['value'];"
                                                  "r=t['/Encrypt'];e=d['obj:'+r]['value'] if isinstance(r,str) else r;"
                                                  "h=lambda s:(s[2:] if s.startswith('b:') else s[2:].encode('latin-1').hex());"
                                                  "print(h(e['/O']),e['/P'],e['/R'],e.get('/Length',40),h(t['/ID'][0]))"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
    // %199s leaves the last of the 200 bytes for the terminating zero.
    char owner[200] = {}, id[200] = {};
    tenmark::EncryptParams params;
    ASSERT_EQ(std::sscanf(dumped.output.c_str(), "%199s %d %d %d %199s", owner, &params.permissions,
                          &params.revision, &params.length, id),
              5)
        << dumped.output;
    params.owner = tenmark::hexDecode(ByteString(owner));
    params.fileId = tenmark::hexDecode(ByteString(id));
    EXPECT_EQ(params.permissions, -4);
    const ByteString key = params.computeKey();
    // Revision 3 was made with 128 bits, which is 16 bytes, and revision 2 with 40 bits, which is
    // 5.
    EXPECT_EQ(key.size(), params.revision == 3 ? 16u : 5u) << name;
    EXPECT_EQ(hexOf(key), qpdfKey(file)) << name;
  }
}

TEST(PdfSecurity, ObjectKeyAndCipher) {
  // An empty document key stands for an unencrypted file and must stay empty, since applyKey()
  // takes an empty key as nothing to do.
  EXPECT_TRUE(tenmark::objectKey(ByteString(), 7, 0).empty());
  const ByteString five("\x01\x02\x03\x04\x05");
  // The object key is five bytes longer than the document key but at most 16: 5 gives 10, and 16
  // stays 16. Number and generation both enter it, as the two inequalities below show.
  EXPECT_EQ(tenmark::objectKey(five, 7, 0).size(), 10u);
  EXPECT_EQ(tenmark::objectKey(ByteString("0123456789abcdef"), 7, 0).size(), 16u);
  EXPECT_FALSE(tenmark::objectKey(five, 7, 0) == tenmark::objectKey(five, 8, 0));
  EXPECT_FALSE(tenmark::objectKey(five, 7, 0) == tenmark::objectKey(five, 7, 1));
  // RC4 with key "Key" over "Plaintext" (the cipher's published test vector).
  ByteString text("Plaintext");
  tenmark::applyKey(text, ByteString("Key"));
  EXPECT_EQ(hexOf(text), "bbf316e8d940af0ad3");
  // RC4 is its own inverse, so applying the same key again, in place, restores the text.
  tenmark::applyKey(text, ByteString("Key"));
  EXPECT_EQ(text.toStdString(), "Plaintext");
  tenmark::applyKey(text, ByteString());
  EXPECT_EQ(text.toStdString(), "Plaintext");
}

}  // namespace
