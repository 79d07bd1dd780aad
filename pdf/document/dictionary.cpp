// CPDFvDictionary: reading pairs, look-ups with and without resolving, merging.
#include "pdf/document/dictionary.h"

#include <cassert>

#include "pdf/document/indirect_object.h"
#include "pdf/document/nesting.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/new_item.h"
#include "pdf/document/object_factory.h"
#include "pdf/syntax/pdf_file.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/string_value.h"

void CPDFvDictionary::Add(const std::string& key, CPDFvItem* value) {
  m_keys.push_back(key);
  m_values.push_back(value);
}

void CPDFvDictionary::Set(const std::string& key, CPDFvItem* value) {
  bool found = false;
  for (std::size_t i = 0; i < m_keys.size();) {
    if (m_keys[i] != key) {
      ++i;
    } else if (!found) {
      m_values[i++] = value;
      found = true;
    } else {
      m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
      m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (!found) Add(key, value);
}

std::string CPDFvDictionary::GetKeyAt(int i) const {
  if (i < 0 || i >= GetCount()) return {};
  return m_keys[static_cast<std::size_t>(i)];
}

CPDFvItem* CPDFvDictionary::GetValueAt(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return m_values[static_cast<std::size_t>(i)];
}

void CPDFvDictionary::RemoveAll() {
  m_keys.clear();
  m_values.clear();
}

CPDFvItem* CPDFvDictionary::Get(const char* key, bool resolve) const {
  assert(key && "a dictionary key is never null");
  if (!key) return nullptr;
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    if (m_keys[i] != key) continue;
    CPDFvItem* value = m_values[i];
    if (!resolve || !value || value->ItemType() != PDF_ITEM_INDIRECT) return value;
    CPDFvObject* target = static_cast<CPDFvIndirect*>(value)->GetTarget();
    return target ? target->GetValue() : nullptr;
  }
  return nullptr;
}

int CPDFvDictionary::GetInteger(const char* key) const {
  CPDFvItem* value = Get(key, true);
  if (!value || value->ItemType() != PDF_ITEM_NUMERIC) return 0;
  return static_cast<CPDFvNumeric*>(value)->GetInteger();
}

std::string CPDFvDictionary::GetName(const char* key) const {
  CPDFvItem* value = Get(key, true);
  if (!value || value->ItemType() != PDF_ITEM_NAME) return {};
  return static_cast<CPDFvName*>(value)->GetText();
}

std::string CPDFvDictionary::GetString(const char* key) const {
  CPDFvItem* value = Get(key, true);
  if (!value || value->ItemType() != PDF_ITEM_STRING) return {};
  return static_cast<CPDFvString*>(value)->GetText();
}

std::string CPDFvDictionary::GetHexString(const char* key) const {
  CPDFvItem* value = Get(key, true);
  if (!value || value->ItemType() != PDF_ITEM_STRING) return {};
  return static_cast<CPDFvString*>(value)->GetHex();
}

void CPDFvDictionary::Merge(const CPDFvDictionary& other) {
  for (std::size_t i = 0; i < other.m_keys.size(); ++i) {
    if (!HasKey(other.m_keys[i].c_str())) Add(other.m_keys[i], other.m_values[i]);
  }
}

PDFoffset CPDFvDictionary::Parse(PDFoffset offset, CPDFvFile* file) {
  if (!MatchAt("<<", offset, file)) return Took(0, 0);
  qem::pdf::NestingScope scope(GetDocument());
  if (!scope) return Took(0, 0);
  RemoveAll();
  CPDFDoc* doc = GetDocument();
  auto* keyReader = NewItem<CPDFvName>(doc, this);
  PDFoffset at = offset + 2;
  at += SkipWhiteSpace(at, file);
  while (!MatchAt(">>", at, file)) {
    const PDFoffset keyLength = keyReader->Parse(at, file);
    if (keyLength < 1) return Took(0, 0);
    std::string key = keyReader->GetText();
    at += keyLength;
    at += SkipWhiteSpace(at, file);
    PDFoffset length = 0;
    CPDFvItem* value = ReadPDFobject(at, file, doc, this, length);
    if (!value) return Took(0, 0);
    Add(key, value);
    at += length;
    at += SkipWhiteSpace(at, file);
    // A /Contents whose value is a name also names the next key (the signature code reads
    // its placeholder dictionaries this way).
    if (key == "/Contents" && value->ItemType() == PDF_ITEM_NAME) {
      key = static_cast<CPDFvName*>(value)->GetText();
      value = ReadPDFobject(at, file, doc, this, length);
      if (!value) return Took(0, 0);
      Add(key, value);
      at += length;
      at += SkipWhiteSpace(at, file);
    }
  }
  // A signature's value stands unencrypted in an encrypted file as well: it is never decrypted.
  if (HasKey("/ByteRange"))
    if (CPDFvItem* contents = Get("/Contents", false); contents && contents->ItemType() == PDF_ITEM_STRING)
      static_cast<CPDFvString*>(contents)->SetEncryptable(false);
  return Took(offset, at + 2 - offset);
}

PDFoffset CPDFvDictionary::ParseText(std::string_view text) {
  if (text.substr(0, 2) != "<<") return Took(0, 0);
  qem::pdf::NestingScope scope(GetDocument());
  if (!scope) return Took(0, 0);
  RemoveAll();
  CPDFDoc* doc = GetDocument();
  auto* keyReader = NewItem<CPDFvName>(doc, this);
  std::size_t at = 2;
  at += LeadingWhiteSpace(text.substr(at));
  while (at < text.size()) {
    if (text.substr(at, 2) == ">>") return Took(0, static_cast<PDFoffset>(at + 2));
    const PDFoffset keyLength = keyReader->ParseText(text.substr(at));
    if (keyLength < 1) break;
    const std::size_t afterKey = at + static_cast<std::size_t>(keyLength);
    const std::size_t valueAt = afterKey + LeadingWhiteSpace(text.substr(afterKey));
    PDFoffset length = 0;
    CPDFvItem* value = ReadPDFobjectFromText(text.substr(valueAt), doc, this, length);
    if (!value) break;
    Add(keyReader->GetText(), value);
    at = valueAt + static_cast<std::size_t>(length);
    at += LeadingWhiteSpace(text.substr(at));
  }
  return Took(0, static_cast<PDFoffset>(at));
}

void CPDFvDictionary::Write(CPDFvSink& out) {
  out.WriteString("<<");
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    out.WriteString(m_keys[i]);
    out.WriteString(" ");
    if (m_values[i]) m_values[i]->Write(out);
  }
  out.WriteString(">>\n");
}
