// CPDFvXref: one cross-reference section, read from a classic table or built from a
// trailer's cross-reference stream data; answers where an object lies.
#pragma once

#include <unordered_map>
#include <vector>

#include "pdf/syntax/item.h"

class CPDFvTrailer;

// One entry of a section.
struct CPDFvXrefEntry {
  unsigned char kind = 0;  // 0 free, 1 at a file offset, 2 in an object stream
  int objectNumber = 0;
  int generation = 0;
  PDFoffset offset = 0;  // kind 2: the object stream's number
  int index = 0;         // kind 2: position in the object stream
  int inUse = 0;
};

class CPDFvXref final : public CPDFvItem {
 public:
  // Always top-level.
  explicit CPDFvXref(CPDFDoc* doc) : CPDFvItem(PDF_ITEM_XREF, doc, nullptr) {}
  PDFoffset ParseText(std::string_view text) override { return Took(0, 0); }
  // A classic table at (or searched from) the offset; 0 when any entry is malformed (the
  // entries stay as they were).
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  void Write(CPDFvSink& out) override {}

  // Replaces the entries by the rows of the trailer's cross-reference stream data when its
  // dictionary has a usable /W.
  void BuildFromStream(CPDFvTrailer& trailer);
  // The first in-use entry with both numbers: its offset for kind 0 or 1, else 0.
  PDFoffset GetOffset(int objectNumber, int generation) const;
  // For such an entry of kind 2 its object stream's number (index through index); else 0.
  int GetCompressed(int objectNumber, int generation, int& index) const;

  int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
  const CPDFvXrefEntry& GetEntry(int i) const { return m_entries[static_cast<std::size_t>(i)]; }

 private:
  const CPDFvXrefEntry* FindInUse(int objectNumber, int generation) const;
  void SetEntries(std::vector<CPDFvXrefEntry> entries);

  std::vector<CPDFvXrefEntry> m_entries;
  // The first in-use entry of each object number (lookups by number without a linear scan).
  std::unordered_multimap<int, std::size_t> m_index;
};
