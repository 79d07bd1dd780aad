// The reading side of the PDF library: the classic cross-reference tables with their trailer
// chain, every object and stream loaded eagerly (stream data as stored, after decryption),
// references resolved through the object table, and dictionary pattern search.
#pragma once

#include <map>
#include <vector>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/ref_counted.h"
#include "tender/signer/lib/pdf/pdf_cursor.h"
#include "tender/signer/lib/pdf/pdf_object.h"

namespace tenmark {

struct XrefEntry {
  long offset = 0;
  int number = 0;
  int generation = 0;
  char type = 'f';
  bool set = false;
  PdfPtr object;
  // "%10.10d %5.5d %c"
  pelmo::ByteString text() const;
};

struct XrefSection {
  std::map<int, XrefEntry> entries;
  pelmo::RefPtr<PdfDictionary> trailerDictionary;
  long offset = 0;
  // Created empty when the section has none.
  PdfDictionary& trailer();
};

// Receives the number and generation of a found object.
class RefProxy {
 public:
  RefProxy();
  ~RefProxy();
  RefProxy(const RefProxy&) = delete;
  RefProxy& operator=(const RefProxy&) = delete;
  PdfReference& reference() { return *m_reference; }
  PdfReference* get() const { return m_reference.get(); }
  // A holder that starts empty (for the updater's new references).
  void reset(PdfReference* reference) { m_reference = reference; }
  bool empty() const { return !m_reference; }

 private:
  pelmo::RefPtr<PdfReference> m_reference;
};

class PdfDocument : public pelmo::RefCounted {
 public:
  // Above this many nested arrays and dictionaries the read fails.
  static constexpr int kMaxDepth = 256;

  PdfDocument() = default;
  ~PdfDocument() override = default;
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // False (with the messages on standard output) when the bytes are no readable PDF.
  bool read(const void* data, std::size_t length);
  bool read(const pelmo::ByteString& bytes) { return read(bytes.data(), bytes.size()); }

  PdfObject* getObject(const PdfReference& reference) const;
  // Follows references through the table; null when one cannot be resolved.
  PdfObject* resolve(PdfObject* object);
  // The first loaded dictionary (streams excluded) in ascending number that the pattern matches.
  PdfObject* findObject(const PdfDictionary& pattern, RefProxy& found) const;

  pelmo::ByteString versionText() const;
  int majorVersion() const { return m_major; }
  int minorVersion() const { return m_minor; }
  const pelmo::ByteString& secondLine() const { return m_secondLine; }
  const pelmo::ByteString& documentKey() const { return m_documentKey; }
  const std::vector<XrefSection>& sections() const { return m_sections; }
  const std::vector<XrefEntry>& objectTable() const { return m_table; }
  const PdfCursor& cursor() const { return m_cursor; }
  // The newest section's trailer, or null.
  PdfDictionary* newestTrailer() const;

 protected:
  void parse();
  void initEncryption();
  void loadObject(XrefEntry& entry);
  void readSection(long offset);
  void readStream(PdfStream& stream);
  PdfPtr parseObject(pelmo::ByteString& token, int depth);
  PdfPtr parseIndirectBody();

  PdfCursor m_cursor;
  int m_major = 1;
  int m_minor = 1;
  pelmo::ByteString m_secondLine;
  pelmo::ByteString m_documentKey;
  std::vector<XrefSection> m_sections;
  std::vector<XrefEntry> m_table;
};

// A resolved object of a document (never a reference).
class PdfHandle {
 public:
  PdfHandle(PdfDocument* document, PdfObject* object);
  PdfHandle(PdfDocument* document, int number);
  // The newest trailer.
  explicit PdfHandle(PdfDocument* document);
  // The value under the key when the object is a dictionary, else a handle on null.
  PdfHandle get(const pelmo::ByteString& key) const;
  PdfObject* object() const { return m_object.get(); }
  template <class T>
  T* as() const { return pdfAs<T>(m_object.get()); }
  pelmo::ByteString text() const { return pdfText(m_object.get()); }
  bool isNull() const { return !m_object; }

 private:
  PdfDocument* m_document;
  PdfPtr m_object;
};

}  // namespace tenmark
