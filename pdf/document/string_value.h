// CPDFvString: a PDF string, kept as lower-case hex digit pairs of its bytes whatever form it
// was read in, and always written in the hexadecimal form. In an encrypted document a string
// read from the file holds cipher text until it is first read (then it is decrypted once); a
// string the program made or set is plain, and every write encrypts it anew with the key of
// its object.
#pragma once

#include <string>
#include <string_view>

#include "pdf/syntax/item.h"

class CPDFvString final : public CPDFvItem {
 public:
  CPDFvString(CPDFDoc* doc, CPDFvItem* parent) : CPDFvItem(PDF_ITEM_STRING, doc, parent) {}
  // A literal string in parentheses (escapes, nesting, line continuations) or a hexadecimal
  // one in angle brackets. An unterminated string ends at the end of the file; in text it
  // reads as 0.
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  // "<hex>\n" with the hex text of GetWriteText.
  void Write(CPDFvSink& out) override;

  // The bytes: two hex digits a byte, a single last digit read as if followed by '0'. In an
  // encrypted document DecryptOnce runs first.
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

  // The hex text written: in an encrypted document a plain, encryptable string encrypted with
  // its object's key (the document notes a cipher step that fails, and the plain text is
  // given); else the hex text as it stands.
  std::string GetWriteText();
  // A string of the file decrypted with its object's key, once whatever the outcome; a failed
  // cipher step leaves the cipher text. Nothing for plain or unencryptable strings, or when the
  // document is not encrypted.
  void DecryptOnce();

  bool IsLiteral() const { return m_literal; }
  // Plain: made or set by the program, parsed from text, or decrypted; cipher text otherwise.
  bool IsPlain() const { return m_plain; }
  // Never encrypted (the trailer's /ID strings).
  void SetEncryptable(bool encryptable) { m_crypt = encryptable; }
  bool IsEncryptable() const { return m_crypt; }

 private:
  // Shared reader: the string at the start of the bytes; 0 when it is none, -1 unterminated.
  PDFoffset Read(std::string_view bytes, bool atEnd);

  bool m_crypt = true;
  bool m_plain = true;
  std::string m_hex;
  std::string m_textCache;
  bool m_literal = true;
};

// Lower-case hex digit pairs of the bytes, and the bytes of such pairs.
std::string BytesToHex(std::string_view bytes);
std::string HexToBytes(std::string_view hex);
