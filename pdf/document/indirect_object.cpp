// CPDFvObject: reading "n g obj <value> endobj" and writing it back.
#include "pdf/document/indirect_object.h"

#include <cstdio>
#include <string>

#include "pdf/document/nesting.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/object_factory.h"
#include "pdf/syntax/pdf_file.h"

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A number token of the object header: it starts with a digit and runs up to white space.
PDFoffset HeaderNumber(PDFoffset at, CPDFvFile* file, int& value) {
  if (!IsDigit(ReadByteAt(at, file))) return 0;
  std::string token;
  PDFoffset n = 0;
  for (int c = ReadByteAt(at, file); c >= 0 && !IsWhiteSpace(c); c = ReadByteAt(at + n, file)) {
    if (token.size() < 32) token.push_back(static_cast<char>(c));
    ++n;
  }
  value = TokenToInt(token);
  return n;
}

}  // namespace

PDFoffset CPDFvObject::Parse(PDFoffset offset, CPDFvFile* file) {
  qem::pdf::NestingScope scope(GetDocument());
  if (!scope) return Took(0, 0);
  PDFoffset at = offset + SkipWhiteSpace(offset, file);
  int number = 0;
  int generation = 0;
  PDFoffset n = HeaderNumber(at, file, number);
  if (n == 0) return Took(0, 0);
  at += n;
  at += SkipWhiteSpace(at, file);
  n = HeaderNumber(at, file, generation);
  if (n == 0) return Took(0, 0);
  at += n;
  at += SkipWhiteSpace(at, file);
  if (!MatchAt("obj", at, file)) return Took(0, 0);
  at += 3;
  at += SkipWhiteSpace(at, file);
  ObjectNumber(number);
  Generation(generation);
  PDFoffset length = 0;
  CPDFvItem* content = CreatePDFobject(at, file, GetDocument(), this);
  if (content) {
    const int type = content->ItemType();
    length = (type == PDF_ITEM_DICTIONARY || type == PDF_ITEM_STREAM) ? content->Length()
                                                                       : content->Parse(at, file);
  } else if (MatchAt("null", at, file)) {
    at += 4;
  }
  if (!content) return Took(0, 0);
  m_value = content;
  content->ObjectNumber(number);
  content->Generation(generation);
  at += length > 0 ? length : 0;
  at += SkipWhiteSpace(at, file);
  if (!MatchAt("endobj", at, file)) return Took(0, 0);
  return Took(offset, at + 6 - offset);
}

void CPDFvObject::Write(CPDFvSink& out) {
  char text[64];
  std::snprintf(text, sizeof text, "\n%d %d obj\n", ObjectNumber(), Generation());
  out.WriteString(text);
  if (m_value) m_value->Write(out);
  out.WriteString("endobj\n");
}
