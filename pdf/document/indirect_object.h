// CPDFvObject: an indirect object "n g obj ... endobj" and its content value.
#pragma once

#include "pdf/syntax/item.h"

class CPDFvObject final : public CPDFvItem {
 public:
  // Always top-level.
  explicit CPDFvObject(CPDFDoc* doc) : CPDFvItem(PDF_ITEM_OBJECT, doc, nullptr) {}
  // Not supported from text: 0.
  PDFoffset ParseText(std::string_view text) override { return Took(0, 0); }
  // 0 without content or without "endobj".
  PDFoffset Parse(PDFoffset offset, CPDFvFile* file) override;
  // "\nn g obj\n", the content, "endobj\n".
  void Write(CPDFvSink& out) override;

  CPDFvItem* GetValue() const { return m_value; }
  void SetValue(CPDFvItem* value) { m_value = value; }

 private:
  CPDFvItem* m_value = nullptr;
};
