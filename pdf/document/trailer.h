// CPDFvTrailer: one trailer dictionary with its startxref, or the dictionary of a
// cross-reference stream, with that stream's decoded rows.
#pragma once

#include <string>

#include "pdf/syntax/item.h"

class CPDFvDictionary;
class CPDFvObject;

class CPDFvTrailer final : public CPDFvItem {
 public:
  // Always top-level; creates its dictionary.
  explicit CPDFvTrailer(CPDFDoc* doc);
  PDFoffset ParseText(std::string_view text) override { return Took(0, 0); }
  // The trailer at or after the offset (0: the last one of the file), a hybrid file's
  // /XRefStm, a linearised file's first-page trailer, or, without any "trailer" keyword, the
  // cross-reference stream named by the last startxref.
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  void Write(CPDFvSink& out) override {}

  CPDFvDictionary* GetDictionary() const { return m_dictionary; }
  PDFoffset GetStartOffset() const { return m_startOffset; }
  // The cross-reference stream's rows in the escaped form; empty for a classic table.
  std::string GetXRefStreamData() const;
  const std::string& GetXRefStreamBytes() const { return m_xrefStreamBytes; }
  bool HasXRefStreamData() const { return m_hasStreamData; }
  // The offset of the cross-reference stream object before the offset; 0 when none is found.
  PDFoffset FindXRefStreamObject(PDFoffset offset, CPDFvFile* file);
  void SetLimit(PDFoffset limit) { m_limit = limit; }
  // The cross-reference stream that the startxref keyword at the offset names, as the
  // trailer of an older revision of a file without trailer keywords: its length, 0 when
  // there is none.
  // report: a failure is the document's (the last startxref of a file without trailer keywords).
  PDFoffset ReadXRefStreamObject(PDFoffset startxrefKeyword, CPDFvFile* file, bool report = false);

 private:
  bool ReadXRefStreamAt(PDFoffset offset, CPDFvFile* file, CPDFvDictionary* merged);
  // report: a failure sets the document's code and writes the readers' log line.
  bool ReadStreamOnly(PDFoffset offset, CPDFvFile* file, bool fallback, bool report);

  PDFoffset m_limit = 0;
  CPDFvDictionary* m_dictionary;
  PDFoffset m_startOffset = 0;
  std::string m_xrefStreamBytes;  // the rows as bytes; GetXRefStreamData escapes them
  bool m_hasStreamData = false;
};
