/*
 * Builds a new revision at the end of the PDF bytes held by the cursor. open or create must come
 * first, since they add the section that revision() returns; setObject then records objects in
 * both the table and that section. writeUpdate appends the recorded objects, their cross-reference
 * table and the trailer, and save copies out the whole buffer.
 */
#include "tender/signer/lib/pdf/pdf_document_ex.h"

#include <cstdio>

#include "tender/signer/lib/pdf/pdf_creator.h"
#include "tender/signer/lib/pdf/pdf_names.h"
#include "tender/signer/lib/pdf/pdf_security.h"
#include "tender/signer/lib/pdf/pdf_writer.h"

namespace tenmark {

namespace {
constexpr int kFreeHeadGeneration = 65535;
}

bool PdfDocumentEx::open(const pelmo::ByteString& bytes) {
  if (!read(bytes)) return false;
  beginUpdate();
  return true;
}

// Slot 0 has to exist before setObject runs, so that the first object of a new document gets
// number 1.
XrefEntry& PdfDocumentEx::freeListHead() {
  if (m_table.empty()) {
    XrefEntry head;
    head.generation = kFreeHeadGeneration;
    head.type = 'f';
    head.set = true;
    m_table.push_back(head);
  }
  return m_table[0];
}

void PdfDocumentEx::create(int major, int minor) {
  m_cursor.load(nullptr, 0);
  m_major = major;
  m_minor = minor;
  char header[40];
  std::snprintf(header, sizeof header, "%%PDF-%d.%d\n", major, minor);
  m_cursor.data().append(header);
  m_sections.emplace_back();
  m_sections.back().entries[0] = freeListHead();
}

void PdfDocumentEx::beginUpdate() {
  if (m_cursor.size() == 0) {
    create(1, 4);
    return;
  }
  m_cursor.trimTrailingZeros();
  const bool hadSections = !m_sections.empty();
  long previousOffset = 0;
  // Holds its own reference, because emplace_back below may move the sections.
  pelmo::RefPtr<PdfDictionary> previousTrailer;
  if (hadSections) {
    previousOffset = m_sections.back().offset;
    previousTrailer = &m_sections.back().trailer();
    if (auto* root = pdfAs<PdfReference>(previousTrailer->get(pdf_names::Root))) m_root = root;
  }
  m_sections.emplace_back();
  m_sections.back().entries[0] = freeListHead();
  // A clone carries over entries such as Root, while changes leave the older section's trailer as
  // it was.
  m_sections.back().trailerDictionary =
      previousTrailer ? static_cast<PdfDictionary*>(previousTrailer->clone()) : PdfCreator::dictionary();
  if (hadSections) m_sections.back().trailer().set(pdf_names::Prev, PdfCreator::number(static_cast<int>(previousOffset)));
}

void PdfDocumentEx::setObject(PdfObject* object, RefProxy& holder) {
  PdfPtr hold(object);
  if (holder.empty()) holder.reset(PdfCreator::newReference());
  PdfReference& reference = holder.reference();
  // A negative number asks for a new slot: with 12 slots the object becomes number 12. A number
  // already set must lie inside the table.
  if (reference.number < 0) {
    reference.number = static_cast<int>(m_table.size());
    m_table.emplace_back();
  }
  XrefEntry& entry = m_table[reference.number];
  entry.object = object;
  entry.number = reference.number;
  entry.generation = 0;
  entry.type = 'n';
  entry.set = true;
  revision().entries[reference.number] = entry;
  reference.generation = 0;
}

// Call once per beginUpdate; each call appends the revision's objects again.
void PdfDocumentEx::writeUpdate() {
  // Without an earlier Root, object 1 is taken as the root, the first number setObject hands out
  // in a new document.
  if (!m_root) m_root = PELMO_NEW PdfReference(1, 0);
  PdfWriter writer(m_cursor.data());
  for (auto& [number, entry] : revision().entries) {
    if (entry.type != 'n') continue;
    // Taken before the object header is written, as the offset must point at its number. The table
    // holds a separate copy of the entry and is updated too.
    entry.offset = static_cast<long>(writer.size());
    if (static_cast<std::size_t>(number) < m_table.size()) m_table[number].offset = entry.offset;
    writer.setObjectKey(objectKey(m_documentKey, number, entry.generation));
    writer.writeNumber(number);
    writer.write(" ");
    writer.writeNumber(entry.generation);
    writer.write(" obj\n");
    writer.writeObject(entry.object.get());
    writer.write("\nendobj\n");
  }
  // The trailer is written without a key, as initEncryption needs its ID string before any key
  // exists.
  writer.setObjectKey({});
  const long xrefOffset = static_cast<long>(writer.size());
  PdfDictionary& trailer = revision().trailer();
  trailer.set(pdf_names::Size, PdfCreator::number(static_cast<int>(m_table.size())));
  trailer.set(pdf_names::Root, m_root->clone());
  writer.writeXref(revision());
  writer.write("trailer\n");
  writer.writeObject(&trailer);
  writer.write("\nstartxref\n");
  writer.writeNumber(xrefOffset);
  writer.write("\n%%EOF\n");
  revision().offset = xrefOffset;
}

void PdfDocumentEx::save(pelmo::ByteString& output) {
  writeUpdate();
  output = m_cursor.data();
}

}  // namespace tenmark
