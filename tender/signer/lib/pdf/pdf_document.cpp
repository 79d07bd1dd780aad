/*
 * Reads a whole PDF held in memory into a table of objects indexed by object number. parse takes
 * the version from the top, finds the last cross-reference offset at the bottom and follows the
 * Prev entries back, so readSection meets the newest section first. The encryption key is worked
 * out next, then the in-use objects are loaded, and stream bytes come last. These steps share one
 * cursor with its position and object key; an empty key also tells resolve that it may load on
 * demand. PdfHandle looks through references in the finished table.
 */
#include "tender/signer/lib/pdf/pdf_document.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>

#include "tender/libs/util/console.h"
#include "tender/signer/lib/pdf/pdf_exception.h"
#include "tender/signer/lib/pdf/pdf_names.h"
#include "tender/signer/lib/pdf/pdf_security.h"

namespace tenmark {

namespace {

// A reference chain longer than this is taken as a loop.
constexpr int kMaxReferenceHops = 64;

bool startsNumber(unsigned char byte) { return (byte >= '0' && byte <= '9') || byte == '+' || byte == '-' || byte == '.'; }
bool isLetter(unsigned char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }


}  // namespace

// Offset 15, generation 0 and type n give "0000000015 00000 n", with no line ending.
pelmo::ByteString XrefEntry::text() const {
  char line[40];
  std::snprintf(line, sizeof line, "%10.10ld %5.5d %c", offset, generation, type);
  return pelmo::ByteString(line);
}

// parse asks for Prev through this even when a section got no trailer; newestTrailer reads the
// pointer itself and can return null.
PdfDictionary& XrefSection::trailer() {
  if (!trailerDictionary) trailerDictionary = PELMO_NEW PdfDictionary();
  return *trailerDictionary;
}

// The number -1 marks a proxy that has received nothing yet.
RefProxy::RefProxy() : m_reference(PELMO_NEW PdfReference(-1, 0)) {}

RefProxy::~RefProxy() {
  if (m_reference && m_reference->number < 0)
    if (std::ostream* trace = pelmo::traceStream(__FILE__, __LINE__)) *trace << "~RefProxy num not initialized\n";
}

pelmo::ByteString PdfDocument::versionText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d", m_major, m_minor);
  return pelmo::ByteString(text);
}

PdfDictionary* PdfDocument::newestTrailer() const {
  return m_sections.empty() ? nullptr : m_sections.back().trailerDictionary.get();
}

// Nothing is rolled back on failure: after false the sections and the table may hold part of the
// file.
bool PdfDocument::read(const void* data, std::size_t length) {
  m_cursor.load(data, length);
  try {
    parse();
    return true;
  } catch (const PdfException& e) {
    std::cout << "   PdfException : PdfDocument::read \n" << e.message << '\n' << e.context << '\n';
  } catch (const std::exception&) {
    std::cout << "   ... Exception PdfDocument::read \n";
  }
  return false;
}

void PdfDocument::parse() {
  pelmo::ByteString line;
  m_cursor.setPosition(0);
  m_cursor.readLine(line);
  // Both numbers must follow the marker at the start of the first line: "%PDF-1.7" sets 1 and 7.
  if (std::sscanf(line.c_str(), "%%PDF-%d.%d", &m_major, &m_minor) != 2) throw PdfException("not a pdf file");
  {
    // Copies the second line up to the line feed without moving the cursor; a carriage return
    // before it stays in the copy.
    const std::size_t start = m_cursor.position();
    std::size_t end = start;
    while (end < m_cursor.size() && m_cursor.data()[end] != '\n') ++end;
    m_secondLine = pelmo::ByteString(m_cursor.data().data() + start, end - start);
  }

  m_cursor.setPosition(m_cursor.size());
  // Each line is read with the position kept, so the loop ends with the cursor at the start of the
  // "%%EOF" line. Position 0 stops the search when there is none.
  for (;;) {
    m_cursor.backToPreviousLine();
    if (m_cursor.readLine(line, true) == pelmo::ByteString("%%EOF") || m_cursor.position() == 0) break;
  }
  // One step back from "%%EOF" is the offset line, the second is "startxref"; both are then read
  // forwards.
  m_cursor.backToPreviousLine();
  m_cursor.backToPreviousLine();
  m_cursor.readLine(line);
  if (!(line == pelmo::ByteString("startxref"))) std::cerr << "check : " << line << " != startxref" << std::endl;
  m_cursor.readLine(line);
  long offset = std::atol(line.c_str());

  // Stops a Prev chain that loops: with 900, 120, 900 the second 900 is already in the set.
  std::set<long> seen;
  while (offset != 0 && seen.insert(offset).second) {
    readSection(offset);
    // The section just read is at the front. A Prev that is missing or not a direct number gives
    // 0, which ends the chain.
    PdfObject* prev = m_sections.front().trailer().get(pdf_names::Prev);
    offset = pdfAs<PdfNumber>(prev) ? std::atol(prev->text().c_str()) : 0;
  }

  // Has to run before the objects load, because parseObject applies the key to strings as it reads
  // them.
  initEncryption();

  // Numbers the gaps too, the slots no section listed, which still hold 0.
  for (std::size_t i = m_table.size(); i-- > 0;) m_table[i].number = static_cast<int>(i);
  // Objects already present are skipped: initEncryption may have loaded the encryption dictionary
  // before there was a key, and a second load would run the key over its strings.
  for (std::size_t i = m_table.size(); i-- > 0;)
    if (m_table[i].type == 'n' && !m_table[i].object) loadObject(m_table[i]);

  // A separate pass, so that a Length given as a reference finds its object loaded, whatever its
  // number.
  for (std::size_t i = m_table.size(); i-- > 0;) {
    auto* stream = pdfAs<PdfStream>(m_table[i].object);
    if (!stream) continue;
    // loadObject cleared the key after parsing, so the stream's key is set again for readStream.
    m_cursor.setObjectKey(objectKey(m_documentKey, static_cast<int>(i), m_table[i].generation));
    readStream(*stream);
  }
  m_cursor.setObjectKey({});
}

void PdfDocument::readSection(long offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= m_cursor.size()) throw PdfException("xref offset out of range");
  m_cursor.setPosition(static_cast<std::size_t>(offset));
  // Sections arrive newest first; inserting at the front leaves the newest at the back, where
  // newestTrailer looks.
  m_sections.insert(m_sections.begin(), XrefSection());
  m_sections.front().offset = offset;
  pelmo::ByteString line;
  m_cursor.readLine(line);
  // A cross-reference stream would be read as a section without entries, and an update would
  // then append a classic table to it.
  if (!line.startsWith(pelmo::ByteString("xref"))) throw PdfException("cross-reference streams are not supported");
  std::size_t lineStart = m_cursor.position();
  m_cursor.readLine(line);
  int first = 0, count = 0;
  while (std::sscanf(line.c_str(), "%d %d", &first, &count) == 2) {
    // Bounding object numbers by the file size keeps a short file from demanding a huge table. A
    // subsection "7 2" covers objects 7 and 8 and needs 9 slots.
    if (first < 0 || count < 0 || static_cast<std::size_t>(first) + count > m_cursor.size())
      throw PdfException("wrong xref subsection");
    if (m_table.size() < static_cast<std::size_t>(first + count)) m_table.resize(first + count);
    for (int i = 0; i < count; ++i) {
      m_cursor.readLine(line);
      XrefEntry entry;
      int generation = 0;
      char type = 'f';
      long entryOffset = 0;
      std::sscanf(line.c_str(), "%ld %d %c", &entryOffset, &generation, &type);
      entry.offset = entryOffset;
      entry.generation = generation;
      entry.type = type;
      entry.number = first + i;
      entry.set = true;
      m_sections.front().entries[first + i] = entry;
      // The first entry seen wins, and it is the newest: if an update puts object 5 at 900 and the
      // original has it at 120, the table keeps 900. Testing set instead of the type lets a newer
      // free entry hide an older used one.
      if (!m_table[first + i].set) m_table[first + i] = entry;
    }
    lineStart = m_cursor.position();
    m_cursor.readLine(line);
  }
  // The line that did not parse as two numbers should be the trailer keyword, so the cursor
  // returns to its start for the token checks.
  m_cursor.setPosition(lineStart);
  m_cursor.check("trailer");
  m_cursor.check("<<");
  pelmo::ByteString open("<<");
  PdfPtr trailer = parseObject(open, 0);
  if (auto* dictionary = pdfAs<PdfDictionary>(trailer)) m_sections.front().trailerDictionary = dictionary;
}

void PdfDocument::initEncryption() {
  m_documentKey.clear();
  // The empty key lets resolve load the encryption dictionary while no document key is set.
  m_cursor.setObjectKey({});
  PdfDictionary* trailer = nullptr;
  // The newest trailer with an Encrypt entry is used, and the file ID below comes from that same
  // trailer.
  for (auto it = m_sections.rbegin(); it != m_sections.rend() && !trailer; ++it)
    if (it->trailer().get(pdf_names::Encrypt)) trailer = &it->trailer();
  if (!trailer) return;
  PdfObject* resolved = resolve(trailer->get(pdf_names::Encrypt));
  if (!resolved) throw PdfException("can't resolve Reference");
  auto* dictionary = pdfAs<PdfDictionary>(resolved);
  if (!dictionary) throw PdfException("can't find encode dictionary");
  auto required = [&](const char* key) {
    PdfObject* value = dictionary->get(key);
    if (!value) throw PdfException("*****");
    return value->text();
  };
  EncryptParams params;
  params.filter = required(pdf_names::Filter);
  params.user = required("U");
  params.owner = required("O");
  params.permissions = std::atoi(required(pdf_names::P).c_str());
  params.version = std::atoi(required(pdf_names::V).c_str());
  params.revision = std::atoi(required("R").c_str());
  if (PdfObject* length = dictionary->get(pdf_names::Length)) params.length = std::atoi(length->text().c_str());
  PdfObject* id = trailer->get(pdf_names::ID);
  if (!id) throw PdfException("can't find ID String");
  auto* ids = pdfAs<PdfArray>(id);
  if (!ids) throw PdfException("can't find ID-Array");
  if (ids->size() != 2) throw PdfException("wrong id array size");
  if (!ids->at(0)) throw PdfException("idstring == NULL");
  params.fileId = ids->at(0)->text();
  m_documentKey = params.computeKey();
}

void PdfDocument::loadObject(XrefEntry& entry) {
  if (entry.offset < 0 || static_cast<std::size_t>(entry.offset) >= m_cursor.size()) throw PdfException("wrong obj header");
  m_cursor.setPosition(static_cast<std::size_t>(entry.offset));
  long number = 0, generation = 0;
  pelmo::ByteString word;
  m_cursor.readInt(number);
  m_cursor.readInt(generation);
  m_cursor.readWord(word);
  if (!(word == pelmo::ByteString("obj"))) throw PdfException("wrong obj header");
  // An entry for object 12 whose offset leads to "13 0 obj" is refused, which makes the whole read
  // fail.
  if (number != entry.number)
    throw PdfException(m_cursor, "wantedNum != num : " + std::to_string(entry.number) + " " + std::to_string(number));
  // The key holds only while the body is parsed; resolve loads objects only under an empty key, so
  // it is cleared afterwards.
  m_cursor.setObjectKey(objectKey(m_documentKey, static_cast<int>(number), static_cast<int>(generation)));
  entry.object = parseIndirectBody();
  m_cursor.setObjectKey({});
}

PdfPtr PdfDocument::parseIndirectBody() {
  pelmo::ByteString token;
  m_cursor.nextToken(token);
  PdfPtr value = parseObject(token, 0);
  m_cursor.nextToken(token);
  if (token == pelmo::ByteString("stream")) {
    auto* dictionary = pdfAs<PdfDictionary>(value);
    if (!dictionary) std::cout << "streams must have a dictinary\n";
    // Keeps the dictionary alive when value, its owner until then, is given the stream.
    pelmo::RefPtr<PdfDictionary> shared(dictionary ? dictionary : PELMO_NEW PdfDictionary());
    auto* stream = PELMO_NEW PdfStream(shared.get());
    // Only the place of the data is noted; Length may refer to an object not loaded yet, so parse
    // calls readStream later.
    stream->dataOffset = m_cursor.position();
    value = stream;
    m_cursor.nextToken(token);
  }
  return value;
}

// The token comes in as the first token of the value and is overwritten by nested reads, so
// callers fetch the next one themselves. Null is returned at the end of the data and for a token
// that starts no value.
PdfPtr PdfDocument::parseObject(pelmo::ByteString& token, int depth) {
  if (depth > kMaxDepth) throw PdfException("nesting too deep");
  if (token.empty()) return nullptr;
  const unsigned char first = token[0];
  const pelmo::ByteString& key = m_cursor.objectKey();
  if (token == pelmo::ByteString("[")) {
    auto* array = PELMO_NEW PdfArray();
    // Owns the array from here on, so it is released if a nested parse throws.
    PdfPtr hold(array);
    for (;;) {
      m_cursor.nextToken(token);
      if (token.empty() || token == pelmo::ByteString("]")) break;
      PdfPtr element = parseObject(token, depth + 1);
      if (!element) std::cout << "PdfObject expected after : " << token << '\n';
      array->append(element.get());
    }
    return hold;
  }
  // Must be tested before the single "<" below, which would take a dictionary for a hex string.
  if (token == pelmo::ByteString("<<")) {
    auto* dictionary = PELMO_NEW PdfDictionary();
    PdfPtr hold(dictionary);
    for (;;) {
      m_cursor.nextToken(token);
      if (token.empty() || token == pelmo::ByteString(">>")) break;
      if (token[0] != '/') std::cout << "name expected : " << token << '\n';
      const pelmo::ByteString name(token.c_str() + 1, token.size() - 1);
      m_cursor.nextToken(token);
      PdfPtr value = parseObject(token, depth + 1);
      if (!value) std::cout << "PdfObject expected after : " << name << '\n';
      dictionary->set(name, value.get());
      // The value ran into the end of the data; the entries gathered so far are returned.
      if (token.empty()) break;
    }
    return hold;
  }
  if (first == '(') {
    pelmo::ByteString bytes;
    m_cursor.readLiteral(bytes);
    applyKey(bytes, key);
    return PELMO_NEW PdfString(bytes, false);
  }
  if (first == '<') {
    pelmo::ByteString bytes;
    m_cursor.readHexString(bytes);
    applyKey(bytes, key);
    return PELMO_NEW PdfString(bytes, true);
  }
  if (first == '/') return PELMO_NEW PdfName(pelmo::ByteString(token.c_str() + 1, token.size() - 1));
  if (isLetter(first)) {
    if (token == pelmo::ByteString("true")) return PELMO_NEW PdfBool(true);
    if (token == pelmo::ByteString("false")) return PELMO_NEW PdfBool(false);
    if (token == pelmo::ByteString("null")) return PELMO_NEW PdfNull();
    std::cout << "parseObject (unknown type) : " << token << '\n';
    return nullptr;
  }
  if (startsNumber(first)) {
    // A number may start a reference, so two more tokens are read ahead. In "8 0 R" the keyword is
    // R and the result refers to object 8; in "8 0 5" it is not, so the cursor goes back to just
    // after the 8.
    const pelmo::ByteString number = token;
    const std::size_t after = m_cursor.position();
    pelmo::ByteString generation, keyword;
    m_cursor.nextToken(generation);
    m_cursor.nextToken(keyword);
    if (keyword == pelmo::ByteString("R"))
      return PELMO_NEW PdfReference(std::atoi(number.c_str()), std::atoi(generation.c_str()));
    m_cursor.setPosition(after);
    return PELMO_NEW PdfNumber(number);
  }
  return nullptr;
}

void PdfDocument::readStream(PdfStream& stream) {
  m_cursor.setPosition(stream.dataOffset);
  PdfObject* lengthEntry = stream.dictionary ? stream.dictionary->get(pdf_names::Length) : nullptr;
  PdfNumber* length = nullptr;
  if (!lengthEntry) {
    std::cout << "PdfStream::parse : no lenght in dictionary\n";
  } else {
    // The stream's key is put aside because resolve loads only under an empty key, and is needed
    // again to decrypt the data below.
    const pelmo::ByteString key = m_cursor.objectKey();
    m_cursor.setObjectKey({});
    PdfObject* resolved = resolve(lengthEntry);
    m_cursor.setObjectKey(key);
    m_cursor.setPosition(stream.dataOffset);
    if (!resolved)
      std::cout << "PdfStream::parse : can't resolve lenght reference\n";
    else if (!(length = pdfAs<PdfNumber>(resolved)))
      std::cout << "PdfStream::parse : Length does not contain number\n";
  }
  // Without a usable Length the stream keeps no data.
  if (!length) return;
  const int count = length->intValue();
  if (count < 0) return;
  m_cursor.setPosition(m_cursor.position() + 1);
  if (m_cursor.peek() == '\n' || m_cursor.peek() == '\r') m_cursor.setPosition(m_cursor.position() + 1);
  m_cursor.readStream(stream.data, static_cast<std::size_t>(count));
  applyKey(stream.data, m_cursor.objectKey());
  pelmo::ByteString token;
  m_cursor.nextToken(token);
  if (!(token == pelmo::ByteString("endstream"))) std::cerr << "check : " << token << " != endstream" << std::endl;
}

// Unlike resolve this loads nothing; a number outside the table gives null.
PdfObject* PdfDocument::getObject(const PdfReference& reference) const {
  if (reference.number < 0 || static_cast<std::size_t>(reference.number) >= m_table.size()) return nullptr;
  return m_table[reference.number].object.get();
}

// Follows at most 64 references, so 5 pointing to 6 and 6 back to 5 ends in null.
PdfObject* PdfDocument::resolve(PdfObject* object) {
  for (int hops = 0; object && hops < kMaxReferenceHops; ++hops) {
    auto* reference = pdfAs<PdfReference>(object);
    if (!reference) return object;
    if (reference->number < 0 || static_cast<std::size_t>(reference->number) >= m_table.size()) return nullptr;
    XrefEntry& entry = m_table[reference->number];
    if (!entry.object && m_cursor.objectKey().empty() && entry.type == 'n') {
      // The caller may be in the middle of a read, so its position is put back after the load.
      const std::size_t position = m_cursor.position();
      entry.number = reference->number;
      loadObject(entry);
      m_cursor.setPosition(position);
    }
    object = entry.object.get();
  }
  return pdfAs<PdfReference>(object) ? nullptr : object;
}

// The proxy is written only on a match; on null it keeps its old number.
PdfObject* PdfDocument::findObject(const PdfDictionary& pattern, RefProxy& found) const {
  for (std::size_t i = 0; i < m_table.size(); ++i) {
    auto* dictionary = pdfAs<PdfDictionary>(m_table[i].object);
    if (!dictionary || !pattern.matches(*dictionary)) continue;
    found.reference().number = static_cast<int>(i);
    found.reference().generation = m_table[i].generation;
    return dictionary;
  }
  return nullptr;
}

// Goes through getObject, so nothing is loaded. A broken chain, or one still at a reference after
// 64 hops, leaves the handle on null.
PdfHandle::PdfHandle(PdfDocument* document, PdfObject* object) : m_document(document) {
  for (int hops = 0; object && hops < kMaxReferenceHops; ++hops) {
    auto* reference = pdfAs<PdfReference>(object);
    if (!reference) break;
    object = document ? document->getObject(*reference) : nullptr;
  }
  if (!pdfAs<PdfReference>(object)) m_object = object;
}

PdfHandle::PdfHandle(PdfDocument* document, int number)
    : PdfHandle(document, document && number >= 0 && static_cast<std::size_t>(number) < document->objectTable().size()
                              ? document->objectTable()[number].object.get()
                              : nullptr) {}

PdfHandle::PdfHandle(PdfDocument* document) : PdfHandle(document, document ? document->newestTrailer() : nullptr) {}

// The new handle follows references itself, so calls can be chained; a null or non-dictionary step
// gives null handles from there on.
PdfHandle PdfHandle::get(const pelmo::ByteString& key) const {
  auto* dictionary = as<PdfDictionary>();
  return PdfHandle(m_document, dictionary ? dictionary->get(key) : nullptr);
}

}  // namespace tenmark
