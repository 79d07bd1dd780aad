// CPDFvArray: reading members through the factory, writing them in order.
#include "pdf/document/array.h"

#include "pdf/document/nesting.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/object_factory.h"
#include "pdf/syntax/pdf_file.h"

CPDFvItem* CPDFvArray::GetAt(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return m_values[static_cast<std::size_t>(i)];
}

PDFoffset CPDFvArray::Parse(PDFoffset offset, CPDFvFile* file) {
  if (ReadByteAt(offset, file) != '[') return Took(0, 0);
  qem::pdf::NestingScope scope(GetDocument());
  if (!scope) return Took(0, 0);
  RemoveAll();
  PDFoffset at = offset + 1;
  at += SkipWhiteSpace(at, file);
  for (;;) {
    const int c = ReadByteAt(at, file);
    if (c < 0) return Took(0, 0);  // the end of the file before ']'
    if (c == ']') break;
    PDFoffset length = 0;
    CPDFvItem* value = ReadPDFobject(at, file, GetDocument(), this, length);
    if (!value) return Took(0, 0);
    if (value->ItemType() != PDF_ITEM_NULL) Add(value);
    at += length;
    at += SkipWhiteSpace(at, file);
  }
  return Took(offset, at + 1 - offset);
}

PDFoffset CPDFvArray::ParseText(std::string_view text) {
  if (text.empty() || text[0] != '[') return Took(0, 0);
  qem::pdf::NestingScope scope(GetDocument());
  if (!scope) return Took(0, 0);
  RemoveAll();
  std::size_t at = 1;
  at += LeadingWhiteSpace(text.substr(at));
  while (at < text.size()) {
    if (text[at] == ']') return Took(0, static_cast<PDFoffset>(at + 1));
    PDFoffset length = 0;
    CPDFvItem* value = ReadPDFobjectFromText(text.substr(at), GetDocument(), this, length);
    if (!value) break;
    if (value->ItemType() != PDF_ITEM_NULL) Add(value);
    at += static_cast<std::size_t>(length);
    at += LeadingWhiteSpace(text.substr(at));
  }
  return Took(0, static_cast<PDFoffset>(at));
}

void CPDFvArray::Write(CPDFvSink& out) {
  out.WriteString("[");
  for (CPDFvItem* value : m_values) value->Write(out);
  out.WriteString("]\n");
}
