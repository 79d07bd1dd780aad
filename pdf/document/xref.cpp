// CPDFvXref: classic tables, cross-reference stream rows and the look-ups.
#include "pdf/document/xref.h"

#include <climits>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/syntax/pdf_file.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/trailer.h"

namespace {

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a bare cast could turn it
// negative.
int ClampInt(std::int64_t v) {
  return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

}  // namespace

// The index holds positions into m_entries, so both are replaced together; changing one alone
// would leave look-ups pointing at wrong rows. Free rows stay out of the index and so are never
// found by number.
void CPDFvXref::SetEntries(std::vector<CPDFvXrefEntry> entries) {
  m_entries = std::move(entries);
  m_index.clear();
  m_index.reserve(m_entries.size());
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].inUse) m_index.emplace(m_entries[i].objectNumber, i);
  }
}

// The multimap promises no useful order among equal keys, so the addresses of the rows decide:
// with rows 3 and 7 both for object 12, generation 0, row 3 is returned. The pointer goes into
// m_entries and holds only until the next SetEntries.
const CPDFvXrefEntry* CPDFvXref::FindInUse(int objectNumber, int generation) const {
  const CPDFvXrefEntry* first = nullptr;
  const auto [begin, end] = m_index.equal_range(objectNumber);
  for (auto it = begin; it != end; ++it) {
    const CPDFvXrefEntry& e = m_entries[it->second];
    // The earliest row wins, as a scan of the section would find it.
    if (e.generation == generation && (!first || &e < first)) first = &e;
  }
  return first;
}

// Rows that reach this point are in use, so their kind is 1 or 2. A compressed object answers 0
// here and has to be asked for through GetCompressed.
PDFoffset CPDFvXref::GetOffset(int objectNumber, int generation) const {
  const CPDFvXrefEntry* e = FindInUse(objectNumber, generation);
  return e && e->kind <= 1 ? e->offset : 0;
}

// Kind 2 rows are stored with generation 0, so another generation finds none. Index 0 is also a
// valid position; only a result other than 0 tells that the object was found.
int CPDFvXref::GetCompressed(int objectNumber, int generation, int& index) const {
  index = 0;
  const CPDFvXrefEntry* e = FindInUse(objectNumber, generation);
  if (!e || e->kind != 2) return 0;
  index = e->index;
  return ClampInt(e->offset);
}

// Rows gather in a local vector and replace the old ones only once the whole table has been read.
// The length taken runs from the "xref" keyword up to "trailer", which is left for the trailer's
// own parser.
PDFoffset CPDFvXref::Parse(PDFoffset offset, CPDFvFile* file) {
  const auto unreadable = [this]() {
    if (CPDFDoc* doc = GetDocument()) doc->SetLastErrorCode(qem::pdf::kErrorXref);
    return Took(0, 0);
  };
  PDFoffset n = offset;
  if (!MatchAt("xref", n, file)) {
    // "xref" starts five bytes into "startxref", so a hit at 1005 is checked for the longer word
    // at 1000.
    n = FindInFile("xref", n, file, true);
    // The "xref" of a "startxref" keyword: take the last table before that keyword.
    if (n >= 5 && MatchAt("startxref", n - 5, file)) n = FindInFile("xref", n - 5, file, false);
    // Tested again because the searches may have found nothing; parsing starts only on a real
    // keyword.
    if (!MatchAt("xref", n, file)) return unreadable();
  }
  PDFoffset at = n + 4;
  at += SkipWhiteSpace(at, file);
  std::vector<CPDFvXrefEntry> entries;
  // Each pass reads one subsection, a first number and a count followed by its rows: "5 2" numbers
  // the next two rows 5 and 6.
  while (!MatchAt("trailer", at, file)) {
    std::int64_t firstNumber = 0;
    std::int64_t count = 0;
    int digits = ReadDigitsAt(at, file, firstNumber);
    if (digits == 0) return unreadable();
    at += digits;
    at += SkipWhiteSpace(at, file);
    digits = ReadDigitsAt(at, file, count);
    if (digits == 0) return unreadable();
    at += digits;
    // Rows are read token by token, not as fixed 20-byte records, so unusual spacing or line ends
    // do not shift the rows that follow. A count larger than the rows present fails at the first
    // token that is not a number.
    for (std::int64_t i = 0; i < count; ++i) {
      at += SkipWhiteSpace(at, file);
      std::int64_t entryOffset = 0;
      std::int64_t generation = 0;
      digits = ReadDigitsAt(at, file, entryOffset);
      if (digits == 0) return unreadable();
      at += digits;
      at += SkipWhiteSpace(at, file);
      digits = ReadDigitsAt(at, file, generation);
      if (digits == 0) return unreadable();
      at += digits;
      at += SkipWhiteSpace(at, file);
      const int letter = ReadByteAt(at, file);
      if (letter != 'n' && letter != 'f') return unreadable();
      ++at;
      const std::int64_t number = firstNumber + i;
      if (number > INT_MAX) return unreadable();
      CPDFvXrefEntry e;
      e.objectNumber = static_cast<int>(number);
      e.offset = entryOffset;
      e.generation = ClampInt(generation);
      // In a free row the first number is the next free object, not a file position; inUse 0 keeps
      // it from being handed out as an offset.
      e.kind = letter == 'n' ? 1 : 0;
      e.inUse = letter == 'n' ? 1 : 0;
      entries.push_back(e);
    }
    at += SkipWhiteSpace(at, file);
    if (ReadByteAt(at, file) < 0) return unreadable();
  }
  // A table without rows, such as "0 0", counts as read but leaves the earlier entries in place.
  if (!entries.empty()) SetEntries(std::move(entries));
  return Took(n, at - n);
}

namespace {

// Big-endian, as cross-reference streams store their fields: bytes 01 2C give 300. A width of 0
// reads nothing and gives 0; the caller limits widths to 8 so that no high byte is shifted out.
std::uint64_t Field(const unsigned char* row, std::int64_t width) {
  std::uint64_t v = 0;
  for (std::int64_t i = 0; i < width; ++i) v = (v << 8) | row[i];
  return v;
}

// A missing or non-numeric element counts as 0, so a damaged length in /Index adds no object
// numbers.
int NumberAt(CPDFvArray* array, int i) {
  CPDFvItem* value = array->GetAt(i);
  return value && value->ItemType() == PDF_ITEM_NUMERIC ? static_cast<CPDFvNumeric*>(value)->GetInteger() : 0;
}

}  // namespace

// All checks of /W and the data come before the entries are touched, so a failure there keeps the
// old section.
void CPDFvXref::BuildFromStream(CPDFvTrailer& trailer) {
  const auto unreadable = [this]() {
    if (CPDFDoc* doc = GetDocument()) doc->SetLastErrorCode(qem::pdf::kErrorXref);
  };
  const std::string& data = trailer.GetXRefStreamBytes();
  CPDFvDictionary* dictionary = trailer.GetDictionary();
  if (data.empty() || !dictionary) return unreadable();
  CPDFvItem* w = dictionary->Get("/W", true);
  if (!w || w->ItemType() != PDF_ITEM_ARRAY) return unreadable();
  auto* widths = static_cast<CPDFvArray*>(w);
  if (widths->GetCount() != 3) return unreadable();
  std::int64_t width[3];
  for (int i = 0; i < 3; ++i) {
    CPDFvItem* value = widths->GetAt(i);
    if (!value || value->ItemType() != PDF_ITEM_NUMERIC) return unreadable();
    width[i] = static_cast<CPDFvNumeric*>(value)->GetInteger();
    // Fields wider than eight bytes do not fit a number; negative widths mean nothing.
    if (width[i] < 0 || width[i] > 8) return unreadable();
  }
  const std::int64_t rowSize = width[0] + width[1] + width[2];
  if (rowSize == 0) return unreadable();
  // With /W [1 2 1] a row has 4 bytes, so 42 bytes give 10 rows and the last 2 bytes are ignored.
  const std::int64_t count = static_cast<std::int64_t>(data.size()) / rowSize;
  if (count == 0) return unreadable();

  std::vector<std::int64_t> numbers;  // the object number of each row, -1: none
  numbers.reserve(static_cast<std::size_t>(count));
  CPDFvItem* index = dictionary->Get("/Index", true);
  if (index && index->ItemType() == PDF_ITEM_ARRAY && static_cast<CPDFvArray*>(index)->GetCount() > 1) {
    auto* pairs = static_cast<CPDFvArray*>(index);
    // /Index [0 1 20 3] with four rows gives the numbers 0, 20, 21, 22. The row count bounds the
    // list, so a huge length in the file cannot make it grow; an unpaired last element is skipped.
    for (int p = 0; p + 1 < pairs->GetCount() && static_cast<std::int64_t>(numbers.size()) < count; p += 2) {
      const std::int64_t first = NumberAt(pairs, p);
      const std::int64_t n = NumberAt(pairs, p + 1);
      for (std::int64_t k = 0; k < n && static_cast<std::int64_t>(numbers.size()) < count; ++k) {
        numbers.push_back(first + k);
      }
    }
  } else {
    for (std::int64_t i = 0; i < count; ++i) numbers.push_back(i);
  }

  // Rows start out free, so those skipped below need no further work.
  std::vector<CPDFvXrefEntry> entries(static_cast<std::size_t>(count));
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  bool stopped = false;
  for (std::int64_t i = 0; i < count; ++i) {
    CPDFvXrefEntry& e = entries[static_cast<std::size_t>(i)];
    const std::int64_t number = i < static_cast<std::int64_t>(numbers.size()) ? numbers[static_cast<std::size_t>(i)] : -1;
    if (stopped || number < 0 || number > INT_MAX) continue;  // no object number: free
    e.objectNumber = static_cast<int>(number);
    const unsigned char* row = bytes + i * rowSize;
    // A type field of width 0 means kind 1. With /W [1 2 1], row 01 01 2C 00 is an object at
    // offset 300, generation 0; row 02 00 0F 03 is item 3 of object stream 15.
    const std::uint64_t kind = width[0] == 0 ? 1 : Field(row, width[0]);
    const std::uint64_t second = Field(row + width[0], width[1]);
    const std::uint64_t third = Field(row + width[0] + width[1], width[2]);
    // An eight-byte field can exceed the signed range; capping it first keeps the offset from
    // turning negative.
    const PDFoffset secondValue = static_cast<PDFoffset>(std::min<std::uint64_t>(second, INT64_MAX));
    switch (kind) {
      case 0:
      case 1:
        e.kind = static_cast<unsigned char>(kind);
        e.inUse = static_cast<int>(kind);
        e.offset = secondValue;
        e.generation = ClampInt(static_cast<std::int64_t>(std::min<std::uint64_t>(third, INT_MAX)));
        break;
      case 2:
        e.kind = 2;
        e.inUse = 1;
        e.offset = secondValue;
        e.generation = 0;
        e.index = ClampInt(static_cast<std::int64_t>(std::min<std::uint64_t>(third, INT_MAX)));
        break;
      default:
        // The document gets the error code, yet the rows already read are kept and still become
        // the section.
        if (!stopped) unreadable();
        stopped = true;  // an unknown kind ends the section: this row and all after are free
        e = CPDFvXrefEntry{};
    }
  }
  SetEntries(std::move(entries));
  Position(trailer.Position());
  Length(trailer.Length());
}
