// CPDFvArray: values between '[' and ']' (not owned). Nulls are dropped when reading; comments
// stay members.
#pragma once

#include <vector>

#include "pdf/syntax/item.h"

class CPDFvArray final : public CPDFvItem {
 public:
  CPDFvArray(CPDFDoc* doc, CPDFvItem* parent) : CPDFvItem(PDF_ITEM_ARRAY, doc, parent) {}
  // From the file a member that cannot be read, or the end of the file before ']', gives 0;
  // from text reading stops there and the count is what was consumed.
  PDFoffset ParseText(std::string_view text) override;
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  // "[", the members, "]\n".
  void Write(CPDFvSink& out) override;

  void Add(CPDFvItem* value) { m_values.push_back(value); }
  int GetCount() const { return static_cast<int>(m_values.size()); }
  // Null out of range.
  CPDFvItem* GetAt(int i) const;
  // Empties the array; deletes nothing.
  void RemoveAll() { m_values.clear(); }

 private:
  std::vector<CPDFvItem*> m_values;
};
