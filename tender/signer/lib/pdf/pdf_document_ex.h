// A PDF document that appends an incremental update: new and replaced objects, a classic
// cross-reference section for them and a trailer that points back to the previous one.
#pragma once

#include "tender/signer/lib/pdf/pdf_document.h"

namespace tenmark {

class PdfDocumentEx : public PdfDocument {
 public:
  // read, then beginUpdate; false when the bytes do not read.
  bool open(const pelmo::ByteString& bytes);
  void beginUpdate();
  void create(int major, int minor);
  // Stores the object under the holder's number (a new number when it has none), generation 0.
  void setObject(PdfObject* object, RefProxy& holder);
  void writeUpdate();
  void save(pelmo::ByteString& output);
  XrefEntry& freeListHead();
  XrefSection& revision() { return m_sections.back(); }
  PdfDocument* document() { return this; }

 private:
  pelmo::RefPtr<PdfReference> m_root;
};

}  // namespace tenmark
