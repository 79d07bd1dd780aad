// CPDFDoc: the quick check of a file before it is loaded, and the consistency check of the
// trailers after a load, with the last-error codes they set.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "core/base/log.h"
#include "pdf/document/document.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/document/trailer.h"
#include "pdf/document/xref.h"

namespace {

// Judges a file by its first and last 20 bytes without parsing it, and separately examines the
// trailers that a load left in the document. Both checks report through m_lastError: PreLoad
// resets it before testing, while CheckTrailers writes only failures, so intact trailers leave an
// earlier code standing.
CqemLog& CheckLog() {
  static CqemLog log;
  return log;
}

// At the end of the file this leaves room for the five-byte mark and up to 15 white-space bytes
// after it.
constexpr std::size_t kProbeBytes = 20;

// "%PDF-1." with P, D and F in either case.
bool IsPdfHeader(std::string_view bytes) {
  static constexpr std::string_view kHeader = "%pdf-1.";
  if (bytes.size() < kHeader.size()) return false;
  for (std::size_t i = 0; i < kHeader.size(); ++i) {
    char c = bytes[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kHeader[i]) return false;
  }
  return true;
}

// "%%EOF" followed only by white space at the end of the bytes.
bool EndsWithEofMark(std::string_view bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && IsWhiteSpace(static_cast<unsigned char>(bytes[end - 1]))) --end;
  static constexpr std::string_view kMark = "%%EOF";
  // The size test comes first because the unsigned subtraction would wrap on shorter input. With
  // 20 bytes ending in "%%EOF\r\n", end is 18 and bytes 13 to 17 are compared.
  return end >= kMark.size() && bytes.substr(end - kMark.size(), kMark.size()) == kMark;
}

}  // namespace

bool CPDFDoc::PreLoad(const char* path) {
  CheckLog().Write("PDFdoc.PreLoad started");
  // Whatever was loaded before is dropped even if the new path is null or cannot be opened.
  Close();
  m_status = -1;
  m_lastError = qem::pdf::kErrorNone;
  m_documentPath = path ? path : "";
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    m_lastError = qem::pdf::kErrorFileAccess;
    CheckLog().Write("PDFdoc.PreLoad ended");
    return false;
  }
  std::string head(kProbeBytes, '\0');
  std::string tail(kProbeBytes, '\0');
  // Cutting the buffer to the bytes really read makes a 5-byte file fail the header's length test.
  head.resize(std::fread(head.data(), 1, head.size(), file));
  long length = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  // A 1000-byte file is read from offset 980, a 12-byte file from 0, where head and tail overlap.
  const long from = std::max(0L, length - static_cast<long>(kProbeBytes));
  if (length < 0 || std::fseek(file, from, SEEK_SET) != 0) {
    // An empty tail cannot hold the mark, so a failed seek ends as kErrorNoEndOfFile unless the
    // header is rejected first.
    tail.clear();
  } else {
    tail.resize(std::fread(tail.data(), 1, tail.size(), file));
  }
  std::fclose(file);
  if (!IsPdfHeader(head)) {
    m_lastError = qem::pdf::kErrorNotPdf;
  } else if (!EndsWithEofMark(tail)) {
    m_lastError = qem::pdf::kErrorNoEndOfFile;
  }
  CheckLog().Write("PDFdoc.PreLoad ended");
  return m_lastError == qem::pdf::kErrorNone;
}

void CPDFDoc::CheckTrailers() {
  if (!m_trailer || !m_trailer->GetDictionary()) {
    m_lastError = qem::pdf::kErrorTrailer;
  } else if (!m_xref || m_xref->GetEntryCount() == 0) {
    m_lastError = qem::pdf::kErrorXref;
  }
  for (const CPDFvTrailer* older : m_olderTrailers) {
    if (!older->GetDictionary()) {
      m_lastError = qem::pdf::kErrorTrailer;
      return;
    }
  }
}
