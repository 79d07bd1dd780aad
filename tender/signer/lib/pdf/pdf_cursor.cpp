/*
 * Reads PDF syntax from a byte buffer through one position that the readers share: lines, tokens,
 * strings, numbers and stream data. Each reader starts where the last one stopped, so the order of
 * calls decides what is read. The readers for the two string forms expect the opening bracket to
 * be consumed already, for example by nextToken. The end of the data ends a read quietly with what
 * was found, a wrong hex digit throws, and a failed check is only printed.
 */
#include "tender/signer/lib/pdf/pdf_cursor.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "tender/libs/util/console.h"
#include "tender/signer/lib/pdf/pdf_exception.h"

namespace tenmark {

namespace {

bool isLineEnd(unsigned char byte) { return byte == '\r' || byte == '\n'; }
bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }
bool isLetter(unsigned char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
bool isNumberByte(unsigned char byte) { return isDigit(byte) || byte == '+' || byte == '-' || byte == '.'; }
bool isHexDigit(unsigned char byte) {
  return isDigit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}
// A name has no closing mark, so it ends before a delimiter or a byte that pdfBelow puts under
// 0x21. That byte is not consumed.
bool endsName(unsigned char byte) {
  switch (byte) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return pdfBelow(byte, 0x21);
  }
}
// Expects a byte that isHexDigit accepts; others would give a meaningless number. 'a' and 'A' both
// give 10.
int hexValue(unsigned char byte) {
  if (isDigit(byte)) return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return byte - 'A' + 10;
}

}  // namespace

void PdfCursor::load(const void* data, std::size_t length) {
  m_data = pelmo::ByteString(data, length);
  m_position = 0;
}

pelmo::ByteString& PdfCursor::readLine(pelmo::ByteString& out, bool keepPosition) {
  const std::size_t start = m_position;
  out.clear();
  while (m_position < size() && !pdfBelow(m_data[m_position], 0x20)) ++m_position;
  out.appendBytes(m_data.data() + start, m_position - start);
  skipToNextLine();
  // Lets a caller look at the line and read it again.
  if (keepPosition) m_position = start;
  return out;
}

void PdfCursor::skipToNextLine() {
  while (m_position < size() && !isLineEnd(m_data[m_position])) ++m_position;
  if (m_position >= size()) return;
  const unsigned char end = m_data[m_position++];
  // CR LF and LF CR count as one line end. Two equal bytes are two ends, so an empty line is not
  // swallowed.
  if (m_position < size() && isLineEnd(m_data[m_position]) && m_data[m_position] != end) ++m_position;
}

// From the start of a line this goes to the start of the line before; from inside a line, to that
// line's own start. In "ab\r\ncd" position 4 leads to 0 and position 6 to 4.
void PdfCursor::backToPreviousLine() {
  if (m_position <= 2) {
    m_position = 0;
    return;
  }
  const unsigned char last = m_data[m_position - 1], before = m_data[m_position - 2];
  // Steps over the line end just before the position first, both bytes of a pair, or the loop
  // below would stop at once.
  m_position -= ((last == '\n' && before == '\r') || (last == '\r' && before == '\n')) ? 2 : 1;
  while (m_position > 0 && !isLineEnd(m_data[m_position - 1])) --m_position;
}

void PdfCursor::skipWhitespace() {
  while (m_position < size() && pdfBelow(m_data[m_position], 0x21)) ++m_position;
}

void PdfCursor::skipWhitespaceAndComments() {
  while (m_position < size()) {
    // A comment runs to the end of its line, and what follows may be blank or another comment, so
    // the loop tests again.
    if (m_data[m_position] == '%')
      skipToNextLine();
    else if (pdfBelow(m_data[m_position], 0x21))
      ++m_position;
    else
      break;
  }
}

// An empty token means the end of the data. The first byte decides the kind: "/Type/Page" gives
// "/Type" and then "/Page", while "obj12" gives "obj" and then "12".
pelmo::ByteString& PdfCursor::nextToken(pelmo::ByteString& token, bool skipComments) {
  if (skipComments)
    skipWhitespaceAndComments();
  else
    skipWhitespace();
  token.clear();
  if (m_position >= size()) return token;
  const std::size_t start = m_position;
  // The first byte is taken whatever it is, so each call moves on and a lone delimiter such as "["
  // is a token by itself.
  const unsigned char first = m_data[m_position++];
  if (first == '/') {
    while (m_position < size() && !endsName(m_data[m_position])) ++m_position;
  } else if (isNumberByte(first)) {
    while (m_position < size() && isNumberByte(m_data[m_position])) ++m_position;
  } else if (isLetter(first)) {
    while (m_position < size() && isLetter(m_data[m_position])) ++m_position;
  } else if ((first == '<' || first == '>') && m_position < size() && m_data[m_position] == first) {
    // Only a doubled bracket is joined: "<<" is one token, while "<48>" starts with the token "<",
    // after which readHexString can take over.
    ++m_position;
  }
  token.appendBytes(m_data.data() + start, m_position - start);
  return token;
}

void PdfCursor::readLiteral(pelmo::ByteString& out) {
  out.clear();
  // The opening bracket is already consumed and counts as the first level. Inner pairs stay in the
  // text, so "a(b)c)" gives "a(b)c".
  int depth = 1;
  while (m_position < size()) {
    const unsigned char byte = m_data[m_position++];
    if (byte == '\\') {
      if (m_position >= size()) break;
      const unsigned char next = m_data[m_position++];
      switch (next) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '(': case ')': case '\\': out += static_cast<char>(next); break;
        case '\r': case '\n': break;
        default:
          if (next >= '0' && next <= '7') {
            unsigned value = next - '0';
            // Takes at most two more digits after the first, fewer if another byte comes: "\101"
            // gives 65, the letter A. "\777" is 511, and the mask below keeps 255.
            for (int i = 0; i < 2 && m_position < size() && m_data[m_position] >= '0' && m_data[m_position] <= '7'; ++i)
              value = value * 8 + (m_data[m_position++] - '0');
            out += static_cast<char>(value & 0xFF);
          } else {
            out += '\0';
          }
      }
    } else if (byte == '(') {
      ++depth;
      out += '(';
    } else if (byte == ')') {
      // The bracket that closes the string is consumed but not added to the text.
      if (depth == 1) return;
      --depth;
      out += ')';
    } else {
      out += static_cast<char>(byte);
    }
  }
}

void PdfCursor::readHexString(pelmo::ByteString& out) {
  pelmo::ByteString digits;
  while (m_position < size()) {
    const unsigned char byte = m_data[m_position++];
    if (byte == '>') break;
    // Testing here makes a wrong digit a PdfException; hexDecode would throw std::invalid_argument
    // for it. Blanks pass, as hexDecode skips them.
    if (!isHexDigit(byte) && !pdfBelow(byte, 0x21)) throw PdfException("readHexString hex value expected");
    digits += static_cast<char>(byte);
  }
  out = hexDecode(digits);
}

void PdfCursor::readStream(pelmo::ByteString& out, std::size_t length) {
  out.clear();
  // Relies on the position not lying past the end, since the unsigned difference would wrap to a
  // huge number.
  std::size_t available = size() - m_position;
  if (available < length) {
    pelmo::printMessage("readStream", "len");
    // A stream shorter than promised is reported and cut to what is there, so the caller may get
    // fewer bytes than it asked for.
    length = available;
  }
  out.appendBytes(m_data.data() + m_position, length);
  m_position += length;
}

// Reads digits only, with no sign. Without a digit the result is 0 and the position stays behind
// the skipped blanks.
void PdfCursor::readInt(long& out) {
  skipWhitespace();
  pelmo::ByteString digits;
  while (m_position < size() && isDigit(m_data[m_position])) digits += static_cast<char>(m_data[m_position++]);
  out = std::atol(digits.c_str());
}

// Unlike nextToken this keeps letters and digits together, so "obj12" is one word. The result is
// empty when neither comes next.
void PdfCursor::readWord(pelmo::ByteString& out) {
  out.clear();
  skipWhitespace();
  while (m_position < size() && (isLetter(m_data[m_position]) || isDigit(m_data[m_position])))
    out += static_cast<char>(m_data[m_position++]);
}

void PdfCursor::check(const char* token) {
  skipWhitespace();
  const pelmo::ByteString wanted(token);
  std::string error;
  if (m_position + wanted.size() >= size()) {
    error = std::string("PdfCursor::check () : token too long : ") + token;
  } else {
    // The position moves along with the comparison: after a match it stands behind the token,
    // after a mismatch on the first byte that differs.
    for (std::size_t i = 0; i < wanted.size(); ++i, ++m_position) {
      if (m_data[m_position] != wanted[i]) {
        error = std::string("PdfCursor::check () : token not found : ") + token;
        break;
      }
    }
  }
  if (error.empty()) return;
  // The exception is built for its message and not thrown, so the caller goes on and has no result
  // to test.
  const PdfException report(*this, error);
  std::cerr << report.message << std::endl;
}

void PdfCursor::trimTrailingZeros() {
  std::size_t end = size();
  while (end > 0 && m_data[end - 1] == 0) --end;
  m_data.resize(end);
  // Leaves the position at the new end, from where backToPreviousLine can walk back. Data of
  // nothing but zeros becomes empty, with position 0.
  m_position = end;
}

pelmo::ByteString hexDecode(const pelmo::ByteString& text) {
  pelmo::ByteString out;
  // Holds the first digit of a pair until the second comes; -1 means none is waiting, as 0 is a
  // valid digit.
  int high = -1;
  for (unsigned char byte : text) {
    if (!pdfBelow(byte, 0x21)) {
      if (!isHexDigit(byte)) throw std::invalid_argument("hexDecode: not a hex digit");
      if (high < 0) {
        high = hexValue(byte);
      } else {
        out += static_cast<char>(high * 16 + hexValue(byte));
        high = -1;
      }
    }
  }
  // A last digit without a partner counts as if a 0 followed: "ABC" gives the bytes AB and C0.
  if (high >= 0) out += static_cast<char>(high * 16);
  return out;
}

}  // namespace tenmark
