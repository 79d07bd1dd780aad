// CPDFvString: a PDF string, kept as lower-case hex digit pairs of its bytes whatever form it
// was read in, and always written in the hexadecimal form.
#pragma once

#include <string>
#include <string_view>

#include "pdf/item.h"

class CPDFvString final : public CPDFvItem {
 public:
  CPDFvString(CPDFDoc* doc, CPDFvItem* parent) : CPDFvItem(PDF_ITEM_STRING, doc, parent) {}
  // A literal string in parentheses (escapes, nesting, line continuations) or a hexadecimal
  // one in angle brackets. An unterminated string ends at the end of the file; in text it
  // reads as 0.
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  // "<hex>\n".
  void Write(CPDFvSink& out) override;

  // The bytes: two hex digits a byte, a single last digit read as if followed by '0'. In an
  // encrypted document the first read of a string read from the file decrypts it through the
  // document's kit object (a signature's /Contents and a cross-reference stream's strings are
  // stored plain).
  std::string GetText();
  // The viewer's and connector's names.
  std::string GetDecodedText() { return GetText(); }
  std::string GetHex();
  std::string GetRawText() { return GetHex(); }
  // From the contents of a literal string as written between the parentheses: \( \) \\ \b \f
  // \n \r \t and \ddd (first digit 0 to 3); any other escape, or a backslash at the end, ends
  // the value there.
  void SetText(std::string_view literal);
  // The bytes themselves.
  void SetBytes(std::string_view bytes);

  bool IsLiteral() const { return m_literal; }
  bool IsProcessed() const { return m_processed; }

 private:
  void MarkProcessed();
  bool StoredEncrypted();
  // Shared reader: the string at the start of the bytes; 0 when it is none, -1 unterminated.
  PDFoffset Read(std::string_view bytes, bool atEnd);

  bool m_crypt = true;
  bool m_processed = false;
  std::string m_hex;
  std::string m_textCache;
  bool m_literal = true;
};

// Lower-case hex digit pairs of the bytes, and the bytes of such pairs.
std::string BytesToHex(std::string_view bytes);
std::string HexToBytes(std::string_view hex);
