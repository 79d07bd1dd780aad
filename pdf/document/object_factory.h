// The object factory: which kind of value begins at a file offset or a text, created empty in
// the document's pool. Dictionaries come back already read (they are tried as streams first).
#pragma once

#include <string_view>

#include "pdf/syntax/pdf_ids.h"

class CPDFDoc;
class CPDFvFile;
class CPDFvItem;

// Creates the values of each kind; a build with values of its own replaces it
// (CPDFDoc::SetFactory).
class CPDFvFactory {
 public:
  virtual ~CPDFvFactory() = default;
  // A new, empty value of the type code (PDF_ITEM_*) in the document's pool; null for a code
  // without a class.
  virtual CPDFvItem* Create(int typeCode, CPDFDoc* doc, CPDFvItem* parent);
};

// The value for the kind of object at the offset, or null (white space there, or nothing can
// start there). References and cross-reference sections get no parent.
CPDFvItem* CreatePDFobject(PDFoffset offset, CPDFvFile* file, CPDFDoc* doc, CPDFvItem* parent);
CPDFvItem* CreatePDFobjectFromText(std::string_view text, CPDFDoc* doc, CPDFvItem* parent);

// The calling protocol's steps 2 and 3: the value at the offset (or text), read; its consumed
// length through length (below 1: failure, and null is returned).
CPDFvItem* ReadPDFobject(PDFoffset offset, CPDFvFile* file, CPDFDoc* doc, CPDFvItem* parent,
                         PDFoffset& length);
CPDFvItem* ReadPDFobjectFromText(std::string_view text, CPDFDoc* doc, CPDFvItem* parent,
                                 PDFoffset& length);
