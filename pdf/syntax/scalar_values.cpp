// Readers and writers of the simple values.
#include "pdf/syntax/scalar_values.h"

#include <cmath>
#include <climits>
#include <cstring>
#include <string>

#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_file.h"
#include "platform/os/number_text.h"

namespace {

// A text shorter than the prefix compares unequal, as substr stops at its end; an empty text is
// fine.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

PDFoffset CPDFvBoolean::ParseText(std::string_view text) {
  // The comma operator stores the value before the length is returned. When neither keyword
  // matches, m_value keeps its former state.
  if (StartsWith(text, "true")) return m_value = true, Took(0, 4);
  if (StartsWith(text, "false")) return m_value = false, Took(0, 5);
  return Took(0, 0);
}

PDFoffset CPDFvBoolean::Parse(PDFoffset offset, CPDFvFile* file) {
  if (MatchAt("true", offset, file)) return m_value = true, Took(offset, 4);
  if (MatchAt("false", offset, file)) return m_value = false, Took(offset, 5);
  Length(0);
  return 0;
}

void CPDFvBoolean::Write(CPDFvSink& out) { out.WriteString(m_value ? "true\n" : "false\n"); }

PDFoffset CPDFvComment::ParseText(std::string_view text) {
  if (!StartsWith(text, "%")) return Took(0, 0);
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return Took(0, 0);  // needs its line end in text
  m_text.assign(text.substr(0, end));
  // The line end is not counted: "%abc" followed by a newline gives 4 and leaves the newline to
  // the caller.
  return Took(0, static_cast<PDFoffset>(end));
}

PDFoffset CPDFvComment::Parse(PDFoffset offset, CPDFvFile* file) {
  if (ReadByteAt(offset, file) != '%') return Took(0, 0);
  m_text.clear();
  PDFoffset n = 0;
  // Starts at the '%' itself, so the stored text includes it. A negative byte, the end of the
  // file, also ends the comment.
  for (int c = ReadByteAt(offset, file); c >= 0 && c != '\r' && c != '\n';
       c = ReadByteAt(offset + n, file)) {
    m_text.push_back(static_cast<char>(c));
    ++n;
  }
  return Took(offset, n);
}

void CPDFvComment::Write(CPDFvSink& out) {
  // The text holds no line end, so one must follow, or the next output would become part of the
  // comment.
  out.WriteString(m_text);
  out.WriteString("\n");
}

namespace {

// The name at the start of the buffer (which begins with '/'): its decoded text.
void ReadName(char* buffer, std::size_t count, std::string& text) {
  if (std::memchr(buffer, '#', count)) DecodeNameEscapes(buffer, count);
  // Starts behind the slash, which is itself a delimiter and would stop the loop at once. The
  // limit lets end reach 255: the slash and 254 bytes.
  std::size_t end = 1;
  while (end < count && end <= static_cast<std::size_t>(qem::pdf::kMaxNameBytes) &&
         !IsWhiteSpace(static_cast<unsigned char>(buffer[end])) &&
         !IsDelimiter(static_cast<unsigned char>(buffer[end]))) {
    ++end;
  }
  text.assign(buffer, end);
}

}  // namespace

PDFoffset CPDFvName::ParseText(std::string_view text) {
  if (!StartsWith(text, "/")) return Took(0, 0);
  // A copy, because ReadName may decode escapes in place and the view's bytes must stay as
  // written.
  std::string window(text.substr(0, qem::pdf::kMaxNameBytes + 1));
  ReadName(window.data(), window.size(), m_text);
  // The length counts the whole name as written, beyond the bytes kept.
  return Took(0, static_cast<PDFoffset>(1 + LeadingToken(text.substr(1)).size()));
}

PDFoffset CPDFvName::Parse(PDFoffset offset, CPDFvFile* file) {
  if (ReadByteAt(offset, file) != '/') return Took(0, 0);
  char window[qem::pdf::kMaxNameBytes + 1];
  const PDFoffset got = file->ReadAt(offset, window, sizeof window);
  // ReadAt can return a negative count, which would turn into a huge size if cast directly.
  ReadName(window, static_cast<std::size_t>(std::max<PDFoffset>(got, 0)), m_text);
  std::string token;
  const PDFoffset length = 1 + ReadTokenAt(offset + 1, file, token, 0);
  return Took(offset, length);
}

void CPDFvName::Write(CPDFvSink& out) {
  out.WriteString(m_text);
  out.WriteString("\n");
}

void CPDFvNumeric::SetToken(std::string_view token) {
  m_real = TokenToReal(token);
  m_integer = TokenToInt(token);
  // Only the point decides: "12" is an integer, while "12.0" is real and is written back with four
  // decimals.
  m_isInteger = token.find('.') == std::string_view::npos;
}

PDFoffset CPDFvNumeric::ParseText(std::string_view text) {
  const std::string_view token = LeadingToken(text);
  SetToken(token);
  return Took(0, static_cast<PDFoffset>(token.size()));
}

PDFoffset CPDFvNumeric::Parse(PDFoffset offset, CPDFvFile* file) {
  std::string token;
  const PDFoffset length = ReadTokenAt(offset, file, token);
  // With no token the former number stays, whereas ParseText passes even an empty token to
  // SetToken.
  if (length == 0) return Took(0, 0);
  SetToken(token);
  return Took(offset, length);
}

void CPDFvNumeric::Write(CPDFvSink& out) {
  const std::string text =
      (m_isInteger ? std::to_string(m_integer) : platform::FormatFixed(m_real, 4)) + " ";
  out.WriteString(text);
}

void CPDFvNumeric::SetInteger(int value) {
  m_integer = value;
  m_real = value;
  m_isInteger = true;
}

void CPDFvNumeric::SetReal(double value) {
  m_real = value;
  const double truncated = std::trunc(value);
  // Converting a double outside the int range is undefined, so the limits are tested before the
  // cast: 3e9 gives INT_MAX, -2.9 gives -2. NaN needs its own test, as it fails both comparisons.
  m_integer = std::isnan(truncated) ? 0
              : truncated >= INT_MAX ? INT_MAX
              : truncated <= INT_MIN ? INT_MIN
                                     : static_cast<int>(truncated);
  // Stays real even for a whole value, so 5.0 is written with decimals.
  m_isInteger = false;
}

void CPDFvFileInclude::Write(CPDFvSink& out) {
  // The leading newline puts the directive on its own line even after a value that ends without
  // one, such as a number.
  out.WriteString("\n#include ");
  out.WriteString(m_path);
  out.WriteString("\n");
}
