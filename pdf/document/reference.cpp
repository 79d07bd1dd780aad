// CPDFvIndirect: reading "n g R" and resolving it through the document.
#include "pdf/document/reference.h"

#include <cstdio>
#include <string>

#include "pdf/document/document.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_file.h"

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

PDFoffset CPDFvIndirect::Parse(PDFoffset offset, CPDFvFile* file) {
  if (!IsDigit(ReadByteAt(offset, file))) return Took(0, 0);
  std::string token;
  PDFoffset at = offset + ReadTokenAt(offset, file, token);
  ObjectNumber(TokenToInt(token));
  at += SkipWhiteSpace(at, file);
  if (!IsDigit(ReadByteAt(at, file))) return Took(0, 0);
  at += ReadTokenAt(at, file, token);
  Generation(TokenToInt(token));
  at += SkipWhiteSpace(at, file);
  if (ReadByteAt(at, file) != 'R') return Took(0, 0);
  return Took(offset, at + 1 - offset);
}

PDFoffset CPDFvIndirect::ParseText(std::string_view text) {
  if (text.empty() || !IsDigit(static_cast<unsigned char>(text[0]))) return Took(0, 0);
  std::string_view token = LeadingToken(text);
  std::size_t at = token.size();
  ObjectNumber(TokenToInt(token));
  at += LeadingWhiteSpace(text.substr(at));
  if (at >= text.size() || !IsDigit(static_cast<unsigned char>(text[at]))) return Took(0, 0);
  token = LeadingToken(text.substr(at));
  at += token.size();
  Generation(TokenToInt(token));
  at += LeadingWhiteSpace(text.substr(at));
  if (at >= text.size() || text[at] != 'R') return Took(0, 0);
  return Took(0, static_cast<PDFoffset>(at + 1));
}

void CPDFvIndirect::Write(CPDFvSink& out) {
  char text[64];
  std::snprintf(text, sizeof text, " %d %d R\n", ObjectNumber(), Generation());
  out.WriteString(text);
}

CPDFvObject* CPDFvIndirect::SetTarget(CPDFvObject* target) {
  CPDFvObject* previous = m_target;
  m_target = target;
  return previous;
}

CPDFvObject* CPDFvIndirect::GetTarget() {
  if (m_target || !GetDocument()) return m_target;
  m_target = GetDocument()->LoadObject(ObjectNumber(), Generation());
  return m_target;
}
