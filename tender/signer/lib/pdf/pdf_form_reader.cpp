/*
 * Collects form fields and document details from a PDF. read loads the document and runs
 * examineObject over each table slot, which accepts widgets and named parents whose first kid is a
 * widget. The shown text comes from the last line ending in Tj of the appearance stream, with the
 * field value as fallback.
 */
#include "tender/signer/lib/pdf/pdf_form_reader.h"

#include "tender/signer/lib/pdf/pdf_cursor.h"
#include "tender/signer/lib/pdf/pdf_document.h"
#include "tender/signer/lib/pdf/pdf_names.h"

namespace tenmark {

std::vector<pelmo::ByteString> splitLines(const pelmo::ByteString& bytes) {
  std::vector<pelmo::ByteString> lines;
  std::size_t start = 0;
  // Runs one step past the end so that the last line is closed too. Empty lines are dropped:
  // "a\r\n\r\nb" gives "a" and "b".
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
    if (i > start) lines.emplace_back(bytes.data() + start, i - start);
    start = i + 1;
  }
  return lines;
}

pelmo::ByteString firstLiteralOfLine(const pelmo::ByteString& line) {
  const long open = line.find('(');
  pelmo::ByteString out;
  if (open < 0) return out;
  PdfCursor cursor;
  cursor.load(line);
  // readLiteral expects the cursor just after the opening parenthesis.
  cursor.setPosition(static_cast<std::size_t>(open) + 1);
  cursor.readLiteral(out);
  return out;
}

pelmo::ByteString lastTjLiteral(const pelmo::ByteString& data, bool* found) {
  const std::vector<pelmo::ByteString> lines = splitLines(data);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!it->endsWith(pelmo::ByteString("Tj"))) continue;
    // Set even if the line has no literal; the empty text then counts as the appearance.
    if (found) *found = true;
    return firstLiteralOfLine(*it);
  }
  if (found) *found = false;
  return {};
}

// The value must be filled in before this is called, since it is the fallback.
pelmo::ByteString PdfFormField::appearanceText() const {
  if (!appearanceStream) return value;
  bool found = false;
  pelmo::ByteString text = lastTjLiteral(appearanceStream->data, &found);
  return found ? text : value;
}

namespace {

// The field record of one object, or false when it is no form field.
bool examineObject(PdfDocument& document, PdfObject* object, PdfFormField& field) {
  const PdfHandle handle(&document, object);
  if (handle.get(pdf_names::T).isNull()) return false;
  const PdfHandle subtype = handle.get(pdf_names::Subtype);
  const bool hasKids = handle.get(pdf_names::Kids).as<PdfArray>() != nullptr;
  bool widget = false;
  if (subtype.as<PdfName>() && subtype.text() == pelmo::ByteString("Widget"))
    widget = true;
  else if (!hasKids)
    return false;
  field.appearanceStream = handle.get(pdf_names::AP).get(pdf_names::N).as<PdfStream>();
  field.name = handle.get(pdf_names::T).text();
  // The name and appearance come from the object itself; the values come from the first kid when
  // the object is no widget.
  PdfHandle source = handle;
  if (!widget) {
    const PdfHandle kid(&document, handle.get(pdf_names::Kids).as<PdfArray>()->at(0));
    if (!(kid.get(pdf_names::Subtype).text() == pelmo::ByteString("Widget"))) return false;
    source = kid;
  }
  if (!source.get(pdf_names::V).isNull()) field.value = source.get(pdf_names::V).text();
  if (!source.get(pdf_names::DV).isNull()) field.defaultValue = source.get(pdf_names::DV).text();
  if (!source.get(pdf_names::TU).isNull()) field.userName = source.get(pdf_names::TU).text();
  return true;
}

}  // namespace

bool PdfFormReader::read(const pelmo::ByteString& pdf) {
  if (pdf.empty()) return false;
  pelmo::RefPtr<PdfDocument> document(PELMO_NEW PdfDocument());
  if (!document->read(pdf)) return false;
  version = document->versionText();
  const PdfHandle info = PdfHandle(document.get()).get(pdf_names::Info);
  producer = info.get(pdf_names::Producer).text();
  modificationDate = info.get(pdf_names::ModDate).text();
  creationDate = info.get(pdf_names::CreationDate).text();
  const auto& table = document->objectTable();
  // Runs downwards, so among fields of the same name the one with the lowest object number stays.
  for (std::size_t i = table.size(); i-- > 0;) {
    PdfFormField field;
    if (!examineObject(*document, table[i].object.get(), field)) continue;
    // The text has to be taken before the stream is dropped on the next line.
    field.appearance = field.appearanceText();
    field.appearanceStream.reset();
    fields[field.name] = field;
  }
  return true;
}

}  // namespace tenmark
