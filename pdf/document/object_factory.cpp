// The object factory over the file and over text, and the reading protocol built on it.
#include "pdf/document/object_factory.h"

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/new_item.h"
#include "pdf/syntax/pdf_file.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/stream.h"
#include "pdf/document/string_value.h"
#include "pdf/document/xref.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A dictionary is first tried as a stream; when that fails the stream's dictionary, already
// read, is the value.
CPDFvItem* StreamOrDictionary(CPDFvStream* stream, PDFoffset length) {
  if (!stream) return nullptr;
  return length > 0 ? static_cast<CPDFvItem*>(stream) : stream->GetDictionary();
}

}  // namespace

CPDFvItem* CPDFvFactory::Create(int typeCode, CPDFDoc* doc, CPDFvItem* parent) {
  switch (typeCode) {
    case PDF_ITEM_ARRAY: return NewItem<CPDFvArray>(doc, parent);
    case PDF_ITEM_BOOLEAN: return NewItem<CPDFvBoolean>(doc, parent);
    case PDF_ITEM_COMMENT: return NewItem<CPDFvComment>(doc, parent);
    case PDF_ITEM_DICTIONARY: return NewItem<CPDFvDictionary>(doc, parent);
    case PDF_ITEM_INDIRECT: return NewItem<CPDFvIndirect>(doc);
    case PDF_ITEM_NAME: return NewItem<CPDFvName>(doc, parent);
    case PDF_ITEM_NUMERIC: return NewItem<CPDFvNumeric>(doc, parent);
    case PDF_ITEM_STREAM: return NewItem<CPDFvStream>(doc, parent);
    case PDF_ITEM_STRING: return NewItem<CPDFvString>(doc, parent);
    case PDF_ITEM_XREF: return NewItem<CPDFvXref>(doc);
    case PDF_ITEM_NULL: return NewItem<PDFvNull>(doc, parent);
    default: return nullptr;
  }
}

CPDFvItem* CreatePDFobject(PDFoffset offset, CPDFvFile* file, CPDFDoc* doc, CPDFvItem* parent) {
  if (!doc) return nullptr;
  const int c = ReadByteAt(offset, file);
  if (c < 0 || IsWhiteSpace(c)) return nullptr;
  CPDFvFactory& factory = doc->GetFactory();
  if (c == '<' && MatchAt("<<", offset, file)) {
    // Read as a stream: the dictionary first, and a stream value only when "stream" follows it
    // (most dictionaries are none, and a value for each would only fill the pool).
    auto* dictionary = dynamic_cast<CPDFvDictionary*>(factory.Create(PDF_ITEM_DICTIONARY, doc, parent));
    if (!dictionary) return nullptr;
    const PDFoffset length = dictionary->Parse(offset, file);
    if (length < 1) return dictionary;
    const PDFoffset after = offset + length + SkipWhiteSpace(offset + length, file);
    if (!MatchAt("stream", after, file)) return dictionary;
    auto* stream = dynamic_cast<CPDFvStream*>(factory.Create(PDF_ITEM_STREAM, doc, parent));
    if (!stream) return dictionary;
    return StreamOrDictionary(stream, stream->ParseAfterDictionary(dictionary, offset, file));
  }
  if (c == '[') return factory.Create(PDF_ITEM_ARRAY, doc, parent);
  if (c == '(' || c == '<') return factory.Create(PDF_ITEM_STRING, doc, parent);
  if (c == '%') return factory.Create(PDF_ITEM_COMMENT, doc, parent);
  if ((c == 't' && MatchAt("true", offset, file)) || (c == 'f' && MatchAt("false", offset, file))) {
    return factory.Create(PDF_ITEM_BOOLEAN, doc, parent);
  }
  if (c == '/') return factory.Create(PDF_ITEM_NAME, doc, parent);
  if (c == 'x' && MatchAt("xref", offset, file)) return factory.Create(PDF_ITEM_XREF, doc, nullptr);
  if (c == 'n' && MatchAt("null", offset, file)) return factory.Create(PDF_ITEM_NULL, doc, parent);
  std::int64_t value = 0;
  PDFoffset at = offset + ReadDigitsAt(offset, file, value);
  at += SkipWhiteSpace(at, file);
  at += ReadDigitsAt(at, file, value);
  at += SkipWhiteSpace(at, file);
  if (ReadByteAt(at, file) == 'R') return factory.Create(PDF_ITEM_INDIRECT, doc, nullptr);
  return factory.Create(PDF_ITEM_NUMERIC, doc, parent);
}

CPDFvItem* CreatePDFobjectFromText(std::string_view text, CPDFDoc* doc, CPDFvItem* parent) {
  if (!doc || text.empty() || IsWhiteSpace(static_cast<unsigned char>(text[0]))) return nullptr;
  CPDFvFactory& factory = doc->GetFactory();
  if (StartsWith(text, "<<")) {
    auto* stream = dynamic_cast<CPDFvStream*>(factory.Create(PDF_ITEM_STREAM, doc, parent));
    return StreamOrDictionary(stream, stream ? stream->ParseText(text) : 0);
  }
  const char c = text[0];
  if (c == '[') return factory.Create(PDF_ITEM_ARRAY, doc, parent);
  if (c == '(' || c == '<') return factory.Create(PDF_ITEM_STRING, doc, parent);
  if (c == '%') return factory.Create(PDF_ITEM_COMMENT, doc, parent);
  if (StartsWith(text, "true") || StartsWith(text, "false")) {
    return factory.Create(PDF_ITEM_BOOLEAN, doc, parent);
  }
  if (StartsWith(text, "null")) return factory.Create(PDF_ITEM_NULL, doc, parent);
  if (c == '/') return factory.Create(PDF_ITEM_NAME, doc, parent);
  std::size_t at = LeadingToken(text).size();
  at += LeadingWhiteSpace(text.substr(at));
  at += LeadingToken(text.substr(at)).size();
  at += LeadingWhiteSpace(text.substr(at));
  if (at < text.size() && text[at] == 'R') return factory.Create(PDF_ITEM_INDIRECT, doc, nullptr);
  return factory.Create(PDF_ITEM_NUMERIC, doc, parent);
}

namespace {

bool ReadAlready(CPDFvItem* item) {
  const int type = item->ItemType();
  return type == PDF_ITEM_DICTIONARY || type == PDF_ITEM_STREAM;
}

}  // namespace

CPDFvItem* ReadPDFobject(PDFoffset offset, CPDFvFile* file, CPDFDoc* doc, CPDFvItem* parent,
                         PDFoffset& length) {
  length = 0;
  CPDFvItem* item = CreatePDFobject(offset, file, doc, parent);
  if (!item) return nullptr;
  if (ReadAlready(item)) {
    length = item->Length();
  } else {
    length = item->Parse(offset, file);
  }
  return length >= 1 ? item : nullptr;
}

CPDFvItem* ReadPDFobjectFromText(std::string_view text, CPDFDoc* doc, CPDFvItem* parent,
                                 PDFoffset& length) {
  length = 0;
  CPDFvItem* item = CreatePDFobjectFromText(text, doc, parent);
  if (!item) return nullptr;
  if (ReadAlready(item)) {
    length = item->Length();
  } else {
    length = item->ParseText(text);
  }
  return length >= 1 ? item : nullptr;
}
