// CPDFvItem: serial numbers, the accessors and the numbers taken over from the parent chain.
#include "pdf/syntax/item.h"

#include <atomic>

namespace {

// Numbers the values from one process-wide atomic counter, starting at 1, and keeps their place in
// the file. Object number and generation are looked up in the parent chain only when asked for,
// then stored in the value itself.
std::atomic<int>& SerialCounter() {
  static std::atomic<int> counter{0};
  return counter;
}

}  // namespace

CPDFvItem::CPDFvItem(int typeCode, CPDFDoc* doc, CPDFvItem* parent)
    : m_serial(++SerialCounter()), m_type(typeCode), m_doc(doc), m_parent(parent) {}

CPDFvItem::~CPDFvItem() = default;

// Unlike Position and Length, this answers the type after the change.
int CPDFvItem::ItemType(int newType) {
  if (newType != 0) m_type = newType;
  return m_type;
}

PDFoffset CPDFvItem::Position(PDFoffset newPosition) {
  const PDFoffset old = m_position;
  if (newPosition >= 0) m_position = newPosition;
  return old;
}

PDFoffset CPDFvItem::Length(PDFoffset newLength) {
  const PDFoffset old = m_length;
  if (newLength >= 0) m_length = newLength;
  return old;
}

// Both numbers come from the nearest ancestor that has either one, so they belong together. The
// ancestors stay unchanged, and without a match so does this value.
void CPDFvItem::InheritNumbers() {
  // Iterative: a parent chain is as deep as the nesting limit allows.
  for (const CPDFvItem* p = m_parent; p; p = p->m_parent) {
    if (p->m_objectNumber != 0 || p->m_generation != 0) {
      m_objectNumber = p->m_objectNumber;
      m_generation = p->m_generation;
      return;
    }
  }
}

int CPDFvItem::Generation(int newGeneration) {
  // Generation 0 counts as unknown, so the lookup is repeated while it stays 0, and a match
  // replaces the object number too.
  if (m_generation == 0 && m_parent) InheritNumbers();
  const int before = m_generation;
  if (newGeneration >= 0) m_generation = newGeneration;
  return before;
}

int CPDFvItem::ObjectNumber(int newNumber) {
  if (m_objectNumber == 0 && m_parent) InheritNumbers();
  const int before = m_objectNumber;
  if (newNumber > 0) m_objectNumber = newNumber;
  return before;
}

PDFoffset CPDFvItem::Took(PDFoffset position, PDFoffset length) {
  m_position = position;
  m_length = length;
  return length;
}
