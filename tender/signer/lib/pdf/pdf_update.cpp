#include "tender/signer/lib/pdf/pdf_update.h"

#include <cctype>

#include "tender/signer/lib/pdf/pdf_creator.h"
#include "tender/signer/lib/pdf/pdf_document_ex.h"
#include "tender/signer/lib/pdf/pdf_form_reader.h"
#include "tender/signer/lib/pdf/pdf_names.h"
#include "tender/signer/lib/pdf/pdf_writer.h"

namespace tenmark {

namespace {

constexpr std::size_t kMaxFontName = 255;
const char* const kDateFields[] = {"an_ang_dat", "an_quot_date"};

pelmo::RefPtr<PdfDictionary> annotPattern(const pelmo::ByteString& name) {
  pelmo::RefPtr<PdfDictionary> pattern(PdfCreator::dictionary());
  pattern->add(pdf_names::Type, PdfIdent::create(pdf_names::Annot));
  pattern->add(pdf_names::T, PdfCreator::string(name));
  return pattern;
}

// The first appearance state that is not Off (the first one when all are): a writer that
// sorts its keys puts Off first, and the box could then never be ticked.
pelmo::ByteString onState(const PdfDictionary* states) {
  if (!states || states->entries.empty()) return {};
  for (const auto& entry : states->entries)
    if (!(entry.first == pelmo::ByteString("Off"))) return entry.first;
  return states->entries.front().first;
}

// The form's font: by its name, else Helvetica, else Helvetica-Bold.
void findFont(PdfDocument& document, const pelmo::ByteString& fontName, RefProxy& font) {
  const char* baseFonts[] = {pdf_names::Helvetica, "Helvetica-Bold"};
  pelmo::RefPtr<PdfDictionary> pattern(PdfCreator::dictionary());
  pattern->add(pdf_names::Type, PdfIdent::create(pdf_names::Font));
  pattern->add(pdf_names::Name, PdfCreator::name(fontName));
  if (document.findObject(*pattern, font)) return;
  for (const char* base : baseFonts) {
    pattern = PdfCreator::dictionary();
    pattern->add(pdf_names::Type, PdfIdent::create(pdf_names::Font));
    pattern->add(pdf_names::BaseFont, PdfCreator::name(base));
    if (document.findObject(*pattern, font)) return;
  }
  font.reset(nullptr);
}

// One field update of a run: the font in effect and its reference carry over between fields.
class FieldWriter {
 public:
  FieldWriter(PdfDocumentEx& document, pelmo::ByteString fontName)
      : m_document(document), m_fontName(std::move(fontName)) {
    findFont(document, m_fontName, m_font);
  }

  // The field's new V (and for a check box AS), and a new appearance stream for a text field.
  void apply(PdfDictionary& field, RefProxy& fieldReference, const pelmo::ByteString& value,
             const pelmo::ByteString& appearance, bool mayBeCheckBox) {
    const PdfHandle handle(&m_document, &field);
    const pelmo::RefPtr<PdfStream> oldAppearance = handle.get(pdf_names::AP).get(pdf_names::N).as<PdfStream>();
    if (auto* da = handle.get(pdf_names::DA).as<PdfString>()) m_fontName = fontFromDA(da->value);
    pelmo::RefPtr<PdfDictionary> changed(static_cast<PdfDictionary*>(field.clone()));
    RefProxy appearanceReference;
    appearanceReference.reset(nullptr);
    if (mayBeCheckBox && handle.get(pdf_names::FT).text() == pelmo::ByteString("Btn")) {
      const pelmo::ByteString on = onState(handle.get(pdf_names::AP).get(pdf_names::N).as<PdfDictionary>());
      const pelmo::ByteString state = value == on ? on : pelmo::ByteString("Off");
      changed->set(pdf_names::V, PdfCreator::name(state));
      changed->set(pdf_names::AS, PdfCreator::name(state));
    } else {
      changed->set(pdf_names::V, PdfCreator::string(value));
      // Without an old appearance stream nothing would fill a new one: the entry is left out.
      if (oldAppearance) {
        appearanceReference.reset(PdfCreator::newReference());
        pelmo::RefPtr<PdfDictionary> ap(PdfCreator::dictionary());
        ap->set(pdf_names::N, appearanceReference.get());
        changed->set(pdf_names::AP, ap.get());
      } else {
        changed->remove(pdf_names::AP);
      }
    }
    m_document.setObject(changed.get(), fieldReference);
    if (!oldAppearance) return;
    pelmo::RefPtr<PdfDictionary> dictionary(static_cast<PdfDictionary*>(oldAppearance->dictionary->clone()));
    dictionary->remove(pdf_names::Filter);
    pelmo::RefPtr<PdfDictionary> fonts(PdfCreator::dictionary());
    fonts->add(m_fontName, fontReference());
    pelmo::RefPtr<PdfDictionary> resources(PdfCreator::dictionary());
    pelmo::RefPtr<PdfArray> procSet(PdfCreator::array());
    procSet->append(PdfIdent::create(pdf_names::PDF));
    procSet->append(PdfIdent::create(pdf_names::Text));
    resources->add(pdf_names::ProcSet, procSet.get());
    resources->add(pdf_names::Font, fonts.get());
    dictionary->set(pdf_names::Resources, resources.get());
    if (appearanceReference.empty()) appearanceReference.reset(PdfCreator::newReference());
    m_document.setObject(PdfCreator::stream(appearanceContent(appearance, m_fontName), dictionary.get()), appearanceReference);
  }

 private:
  // The form's font; when the form has none a Helvetica font object is added once, so the
  // appearance never names a reference that nothing fills.
  PdfReference* fontReference() {
    if (m_font.empty()) {
      pelmo::RefPtr<PdfDictionary> font(PdfCreator::dictionary());
      font->add(pdf_names::Type, PdfIdent::create(pdf_names::Font));
      font->add(pdf_names::Subtype, PdfIdent::create(pdf_names::Type1));
      font->add(pdf_names::BaseFont, PdfIdent::create(pdf_names::Helvetica));
      font->add(pdf_names::Encoding, PdfCreator::name("WinAnsiEncoding"));
      m_document.setObject(font.get(), m_font);
    }
    return static_cast<PdfReference*>(m_font.get()->clone());
  }

  PdfDocumentEx& m_document;
  pelmo::ByteString m_fontName;
  RefProxy m_font;
};

// The form's default appearance font, or false without an AcroForm DA string.
bool formFont(PdfDocumentEx& document, pelmo::ByteString& fontName) {
  auto* da = PdfHandle(&document).get(pdf_names::Root).get(pdf_names::AcroForm).get(pdf_names::DA).as<PdfString>();
  if (!da) return false;
  fontName = fontFromDA(da->value);
  return true;
}

}  // namespace

pelmo::ByteString fontFromDA(const pelmo::ByteString& da) {
  // Only the name is wanted: blanks after the slash skipped, then up to the next blank or zero
  // byte, at most kMaxFontName bytes.
  if (da.empty() || da[0] != '/') return {};
  std::size_t begin = 1;
  while (begin < da.size() && std::isspace(da[begin])) ++begin;
  std::size_t end = begin;
  while (end < da.size() && end - begin < kMaxFontName && da[end] != 0 && !std::isspace(da[end])) ++end;
  return pelmo::ByteString(da.c_str() + begin, end - begin);
}

pelmo::ByteString appearanceContent(const pelmo::ByteString& text, const pelmo::ByteString& fontName) {
  pelmo::ByteString out("/Tx BMC 0 g BT\n/");
  out += fontName;
  out += " 9 Tf\n2 4.3129 Td\n0.0 0 Td\n(";
  // Escaped, so ")" and "\" show as they are instead of ending or breaking the string.
  out += escapeLiteral(text);
  out += ") Tj\nET\nEMC";
  return out;
}

void PdfUpdate::addField(const pelmo::ByteString& name, const pelmo::ByteString& value,
                         const pelmo::ByteString& appearance) {
  m_fields.push_back({name, value, appearance});
}

int PdfUpdate::update() {
  pelmo::RefPtr<PdfDocumentEx> document(PELMO_NEW PdfDocumentEx());
  pelmo::ByteString fontName;
  if (!document->open(m_pdf) || !formFont(*document, fontName)) return 0;
  FieldWriter writer(*document, fontName);
  int count = 0;
  for (const FieldValue& field : m_fields) {
    RefProxy reference;
    auto* dictionary = pdfAs<PdfDictionary>(document->findObject(*annotPattern(field.name), reference));
    if (!dictionary) continue;
    if (pdfText(dictionary->get(pdf_names::V)) == field.value) continue;
    ++count;
    writer.apply(*dictionary, reference, field.value, field.appearance, true);
  }
  document->save(m_pdf);
  return count;
}

bool PdfUpdate::setDateFields(const pelmo::ByteString& text) {
  pelmo::RefPtr<PdfDocumentEx> document(PELMO_NEW PdfDocumentEx());
  pelmo::ByteString fontName;
  if (!document->open(m_pdf) || !formFont(*document, fontName)) return false;
  FieldWriter writer(*document, fontName);
  bool changed = false;
  for (const char* name : kDateFields) {
    RefProxy reference;
    auto* dictionary = pdfAs<PdfDictionary>(document->findObject(*annotPattern(pelmo::ByteString(name)), reference));
    if (!dictionary) continue;
    auto* appearance = PdfHandle(document.get(), dictionary).get(pdf_names::AP).get(pdf_names::N).as<PdfStream>();
    if (!appearance) continue;
    if (lastTjLiteral(appearance->data) == text && pdfText(dictionary->get(pdf_names::V)) == text) continue;
    writer.apply(*dictionary, reference, text, text, false);
    changed = true;
  }
  if (changed) document->save(m_pdf);
  return changed;
}

pelmo::ByteString PdfUpdate::fieldType(const pelmo::ByteString& name) const {
  pelmo::RefPtr<PdfDocumentEx> document(PELMO_NEW PdfDocumentEx());
  if (!document->open(m_pdf)) return {};
  pelmo::RefPtr<PdfDictionary> pattern(PdfCreator::dictionary());
  pattern->add(pdf_names::T, PdfCreator::string(name));
  RefProxy reference;
  PdfObject* field = document->findObject(*pattern, reference);
  return PdfHandle(document.get(), field).get(pdf_names::FT).text();
}

pelmo::ByteString PdfUpdate::checkBoxState(const pelmo::ByteString& name, bool on) const {
  pelmo::RefPtr<PdfDocumentEx> document(PELMO_NEW PdfDocumentEx());
  if (!document->open(m_pdf)) return {};
  pelmo::RefPtr<PdfDictionary> pattern(PdfCreator::dictionary());
  pattern->add(pdf_names::T, PdfCreator::string(name));
  RefProxy reference;
  PdfObject* field = document->findObject(*pattern, reference);
  if (!field) return {};
  auto* states = PdfHandle(document.get(), field).get(pdf_names::AP).get(pdf_names::N).as<PdfDictionary>();
  if (!states) return {};
  return on && !states->entries.empty() ? onState(states) : pelmo::ByteString("Off");
}

bool PdfUpdate::result(void* context, SinkFunction sink) const {
  if (m_pdf.empty() || !sink) return false;
  sink(context, m_pdf.data(), m_pdf.size());
  return true;
}

}  // namespace tenmark
