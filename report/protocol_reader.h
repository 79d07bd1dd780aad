// CqemProtocolReader: the elements of a protocol XML by path, read by an XML parser (libxml2).
//
// Paths are opening tags one after another ("<protocol><chapter><caption>"); the answer is the
// element's text content with its character references resolved, empty for anything that is
// not there. A text that does not parse as XML reads as an empty document.
#pragma once

#include <memory>
#include <string>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemProtocolReader final {
 public:
  CqemProtocolReader();
  ~CqemProtocolReader();
  CqemProtocolReader(const CqemProtocolReader&) = delete;
  CqemProtocolReader& operator=(const CqemProtocolReader&) = delete;

  // Takes the document (its end mark "</?xml>" may follow); null gives an empty document.
  // false when it does not parse.
  bool SetText(const char* text);
  // The content of the first element on the path.
  CqemString GetElement(const char* path) const;
  // As GetElement; at each level where the name occurs more than once, occurrence `index`
  // (0-based) is taken (empty past the last), a level where it occurs once is passed through.
  CqemString GetElementAt(const char* path, LONG index) const;
  // The number of chapters: where a walk over the chapters by index ends.
  LONG GetChapterCount() const;

  // The text after the first "<name>" of a fragment up to the next "</name>" (to the end
  // without one); empty when the name or text is empty or has no such tag.
  static CqemString ElementContent(const char* name, const char* text);

 private:
  struct Document;
  std::unique_ptr<Document> m_document;
};
