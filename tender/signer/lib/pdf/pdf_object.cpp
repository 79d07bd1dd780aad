#include "tender/signer/lib/pdf/pdf_object.h"

#include <cstdlib>

#include "tender/signer/lib/pdf/pdf_names.h"

namespace tenmark {

pelmo::ByteString pdfText(const PdfObject* object) { return object ? object->text() : pelmo::ByteString(); }

PdfObject* PdfNull::clone() const { return PELMO_NEW PdfNull(); }
PdfObject* PdfBool::clone() const { return PELMO_NEW PdfBool(value); }

PdfNumber::PdfNumber(int number) : PdfObject(kKind) { value.assignNumber(number); }
PdfObject* PdfNumber::clone() const { return PELMO_NEW PdfNumber(value); }
int PdfNumber::intValue() const { return std::atoi(value.c_str()); }

PdfObject* PdfString::clone() const { return PELMO_NEW PdfString(value, hex); }
PdfObject* PdfName::clone() const { return PELMO_NEW PdfName(value); }

PdfArray::PdfArray(PdfObject* a, PdfObject* b, PdfObject* c) : PdfObject(kKind) {
  for (PdfObject* object : {a, b, c}) {
    if (!object) break;
    append(object);
  }
}

PdfObject* PdfArray::clone() const {
  auto* copy = PELMO_NEW PdfArray();
  for (const PdfPtr& element : elements) copy->append(element ? element->clone() : nullptr);
  return copy;
}

pelmo::ByteString PdfArray::text() const { return elements.size() == 1 ? pdfText(elements[0].get()) : pelmo::ByteString(); }

PdfObject* PdfDictionary::clone() const {
  auto* copy = PELMO_NEW PdfDictionary();
  for (const auto& [key, value] : entries) copy->add(key, value ? value->clone() : nullptr);
  return copy;
}

PdfObject* PdfDictionary::get(const pelmo::ByteString& key) const {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->first == key) return it->second.get();
  return nullptr;
}

void PdfDictionary::set(const pelmo::ByteString& key, PdfObject* value) {
  PdfPtr hold(value);  // a new object with count 0 is released when it is not stored
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->first != key) continue;
    if (value)
      it->second = value;
    else
      entries.erase(std::next(it).base());
    return;
  }
  if (value) add(key, value);
}

void PdfDictionary::remove(const pelmo::ByteString& key) {
  std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
}

bool PdfDictionary::matches(const PdfDictionary& candidate) const {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const PdfObject* other = candidate.get(it->first);
    const PdfObject* mine = it->second.get();
    if (!other || !mine || other->kind() != mine->kind() || !(other->text() == mine->text())) return false;
  }
  return true;
}

PdfStream::PdfStream(pelmo::ByteString bytes, PdfDictionary* dict)
    : PdfObject(kKind), dictionary(dict), data(std::move(bytes)) {
  if (dictionary) dictionary->set(pdf_names::Length, PELMO_NEW PdfNumber(static_cast<int>(data.size())));
}

PdfObject* PdfStream::clone() const {
  auto* copy = PELMO_NEW PdfStream(dictionary.get());
  copy->data = data;
  copy->dataOffset = dataOffset;
  return copy;
}

PdfObject* PdfReference::clone() const { return PELMO_NEW PdfReference(number, generation); }

}  // namespace tenmark
