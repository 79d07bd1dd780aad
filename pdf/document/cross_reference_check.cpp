// The cross-reference check of a signing road: every offset the file names is looked at where it
// points, nothing is repaired.
#include "pdf/document/cross_reference_check.h"

#include <cstdint>
#include <set>
#include <vector>

#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_file.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/trailer.h"
#include "pdf/document/xref.h"

namespace {

// "N G obj" at the offset (after white space), with the numbers given unless they are negative.
bool ObjectHeaderAt(PDFoffset offset, CPDFvFile& file, int number, int generation) {
  PDFoffset at = offset + SkipWhiteSpace(offset, &file);
  std::int64_t values[2] = {};
  for (std::int64_t& value : values) {
    const int digits = ReadDigitsAt(at, &file, value);
    if (digits == 0) return false;
    at += digits;
    const PDFoffset blank = SkipWhiteSpace(at, &file);
    if (blank == 0) return false;
    at += blank;
  }
  if (number >= 0 && values[0] != number) return false;
  if (generation >= 0 && values[1] != generation) return false;
  return MatchAt("obj", at, &file);
}

// A section begins at the offset: a table or a cross-reference stream's object.
bool SectionAt(PDFoffset offset, CPDFvFile& file) {
  if (offset <= 0 || offset >= file.GetLength()) return false;
  return MatchAt("xref", offset + SkipWhiteSpace(offset, &file), &file) || ObjectHeaderAt(offset, file, -1, -1);
}

// A /Prev or /XRefStm of the dictionary names a section; true without the key.
bool KeyNamesSection(CPDFvDictionary* dictionary, const char* key, CPDFvFile& file) {
  CPDFvItem* value = dictionary ? dictionary->Get(key, true) : nullptr;
  if (!value) return true;
  if (value->ItemType() != PDF_ITEM_NUMERIC) return false;
  // 0 names no earlier section (some writers put it for none).
  const PDFoffset offset = static_cast<CPDFvNumeric*>(value)->GetInteger();
  return offset == 0 || SectionAt(offset, file);
}

}  // namespace

namespace qem::pdf {

bool CrossReferenceHolds(CPDFDoc& doc) {
  CPDFvFile* file = doc.GetFile();
  CPDFvTrailer* newest = doc.GetTrailer();
  if (!file || !newest || !doc.GetXref()) return false;
  // The trailer keeps no number of its own when it names a stream by /XRefStm: the file's last
  // startxref then tells where the newest section begins.
  PDFoffset start = newest->GetStartOffset();
  if (start == 0 && !doc.GetStartxrefValues().empty()) start = doc.GetStartxrefValues().back();
  if (!SectionAt(start, *file)) return false;
  std::vector<CPDFvTrailer*> trailers = {newest};
  trailers.insert(trailers.end(), doc.GetOlderTrailers().begin(), doc.GetOlderTrailers().end());
  for (CPDFvTrailer* trailer : trailers)
    if (!KeyNamesSection(trailer->GetDictionary(), "/Prev", *file) ||
        !KeyNamesSection(trailer->GetDictionary(), "/XRefStm", *file))
      return false;
  // The newest section that lists an object decides where it is, as a reader takes it.
  std::vector<CPDFvXref*> sections = {doc.GetXref()};
  sections.insert(sections.end(), doc.GetOlderXrefs().begin(), doc.GetOlderXrefs().end());
  std::set<int> seen;
  for (CPDFvXref* section : sections) {
    for (int i = 0; i < section->GetEntryCount(); ++i) {
      const CPDFvXrefEntry& entry = section->GetEntry(i);
      if (entry.objectNumber <= 0 || !seen.insert(entry.objectNumber).second) continue;
      if (entry.kind != 1 || entry.offset <= 0) continue;
      if (!ObjectHeaderAt(entry.offset, *file, entry.objectNumber, entry.generation)) return false;
    }
  }
  return true;
}

}  // namespace qem::pdf
