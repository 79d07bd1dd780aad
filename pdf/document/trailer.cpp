// CPDFvTrailer: classic, hybrid and linearised trailers and cross-reference streams.
#include "pdf/document/trailer.h"

#include "pdf/document/dictionary.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/reader_errors.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/new_item.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/syntax/pdf_file.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/stream.h"
#include "pdf/syntax/stream_filters.h"

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The number of an /XRefStm entry, -1 when it is missing or no number.
PDFoffset XRefStmOffset(CPDFvDictionary* dictionary) {
  CPDFvItem* value = dictionary->Get("/XRefStm", false);
  if (!value || value->ItemType() != PDF_ITEM_NUMERIC) return -1;
  return static_cast<CPDFvNumeric*>(value)->GetInteger();
}

}  // namespace

// The trailer starts with an empty dictionary of its own, which stays in place when parsing fails
// before another one is found.
CPDFvTrailer::CPDFvTrailer(CPDFDoc* doc)
    : CPDFvItem(PDF_ITEM_TRAILER, doc, nullptr), m_dictionary(NewItem<CPDFvDictionary>(doc, this)) {}

std::string CPDFvTrailer::GetXRefStreamData() const {
  return EscapeBytes(m_xrefStreamBytes.data(), m_xrefStreamBytes.size());
}

// Loads the decoded data of the cross-reference stream at the offset. With a dictionary given,
// that one becomes the trailer's and takes in the stream's entries; with null the trailer's
// dictionary is left alone. No member changes until the object has proved to be a stream.
bool CPDFvTrailer::ReadXRefStreamAt(PDFoffset offset, CPDFvFile* file, CPDFvDictionary* merged) {
  auto* object = NewItem<CPDFvObject>(GetDocument());
  if (offset <= 0 || object->Parse(offset, file) < 1) return false;
  CPDFvItem* content = object->GetValue();
  if (!content || content->ItemType() != PDF_ITEM_STREAM) return false;
  auto* stream = static_cast<CPDFvStream*>(content);
  if (merged) {
    m_dictionary = merged;
    merged->Merge(*stream->GetDictionary());
  }
  m_xrefStreamBytes = stream->DecodeWithParmsBytes();
  // Set even when decoding gave no bytes: it tells that a stream was read, not that it held data.
  m_hasStreamData = true;
  return true;
}

// Follows a startxref keyword to a cross-reference stream and takes both dictionary and data from
// it. With fallback, an object that does not parse at the stated offset is searched for backwards
// from there; with report false a failure is silent.
bool CPDFvTrailer::ReadStreamOnly(PDFoffset keyword, CPDFvFile* file, bool fallback, bool report) {
  const auto fails = [&](std::uint32_t code, const char* format, PDFoffset at) {
    if (report) qem::pdf::ReportReaderError(GetDocument(), code, format, at);
    return false;
  };
  // 9 is the length of "startxref".
  PDFoffset at = keyword + 9;
  at += SkipWhiteSpace(at, file);
  std::int64_t start = 0;
  if (ReadDigitsAt(at, file, start) == 0)
    return fails(qem::pdf::kErrorTrailer, qem::pdf::kStartxrefReadFault, keyword);
  // Stored before the object is read, so the number stays available even when no stream is found
  // there.
  m_startOffset = start;
  auto* object = NewItem<CPDFvObject>(GetDocument());
  PDFoffset objectAt = start;
  if (object->Parse(start, file) < 1) {
    if (!fallback) return fails(qem::pdf::kErrorXref, qem::pdf::kXrefStreamReadFault, start);
    objectAt = FindXRefStreamObject(start, file);
    if (objectAt == 0) return fails(qem::pdf::kErrorTrailer, qem::pdf::kTrailerStreamReadFault, start);
    object = NewItem<CPDFvObject>(GetDocument());
    if (object->Parse(objectAt, file) < 1)
      return fails(qem::pdf::kErrorXref, qem::pdf::kXrefStreamReadFault, objectAt);
  }
  CPDFvItem* content = object->GetValue();
  if (!content || content->ItemType() != PDF_ITEM_STREAM)
    return fails(qem::pdf::kErrorXref, qem::pdf::kXrefStreamReadFault, objectAt);
  auto* stream = static_cast<CPDFvStream*>(content);
  m_dictionary = stream->GetDictionary();
  m_xrefStreamBytes = stream->DecodeWithParmsBytes();
  m_hasStreamData = true;
  // The position recorded is that of the startxref keyword, but the length is the stream's; both
  // callers return this length.
  Took(keyword, stream->Length());
  return true;
}

PDFoffset CPDFvTrailer::ReadXRefStreamObject(PDFoffset startxrefKeyword, CPDFvFile* file, bool report) {
  if (!file || !MatchAt("startxref", startxrefKeyword, file)) return 0;
  // Also asked of a classic table's startxref: no stream there is no fault unless told.
  return ReadStreamOnly(startxrefKeyword, file, false, report) ? Length() : 0;
}

// Finds a trailer keyword, reads its dictionary and then chooses by what follows. Without a
// trailer it turns to a cross-reference stream; /XRefStm in the dictionary ends the work after
// that stream; a startxref number other than 0 leads to the trailer it names; startxref 0 leads on
// to what comes behind it. Offset 0 means the last trailer of the file. The return value is a
// length, not a position.
PDFoffset CPDFvTrailer::Parse(PDFoffset offset, CPDFvFile* file) {
  if (!file || !file->IsOpen()) return Took(0, 0);
  const PDFoffset fileLength = file->GetLength();
  // A limit of 0 counts as not set. Only a startxref before the limit may use the backward search
  // for its stream.
  if (m_limit == 0) m_limit = fileLength;
  CPDFDoc* doc = GetDocument();
  auto* comment = NewItem<CPDFvComment>(doc, nullptr);
  auto* dictionary = NewItem<CPDFvDictionary>(doc, nullptr);

  PDFoffset a = offset;
  if (a == 0) a = FindInFile("trailer", fileLength - 10, file, false);
  // The offset need not be that of the keyword: given the start of a table, the search runs
  // forward to the trailer behind it.
  const PDFoffset t = MatchAt("trailer", a, file) ? a : FindInFile("trailer", a, file, true);
  // A search result of 0 stands for nothing found, so a trailer at the very start of the file
  // needs a test of its own.
  if (t == 0 && !MatchAt("trailer", 0, file)) {
    // Cross-reference streams only.
    const PDFoffset s = FindInFile("startxref", fileLength - 10, file, false);
    if (s == 0) return Took(0, 0);
    if (!ReadStreamOnly(s, file, s < m_limit, true)) return Took(s, 0);
    return Length();
  }

  // The keyword, white space and the dictionary after them; the count of what was read.
  const auto readDictionaryAfter = [&](PDFoffset keyword, PDFoffset& count, CPDFvDictionary* into) -> bool {
    PDFoffset at = keyword + 7;
    at += SkipWhiteSpace(at, file);
    // Sets the count rather than adding to it, and does so before the dictionary is read, so a
    // failure still leaves the keyword and white space counted.
    count = at - keyword;
    const PDFoffset n = into->Parse(at, file);
    if (n < 1) return false;
    count += n;
    return true;
  };
  // startxref, its number and the comment behind them: true with the number when they are there.
  // Reported: a missing keyword or number, and a comment other than "%%EOF" behind the number.
  const auto readStartxref = [&](PDFoffset at, PDFoffset& count, std::int64_t& number, bool report) -> bool {
    if (!MatchAt("startxref", at, file)) {
      if (report) qem::pdf::ReportReaderError(doc, qem::pdf::kErrorNoStartxref, qem::pdf::kStartxrefReadFault, at);
      return false;
    }
    PDFoffset p = at + 9;
    p += SkipWhiteSpace(p, file);
    const int digits = ReadDigitsAt(p, file, number);
    if (digits == 0) {
      if (report) qem::pdf::ReportReaderError(doc, qem::pdf::kErrorNoStartxref, qem::pdf::kStartxrefReadFault, at);
      return false;
    }
    p += digits;
    p += SkipWhiteSpace(p, file);
    // Adds to the caller's count, and only once the number has been read. The comment behind it is
    // not counted, and a wrong one is reported without making the result false.
    count += p - at;
    if ((comment->Parse(p, file) < 5 || comment->GetText().compare(0, 5, "%%EOF") != 0) && report)
      qem::pdf::ReportReaderError(doc, qem::pdf::kErrorNoEndOfFile, qem::pdf::kEofReadFault, p);
    return true;
  };

  PDFoffset count = 0;
  if (!readDictionaryAfter(t, count, dictionary)) {
    qem::pdf::ReportReaderError(doc, qem::pdf::kErrorTrailer, qem::pdf::kTrailerDictionaryReadFault, t);
    return Took(t, count);
  }
  const PDFoffset hybrid = XRefStmOffset(dictionary);
  // This path returns before any startxref is read, so m_startOffset keeps the value it had.
  if (dictionary->HasKey("/XRefStm")) {
    if (hybrid >= 0) ReadXRefStreamAt(hybrid, file, dictionary);
    return Took(t, count - dictionary->Length());
  }

  m_dictionary = dictionary;
  m_startOffset = 0;
  PDFoffset at = t + count;
  at += SkipWhiteSpace(at, file);
  // Now includes the white space behind the dictionary. A trailer at 5000 with 8 bytes up to a
  // dictionary of 100 and one line end gives at = 5109 and count = 109.
  count = at - t;
  std::int64_t start = 0;
  if (!readStartxref(at, count, start, true)) return Took(t, count);
  m_startOffset = start;
  if (m_startOffset != 0) {
    // The trailer of the table that startxref names: the same one in an ordinary file, the
    // first-page trailer (which holds the full dictionary) in a linearised one.
    const PDFoffset t2 = MatchAt("trailer", m_startOffset, file) ? m_startOffset
                                                                 : FindInFile("trailer", m_startOffset, file, true);
    // Read into a dictionary of its own: one that fails to read leaves the first in place.
    auto* named = NewItem<CPDFvDictionary>(doc, nullptr);
    if (t2 != 0) {
      PDFoffset again = 0;
      if (readDictionaryAfter(t2, again, named)) {
        m_dictionary = named;
        // From here the count measures the named trailer, while the offset recorded below remains
        // t.
        count = again;
        const PDFoffset stm = XRefStmOffset(named);
        if (stm >= 0) {
          // Null: only the stream's data are wanted, and the named dictionary stays as it was
          // read.
          ReadXRefStreamAt(stm, file, nullptr);
        } else {
          PDFoffset p = t2 + again;
          p += SkipWhiteSpace(p, file);
          count = p - t2;
          std::int64_t ignored = 0;
          // Called only to extend the count. Its number is dropped, so m_startOffset keeps the one
          // that led here.
          readStartxref(p, count, ignored, false);
        }
      }
    }
    return Took(t, count);
  }

  // startxref 0: a linearised file's first-page trailer.
  PDFoffset p = at + 9;
  p += SkipWhiteSpace(p, file);
  std::int64_t digits = 0;
  p += ReadDigitsAt(p, file, digits);
  p += SkipWhiteSpace(p, file);
  if (MatchAt("trailer", p, file)) {
    auto* again = NewItem<CPDFvDictionary>(doc, nullptr);
    PDFoffset read = 0;
    if (!readDictionaryAfter(p, read, again)) return Took(t, count);
    m_dictionary = dictionary = again;
    p += read;
  } else if (comment->Length() > 0) {
    // The comment still holds what readStartxref parsed at this same position, so its length leads
    // past it.
    p += comment->Length();
  }
  const PDFoffset stm = XRefStmOffset(dictionary);
  if (stm >= 0) {
    ReadXRefStreamAt(stm, file, nullptr);
    return Took(t, count);
  }
  p += SkipWhiteSpace(p, file);
  std::int64_t second = 0;
  PDFoffset ignored = 0;
  // If the search began at an "xref" table, that table's offset is used in place of the second
  // number: a start at 1200 gives 1200. Without a second startxref the offset stays 0.
  if (readStartxref(p, ignored, second, false)) m_startOffset = MatchAt("xref", a, file) ? a : second;
  return Took(t, count);
}

// Searches backwards for the object of a cross-reference stream by its "/Type /XRef" entry. The
// result is the byte before the object number, or 0 when nothing fits.
PDFoffset CPDFvTrailer::FindXRefStreamObject(PDFoffset offset, CPDFvFile* file) {
  if (!file || !file->IsOpen()) return 0;
  PDFoffset current = std::min(offset, file->GetLength());
  while (current > 0) {
    const PDFoffset x = FindInFile("/XRef", current, file, false);
    if (x == 0) return 0;
    // Lowered to the hit before the tests, so that a rejected hit sends the next search further
    // back.
    current = x;
    PDFoffset q = x;
    while (q > 0 && IsWhiteSpaceAt(file, q - 1)) --q;
    // With "/Type" at 500, one space and "/XRef" at 506, q goes back to 505 and the match is tried
    // at 500.
    if (q < 5 || !MatchAt("/Type", q - 5, file)) continue;
    // The nearest "<<" before it that follows (across white space) the keyword obj.
    for (PDFoffset d = FindInFile("<<", x, file, false); d > 0; d = FindInFile("<<", d, file, false)) {
      PDFoffset o = d;
      while (o > 0 && IsWhiteSpaceAt(file, o - 1)) --o;
      // Passes over the "<<" of nested dictionaries, such as /DecodeParms, which may stand nearer
      // to the entry than the object's own.
      if (o < 3 || !MatchAt("obj", o - 3, file)) continue;
      PDFoffset s = o - 3;
      while (s > 0 && IsWhiteSpaceAt(file, s - 1)) --s;
      while (s > 0 && IsDigit(ReadByteAt(s - 1, file))) --s;  // generation
      while (s > 0 && IsWhiteSpaceAt(file, s - 1)) --s;
      while (s > 0 && IsDigit(ReadByteAt(s - 1, file))) --s;  // object number
      // With a line end at 300 and "12 0 obj" from 301, s stops at 301 and the result is 300. An
      // object number at the start of the file gives 0, the same as none.
      return s > 0 ? s - 1 : 0;
    }
  }
  return 0;
}
