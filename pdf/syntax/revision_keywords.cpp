// The revision keywords found from the end of the file, the whole-file scan kept as the repair
// road. A chain is taken only when every step checks: each startxref holds the offset of its
// section, the section is a table with its trailer or a cross-reference stream object, and the
// startxref that follows the section names it again.
#include "pdf/syntax/revision_keywords.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_file.h"

namespace {

// Enough for the newest startxref, its number and "%%EOF" with some trailing bytes.
constexpr PDFoffset kTail = 2048;
// The head in which a linearisation dictionary would stand.
constexpr PDFoffset kHead = 1024;
// A trailer or a stream dictionary read for its /Prev; a longer one goes to the scan.
constexpr PDFoffset kDictionary = 16384;
constexpr int kMostRevisions = 4096;

std::string Read(CPDFvFile* file, PDFoffset offset, PDFoffset count) {
  std::string bytes(static_cast<std::size_t>(std::max<PDFoffset>(count, 0)), '\0');
  const PDFoffset got = file->ReadAt(offset, bytes.data(), count);
  bytes.resize(static_cast<std::size_t>(std::clamp<PDFoffset>(got, 0, count)));
  return bytes;
}

// The startxref keyword at the offset and the number behind it; -1 without either.
PDFoffset StartxrefValue(PDFoffset at, CPDFvFile* file) {
  if (!MatchAt("startxref", at, file)) return -1;
  const PDFoffset digits = at + 9 + SkipWhiteSpace(at + 9, file);
  std::int64_t value = 0;
  if (ReadDigitsAt(digits, file, value) == 0) return -1;
  return value > 0 && value < file->GetLength() ? static_cast<PDFoffset>(value) : -1;
}

// The first occurrence of text that starts in [from, to), read in blocks up to there only;
// -1 when there is none.
PDFoffset FindBetween(std::string_view text, PDFoffset from, PDFoffset to, CPDFvFile* file) {
  constexpr PDFoffset kBlock = 65536;
  const PDFoffset n = static_cast<PDFoffset>(text.size());
  to = std::min(to, file->GetLength());
  for (PDFoffset at = std::max<PDFoffset>(from, 0); at < to; at += kBlock) {
    const std::string block = Read(file, at, std::min(kBlock + n - 1, file->GetLength() - at));
    const std::size_t hit = block.find(text);
    if (hit != std::string::npos && at + static_cast<PDFoffset>(hit) < to) return at + static_cast<PDFoffset>(hit);
  }
  return -1;
}

// The value of /Prev in a dictionary's text, 0 without one; -1 when the text cannot be read
// plainly (a name escape, /XRefStm of a hybrid file, a /Prev that is not a number).
PDFoffset PrevIn(std::string_view dictionary) {
  if (dictionary.find('#') != std::string_view::npos) return -1;
  if (dictionary.find("/XRefStm") != std::string_view::npos) return -1;
  const std::size_t key = dictionary.find("/Prev");
  if (key == std::string_view::npos) return 0;
  std::size_t i = key + 5;
  if (i < dictionary.size() && !IsWhiteSpace(static_cast<unsigned char>(dictionary[i]))) return -1;
  while (i < dictionary.size() && IsWhiteSpace(static_cast<unsigned char>(dictionary[i]))) ++i;
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; i < dictionary.size() && dictionary[i] >= '0' && dictionary[i] <= '9' && digits < 12; ++i, ++digits)
    value = value * 10 + (dictionary[i] - '0');
  return digits > 0 ? static_cast<PDFoffset>(value) : -1;
}

// "N G obj" at the offset: the offset just behind "obj", or -1.
PDFoffset ObjectHeaderEnd(PDFoffset at, CPDFvFile* file) {
  const std::string head = Read(file, at, 48);
  std::size_t i = 0;
  for (int number = 0; number < 2; ++number) {
    const std::size_t start = i;
    while (i < head.size() && head[i] >= '0' && head[i] <= '9') ++i;
    if (i == start) return -1;
    const std::size_t gap = i;
    while (i < head.size() && IsWhiteSpace(static_cast<unsigned char>(head[i]))) ++i;
    if (i == gap) return -1;
  }
  if (head.compare(i, 3, "obj") != 0) return -1;
  return at + static_cast<PDFoffset>(i + 3);
}

}  // namespace

std::optional<std::vector<std::vector<PDFoffset>>> FindRevisionKeywordsFromEnd(CPDFvFile* file) {
  if (!file || !file->IsOpen()) return std::nullopt;
  const PDFoffset length = file->GetLength();
  if (Read(file, 0, kHead).find("/Linearized") != std::string::npos) return std::nullopt;
  // The newest startxref: the last one in the tail.
  const PDFoffset tailStart = std::max<PDFoffset>(0, length - kTail);
  const std::string tail = Read(file, tailStart, length - tailStart);
  const std::size_t last = tail.rfind("startxref");
  if (last == std::string::npos) return std::nullopt;
  PDFoffset startxref = tailStart + static_cast<PDFoffset>(last);
  PDFoffset section = StartxrefValue(startxref, file);
  // An update cut off before its own startxref lies behind the last one: the scan takes it.
  const std::string_view behind = std::string_view(tail).substr(last + 9);
  if (behind.find("trailer") != std::string_view::npos || behind.find("xref") != std::string_view::npos)
    return std::nullopt;

  std::vector<PDFoffset> trailers, xrefs;
  std::set<PDFoffset> seen;
  for (int revision = 0; revision < kMostRevisions; ++revision) {
    if (section <= 0 || !seen.insert(section).second) return std::nullopt;
    PDFoffset prev = 0;
    if (MatchAt("xref", section, file)) {
      // A table, its trailer behind it and the startxref behind that naming the table.
      const PDFoffset trailer = FindBetween("trailer", section + 4, length, file);
      if (trailer < 0) return std::nullopt;
      const PDFoffset own = FindBetween("startxref", trailer + 7, length, file);
      if (own < 0 || StartxrefValue(own, file) != section) return std::nullopt;
      if (startxref >= 0 && own != startxref) return std::nullopt;
      if (own - trailer > kDictionary) return std::nullopt;
      prev = PrevIn(Read(file, trailer + 7, own - trailer - 7));
      trailers.push_back(trailer);
      xrefs.push_back(section);
      xrefs.push_back(own + 5);
    } else {
      // A cross-reference stream object; the startxref behind it names it.
      const PDFoffset body = ObjectHeaderEnd(section, file);
      if (body < 0) return std::nullopt;
      const PDFoffset stream = FindBetween("stream", body, std::min(length, body + kDictionary), file);
      if (stream < 0) return std::nullopt;
      const std::string dictionary = Read(file, body, stream - body);
      if (dictionary.find("/XRef") == std::string::npos) return std::nullopt;
      // The stream's data are not looked into for keywords: the scan would find one there
      // only by chance, and such a file goes the repair road through the checks below.
      const PDFoffset own = FindBetween("startxref", stream, length, file);
      if (own < 0 || StartxrefValue(own, file) != section) return std::nullopt;
      if (startxref >= 0 && own != startxref) return std::nullopt;
      // Keywords between the object and its startxref (in the stream's data) would be the
      // scan's too: a file with any goes to the scan.
      if (FindBetween("trailer", stream, own, file) >= 0) return std::nullopt;
      const PDFoffset inData = FindBetween("xref", stream, own, file);
      if (inData >= 0) return std::nullopt;
      prev = PrevIn(dictionary);
      xrefs.push_back(own + 5);
    }
    if (prev < 0) return std::nullopt;
    if (prev == 0) {
      std::sort(trailers.begin(), trailers.end());
      std::sort(xrefs.begin(), xrefs.end());
      return std::vector<std::vector<PDFoffset>>{std::move(trailers), std::move(xrefs)};
    }
    section = prev;
    startxref = -1;  // the older section's own startxref is found behind it
  }
  return std::nullopt;
}

std::vector<std::vector<PDFoffset>> FindRevisionKeywords(CPDFvFile* file) {
  if (auto found = FindRevisionKeywordsFromEnd(file)) return std::move(*found);
  return FindAllInFile({"trailer", "xref"}, 1, file);
}
