// CPDFvStream: reading from the file and from text, decoding, object streams, writing the data.
#include "pdf/document/stream.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/new_item.h"
#include "pdf/document/object_factory.h"
#include "pdf/syntax/pdf_file.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/syntax/stream_filters.h"

namespace {

enum class Filter { None, Inflate, NoData, Unsupported };

bool IsFlate(const std::string& name) { return name == "/FlateDecode" || name == "/FlatDecode"; }

Filter FilterOf(CPDFvItem* filter) {
  if (!filter) return Filter::None;
  if (filter->ItemType() == PDF_ITEM_NAME) {
    const std::string name = static_cast<CPDFvName*>(filter)->GetText();
    if (IsFlate(name)) return Filter::Inflate;
    // JPEG data: inflating them gives nothing usable, and no caller decodes them.
    if (name == "/DCTDecode") return Filter::NoData;
    return Filter::Unsupported;
  }
  if (filter->ItemType() == PDF_ITEM_ARRAY) {
    auto* array = static_cast<CPDFvArray*>(filter);
    Filter result = Filter::None;
    for (int i = 0; i < array->GetCount(); ++i) {
      CPDFvItem* member = array->GetAt(i);
      if (!member || member->ItemType() != PDF_ITEM_NAME) continue;
      const std::string name = static_cast<CPDFvName*>(member)->GetText();
      if (name == "/DCTDecode") return Filter::NoData;
      if (IsFlate(name)) result = Filter::Inflate;
    }
    return result;
  }
  return Filter::Unsupported;
}

}  // namespace

CPDFvStream::CPDFvStream(CPDFDoc* doc, CPDFvItem* parent)
    : CPDFvItem(PDF_ITEM_STREAM, doc, parent), m_dictionary(NewItem<CPDFvDictionary>(doc, parent)) {}

void CPDFvStream::SetDictionary(CPDFvItem* value) {
  if (value && value->ItemType() == PDF_ITEM_DICTIONARY) m_dictionary = static_cast<CPDFvDictionary*>(value);
}

PDFoffset CPDFvStream::Parse(PDFoffset offset, CPDFvFile* file) {
  if (m_dictionary->Parse(offset, file) < 1) return Took(0, 0);
  return ParseAfterDictionary(m_dictionary, offset, file);
}

PDFoffset CPDFvStream::ParseAfterDictionary(CPDFvDictionary* dictionary, PDFoffset offset, CPDFvFile* file) {
  m_dictionary = dictionary;
  const PDFoffset dictionaryLength = dictionary->Length();
  if (dictionaryLength < 1) return Took(0, 0);
  PDFoffset at = offset + dictionaryLength;
  at += SkipWhiteSpace(at, file);
  if (!MatchAt("stream", at, file)) return Took(0, 0);
  Position(offset);
  at += 6;
  if (ReadByteAt(at, file) == '\r') ++at;
  if (ReadByteAt(at, file) == '\n') ++at;
  m_dataOffset = at;
  const auto fail = [&] {
    m_dataOffset = 0;
    return Took(0, 0);
  };
  if (!m_dictionary->HasKey("/Length")) return fail();
  const PDFoffset length = m_dictionary->GetInteger("/Length");
  // Data that would reach past the end of the file are no stream data.
  if (length < 0 || !file || at + length > file->GetLength()) return fail();
  at += length;
  if (ReadByteAt(at, file) == '\r') ++at;
  if (ReadByteAt(at, file) == '\n') ++at;
  at += SkipWhiteSpace(at, file);
  if (!MatchAt("endstream", at, file)) return fail();
  return Took(offset, at + 9 - offset);
}

PDFoffset CPDFvStream::ParseText(std::string_view text) {
  const auto fail = [&] {
    m_dataOffset = 0;
    return Took(0, 0);
  };
  const PDFoffset dictionaryLength = m_dictionary->ParseText(text);
  if (dictionaryLength < 1) return fail();
  std::size_t at = static_cast<std::size_t>(dictionaryLength);
  at += LeadingWhiteSpace(text.substr(at));
  if (text.substr(at, 6) != "stream") return fail();
  at += 6;
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  m_dataOffset = 0;
  if (!m_dictionary->HasKey("/Length")) return fail();
  const PDFoffset length = m_dictionary->GetInteger("/Length");
  if (length < 0 || static_cast<std::size_t>(length) > text.size() - at) return fail();
  at += static_cast<std::size_t>(length);
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  at += LeadingWhiteSpace(text.substr(at));
  if (text.substr(at, 9) != "endstream") return fail();
  return Took(0, static_cast<PDFoffset>(at + 9));
}

std::string CPDFvStream::DecodeBytes() {
  const PDFoffset length = m_dictionary->GetInteger("/Length");
  const Filter filter = FilterOf(m_dictionary->Get("/Filter", true));
  if (filter == Filter::Unsupported) return qem::pdf::kUndecodableText;
  if (filter == Filter::NoData) return {};
  if (length == 0) return qem::pdf::kZeroLengthText;
  CPDFvFile* file = GetDocument() ? GetDocument()->GetFile() : nullptr;
  if (!file || length < 0 || m_dataOffset < 0) return {};
  const PDFoffset available = std::min(length, file->GetLength() - m_dataOffset);
  if (available <= 0) return {};
  std::string raw(static_cast<std::size_t>(available), '\0');
  const PDFoffset got = file->ReadAt(m_dataOffset, raw.data(), available);
  raw.resize(static_cast<std::size_t>(std::max<PDFoffset>(got, 0)));
  // In an encrypted file every stream but a cross-reference stream is cipher text under its
  // object's key; without the kit's key the bytes stay as they are.
  CPDFDoc* doc = GetDocument();
  if (doc && m_dictionary->GetType() != "/XRef" && doc->IsEncrypted())
    static_cast<void>(doc->DecipherBytes(ObjectNumber(), Generation(), true, raw));
  return filter == Filter::Inflate ? InflateBounded(raw) : raw;
}

std::string CPDFvStream::DecodeWithParmsBytes() {
  std::string data = DecodeBytes();
  CPDFvItem* parms = m_dictionary->Get("/DecodeParms", true);
  if (!parms || parms->ItemType() != PDF_ITEM_DICTIONARY) return data;
  auto* dictionary = static_cast<CPDFvDictionary*>(parms);
  const int columns = dictionary->HasKey("/Columns") ? dictionary->GetInteger("/Columns") : -1;
  const int predictor = dictionary->HasKey("/Predictor") ? dictionary->GetInteger("/Predictor") : -1;
  // Every row is taken as Up-filtered, whatever its filter byte and the predictor say (the
  // cross-reference streams of the writers we meet use Up).
  if (columns > 0 && predictor >= 0) return RemoveUpPredictor(data, columns);
  return data;
}

std::string CPDFvStream::Decode() {
  const std::string bytes = DecodeBytes();
  return EscapeBytes(bytes.data(), bytes.size());
}

std::string CPDFvStream::DecodeWithParms() {
  const std::string bytes = DecodeWithParmsBytes();
  return EscapeBytes(bytes.data(), bytes.size());
}

namespace {

// The bytes of a text of hex digits (either case); an odd last digit is dropped.
std::string HexTextBytes(std::string_view hex) {
  std::string bytes;
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
  };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return bytes;
}

// The whole file into bytes: false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A new temporary file of the document holding the bytes; its path (empty when none was made).
std::string SaveToTempFile(CPDFDoc* doc, std::string_view bytes, bool& written) {
  written = false;
  if (!doc) return {};
  std::string path = doc->GetTempFiles().MakeTempFileName(doc->GetTempDir(), "tmp");
  if (!path.empty()) written = SaveBytesToFile(path, bytes.data(), bytes.size());
  return path;
}

}  // namespace

bool CPDFvStream::SetDataFromBytes(const void* bytes, std::size_t count) {
  m_dataText.clear();
  bool written = false;
  m_includePath = SaveToTempFile(GetDocument(), std::string_view(static_cast<const char*>(bytes), bytes ? count : 0), written);
  return written;
}

bool CPDFvStream::IsObjectStream() const { return m_dictionary->GetType() == "/ObjStm"; }

void CPDFvStream::LoadObjectStream() {
  if (m_objects.GetCount() > 0 || m_objectsLoaded) return;
  m_objectsLoaded = true;
  const int first = m_dictionary->GetInteger("/First");
  const int count = m_dictionary->GetInteger("/N");
  if (count <= 0 || first < 0) return;
  const std::string data = DecodeBytes();
  if (static_cast<std::size_t>(first) > data.size()) return;
  const std::string_view header(data.data(), static_cast<std::size_t>(first));
  struct Entry {
    int number;
    std::int64_t offset;
  };
  std::vector<Entry> entries;
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at += LeadingWhiteSpace(header.substr(at));
    const std::string_view numberToken = header.substr(at, header.substr(at).find_first_of(" \t\r\n\f", 0));
    if (numberToken.empty()) break;
    at += numberToken.size();
    at += LeadingWhiteSpace(header.substr(at));
    const std::string_view offsetToken = header.substr(at, header.substr(at).find_first_of(" \t\r\n\f", 0));
    if (offsetToken.empty()) break;
    at += offsetToken.size();
    entries.push_back({TokenToInt(numberToken), TokenToInt(offsetToken)});
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::int64_t start = first + entries[i].offset;
    const std::int64_t end = i + 1 < entries.size() ? first + entries[i + 1].offset
                                                    : static_cast<std::int64_t>(data.size());
    if (start < 0 || start >= static_cast<std::int64_t>(data.size())) continue;
    const std::int64_t stop = std::clamp<std::int64_t>(end, start, static_cast<std::int64_t>(data.size()));
    std::string_view text(data.data() + start, static_cast<std::size_t>(stop - start));
    text.remove_prefix(LeadingWhiteSpace(text));
    auto* object = NewItem<CPDFvObject>(GetDocument());
    object->ObjectNumber(entries[i].number);
    object->Generation(0);
    PDFoffset length = 0;
    CPDFvItem* value = ReadPDFobjectFromText(text, GetDocument(), object, length);
    if (!value) continue;
    object->SetValue(value);
    m_objects.Add(object);
  }
}

CPDFvObject* CPDFvStream::GetObjectFromStream(int index) {
  if (!IsObjectStream()) return nullptr;
  LoadObjectStream();
  return static_cast<CPDFvObject*>(m_objects.GetAt(index));
}

void CPDFvStream::Write(CPDFvSink& out) {
  m_dictionary->Write(out);
  out.WriteString("stream\n");
  const PDFoffset length = m_dictionary->GetInteger("/Length");
  CPDFDoc* doc = GetDocument();
  const bool encrypted = doc && doc->IsEncrypted();
  if (length > 0) {
    const bool hex = m_dataText.size() >= 2 && m_dataText.front() == '<' && m_dataText.back() == '>';
    if (!m_dataText.empty() && !hex && !encrypted) {
      out.Write(m_dataText.data(), m_dataText.size());
    } else if (!m_dataText.empty() || (encrypted && !m_includePath.empty())) {
      // Bytes that a text line cannot carry, and every new stream of an encrypted document
      // (encrypted with the key of its object), go through a file the writer includes.
      std::string bytes;
      if (!m_dataText.empty()) {
        bytes = hex ? HexTextBytes(std::string_view(m_dataText).substr(1, m_dataText.size() - 2)) : m_dataText;
      } else if (!ReadFileBytes(m_includePath, bytes)) {
        doc->NoteCipherFailure();
      }
      if (encrypted && !doc->CipherBytes(ObjectNumber(), Generation(), bytes)) doc->NoteCipherFailure();
      bool written = false;
      const std::string path = SaveToTempFile(doc, bytes, written);
      if (encrypted && !written) doc->NoteCipherFailure();
      const std::string line = "#include " + path + "\n";
      out.Write(line.data(), line.size());
    } else if (!m_includePath.empty()) {
      out.WriteString("#include ");
      out.WriteString(m_includePath);
      out.WriteString("\n");
    } else if (m_dataOffset != 0) {
      // An unchanged copy of a stream read from the file (in an encrypted file its cipher text,
      // valid as it stands under the same object number).
      CPDFvFile* file = doc ? doc->GetFile() : nullptr;
      const PDFoffset available = file ? std::min(length, file->GetLength() - m_dataOffset) : 0;
      if (available > 0) {
        std::string bytes(static_cast<std::size_t>(available), '\0');
        const PDFoffset got = file->ReadAt(m_dataOffset, bytes.data(), available);
        out.Write(bytes.data(), static_cast<std::size_t>(std::max<PDFoffset>(got, 0)));
      }
    }
  }
  out.WriteString("\nendstream\n");
}
