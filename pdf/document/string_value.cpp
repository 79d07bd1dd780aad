// CPDFvString: literal and hexadecimal forms, escapes and the hex text.
#include "pdf/document/string_value.h"

#include <algorithm>

#include "pdf/document/document.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_file.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;  // white space kept inside a hex string reads as a digit of value 0
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

std::string BytesToHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    // The cast keeps a byte from 0x80 up from being a negative number where char is signed; the
    // shift would then index outside the digit table. Byte 0xE9 gives 14 and 9, so "e9".
    const auto v = static_cast<unsigned char>(b);
    hex.push_back(kDigits[v >> 4]);
    hex.push_back(kDigits[v & 15]);
  }
  return hex;
}

std::string HexToBytes(std::string_view hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2 + 1);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    // An odd count leaves the last digit without a partner, and 0 takes its place: "414" becomes
    // the bytes 0x41 and 0x40.
    const int low = i + 1 < hex.size() ? HexDigit(hex[i + 1]) : 0;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

// Works on a prefix of the input and changes the members only once the whole string has been seen,
// so a caller that gets -1 can call again with more bytes from the same start. With atEnd true it
// does not answer -1: an unterminated string then takes all the bytes. The count returned includes
// the delimiters: the seven characters (a\051) give 7 and the hex text "6129".
PDFoffset CPDFvString::Read(std::string_view bytes, bool atEnd) {
  if (bytes.empty()) return 0;
  if (bytes[0] == '<') {
    const std::size_t close = bytes.find('>', 1);
    if (close == std::string_view::npos && !atEnd) return -1;
    const std::size_t end = close == std::string_view::npos ? bytes.size() : close + 1;
    m_hex.assign(bytes.substr(1, (close == std::string_view::npos ? bytes.size() : close) - 1));
    m_literal = false;
    return static_cast<PDFoffset>(end);
  }
  if (bytes[0] != '(') return 0;
  std::string value;
  int depth = 0;
  std::size_t i = 1;
  bool closed = false;
  while (i < bytes.size()) {
    const char c = bytes[i++];
    // Inner parentheses belong to the value and must balance; only a closing one at depth 0 ends
    // the string. Escaped ones are taken in the backslash branch and leave the depth alone.
    if (c == '(') {
      ++depth;
      value.push_back(c);
    } else if (c == ')') {
      if (depth == 0) {
        closed = true;
        break;
      }
      --depth;
      value.push_back(c);
    } else if (c == '\\') {
      // The input stops between the backslash and its character. Unless this is the end of the
      // file, the result is -1 and the escape is read again in full.
      if (i >= bytes.size()) break;
      const char e = bytes[i++];
      switch (e) {
        case 'n': value.push_back('\n'); break;
        case 'r': value.push_back('\r'); break;
        case 't': value.push_back('\t'); break;
        case 'b': value.push_back('\b'); break;
        case 'f': value.push_back('\f'); break;
        case '\r': case '\n': break;  // line continuation
        default:
          // Here i is already past the first digit, so the other two are at i and i + 1. A first
          // digit above 3 would exceed one byte; \051 gives 0 * 64 + 5 * 8 + 1 = 41, a closing
          // parenthesis. Other escapes keep the character and drop the backslash.
          if (e >= '0' && e <= '3' && i + 1 < bytes.size() && IsOctal(bytes[i]) && IsOctal(bytes[i + 1])) {
            value.push_back(static_cast<char>((e - '0') * 64 + (bytes[i] - '0') * 8 + (bytes[i + 1] - '0')));
            i += 2;
          } else {
            value.push_back(e);
          }
      }
    } else {
      value.push_back(c);
    }
  }
  if (!closed && !atEnd) return -1;
  m_hex = BytesToHex(value);
  m_literal = true;
  return static_cast<PDFoffset>(i);
}

PDFoffset CPDFvString::ParseText(std::string_view text) {
  const PDFoffset n = Read(text, false);
  return Took(0, std::max<PDFoffset>(n, 0));
}

PDFoffset CPDFvString::Parse(PDFoffset offset, CPDFvFile* file) {
  const int first = ReadByteAt(offset, file);
  if (first != '(' && first != '<') return Took(0, 0);
  // Bytes of the file: cipher text in an encrypted document until decrypted.
  m_plain = false;
  // Read in growing pieces: a string ends at its closing character or at the end of the file.
  PDFoffset want = 256;
  // Each pass reads again from the offset, because Read keeps no state between calls. A string of
  // 300 bytes gives -1 with 256 bytes and is complete with 1024. The loop ends at the latest when
  // a read comes back short, since Read then accepts what there is.
  for (;;) {
    std::string bytes(static_cast<std::size_t>(want), '\0');
    const PDFoffset got = file->ReadAt(offset, bytes.data(), want);
    const bool atEnd = got < want;
    bytes.resize(static_cast<std::size_t>(std::max<PDFoffset>(got, 0)));
    const PDFoffset n = Read(bytes, atEnd);
    if (n >= 0) return Took(offset, n);
    want *= 4;
  }
}

void CPDFvString::Write(CPDFvSink& out) {
  out.WriteString("<");
  out.WriteString(GetWriteText());
  out.WriteString(">\n");
}

void CPDFvString::DecryptOnce() {
  if (!m_crypt || m_plain) return;
  CPDFDoc* doc = GetDocument();
  // Returns with m_plain still false, so the one attempt is not used up while the document does
  // not count as encrypted.
  if (!doc || !doc->IsEncrypted()) return;
  m_plain = true;  // never decrypted twice, whatever the outcome
  std::string bytes = HexToBytes(m_hex);
  if (bytes.empty()) return;
  if (doc->DecipherBytes(ObjectNumber(), Generation(), false, bytes)) m_hex = BytesToHex(bytes);
}

std::string CPDFvString::GetWriteText() {
  CPDFDoc* doc = GetDocument();
  // Cipher text that was never decrypted goes out unchanged; encrypting it here would encrypt it
  // twice. For a plain string the work is done on a copy and m_hex stays plain, so repeated writes
  // start from the same bytes.
  if (!m_crypt || !m_plain || !doc || !doc->IsEncrypted()) return m_hex;
  std::string bytes = HexToBytes(m_hex);
  if (bytes.empty()) return m_hex;
  if (!doc->CipherBytes(ObjectNumber(), Generation(), bytes)) {
    doc->NoteCipherFailure();
    return m_hex;
  }
  return BytesToHex(bytes);
}

std::string CPDFvString::GetText() {
  DecryptOnce();
  m_textCache = HexToBytes(m_hex);
  return m_textCache;
}

std::string CPDFvString::GetHex() {
  DecryptOnce();
  return m_hex;
}

void CPDFvString::SetText(std::string_view literal) {
  std::string value;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if (c != '\\') {
      value.push_back(c);
      continue;
    }
    if (i + 1 >= literal.size()) break;
    const char e = literal[++i];
    if (e == '(' || e == ')' || e == '\\') {
      value.push_back(e);
    } else if (e == 'b') {
      value.push_back('\b');
    } else if (e == 'f') {
      value.push_back('\f');
    } else if (e == 'n') {
      value.push_back('\n');
    } else if (e == 'r') {
      value.push_back('\r');
    } else if (e == 't') {
      value.push_back('\t');
    } else if (e >= '0' && e <= '3' && i + 2 < literal.size() && IsOctal(literal[i + 1]) &&
               IsOctal(literal[i + 2])) {
      value.push_back(static_cast<char>((e - '0') * 64 + (literal[i + 1] - '0') * 8 + (literal[i + 2] - '0')));
      i += 2;
    } else {
      break;  // an escape of no listed kind ends the value
    }
  }
  m_hex = BytesToHex(value);
  m_literal = true;
  m_plain = true;
}

void CPDFvString::SetBytes(std::string_view bytes) {
  m_hex = BytesToHex(bytes);
  m_literal = false;
  // Marks the new bytes as plain, so that DecryptOnce does not run the cipher over them if the
  // string had come from an encrypted file.
  m_plain = true;
}
