// CPDFvIndirect: a reference "n g R" to an indirect object, resolved through its document.
#pragma once

#include "pdf/syntax/item.h"

class CPDFvObject;

class CPDFvIndirect final : public CPDFvItem {
 public:
  // Always top-level: a reference has no parent.
  explicit CPDFvIndirect(CPDFDoc* doc) : CPDFvItem(PDF_ITEM_INDIRECT, doc, nullptr) {}
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  // " n g R\n".
  void Write(CPDFvSink& out) override;

  // The referenced object: the cached one; else the loaded object with the numbers, else one
  // read at the cross-reference offset, else one of an object stream (registered and cached);
  // null when all fail or while that object is being loaded (a cycle).
  CPDFvObject* GetTarget();
  // Stores the cached target and returns the previous one.
  CPDFvObject* SetTarget(CPDFvObject* target);

 private:
  CPDFvObject* m_target = nullptr;
};
