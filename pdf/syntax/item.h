// CPDFvItem: the base of every PDF value, and CPDFvSink, where values write themselves.
//
// A value knows where it was read (position, length), the indirect object it belongs to (object
// number, generation), its document and the value that encloses it. Values are created through
// their document's pool (new_item.h), which owns them; no value deletes another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pdf/syntax/pdf_ids.h"

class CPDFDoc;
class CPDFvFile;

// Output of the writers: texts and raw bytes, in order.
class CPDFvSink {
 public:
  virtual ~CPDFvSink() = default;
  virtual void WriteString(std::string_view text) = 0;
  // Bytes as they are (no line-end translation).
  virtual void Write(const void* bytes, std::size_t count) = 0;
};

// A sink that collects everything in a string.
class CPDFvStringSink final : public CPDFvSink {
 public:
  void WriteString(std::string_view text) override { m_text.append(text); }
  void Write(const void* bytes, std::size_t count) override {
    m_text.append(static_cast<const char*>(bytes), count);
  }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

class CPDFvItem {
 public:
  CPDFvItem(int typeCode, CPDFDoc* doc, CPDFvItem* parent);
  CPDFvItem(const CPDFvItem&) = delete;
  CPDFvItem& operator=(const CPDFvItem&) = delete;
  virtual ~CPDFvItem();

  // Reads the value from the start of the text: the characters used, 0 when no value of this
  // kind stands there. Values read from text have position 0.
  virtual PDFoffset ParseText(std::string_view text) = 0;
  // Reads the value from the file at the offset: the bytes used, 0 when no value of this kind
  // stands there or reading failed.
  virtual PDFoffset Parse(PDFoffset offset, CPDFvFile* file) = 0;
  // Writes the value as PDF text.
  virtual void Write(CPDFvSink& out) = 0;

  CPDFvItem* GetParent() const { return m_parent; }
  CPDFDoc* GetDocument() const { return m_doc; }
  int SerialNumber() const { return m_serial; }

  // The type code; a non-zero argument sets it.
  int ItemType(int newType = 0);
  // The viewer's name of ItemType.
  int Kind(int newKind = 0) { return ItemType(newKind); }
  // Each returns the previous value; an argument of 0 or more sets it.
  PDFoffset Position(PDFoffset newPosition = -1);
  PDFoffset Length(PDFoffset newLength = -1);
  // While the value's numbers are 0 and it has a parent, both numbers are first taken over from
  // the parent chain. Generation is set by an argument of 0 or more, ObjectNumber only by one
  // greater than 0. Both answer the number as it was before the call set it.
  int Generation(int newGeneration = -1);
  int ObjectNumber(int newNumber = -1);

 protected:
  // The reader's common end: position and length stored, length returned.
  PDFoffset Took(PDFoffset position, PDFoffset length);
  void SetParent(CPDFvItem* parent) { m_parent = parent; }

 private:
  void InheritNumbers();

  int m_serial;
  int m_type;
  PDFoffset m_position = 0;
  PDFoffset m_length = 0;
  int m_generation = 0;
  int m_objectNumber = 0;
  CPDFDoc* m_doc;
  CPDFvItem* m_parent;
};
