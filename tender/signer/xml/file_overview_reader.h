// The statistics of a question catalogue: the texts under the root's FileOverview element and
// whether any question is still open.
#pragma once

#include <string>
#include <vector>

#include "tender/signer/xml/xml.h"

namespace tenmark {

// The callback record: its first member is called once per collected text (result ignored).
struct CatalogueTextCallback {
  int (*function)(void* context, const char* text, unsigned length);
};

class FileOverviewReader {
 public:
  enum State { kNoAnswer = 0, kOpenQuestions = 1, kAllAnswered = 2 };

  // Parses the bytes and collects the texts; nothing collected when it fails to parse or has no
  // FileOverview directly under the root.
  void load(const char* text, std::size_t length);
  void collectTexts(const xml::Node& node);
  // The open count: text 6 without whitespace, or text 2 when that is empty; -1 when missing.
  int openCount() const;
  State state() const;
  void forEachText(void* context, const CatalogueTextCallback* callback) const;
  const std::vector<std::string>& texts() const { return m_texts; }

 private:
  xml::Document m_document;
  std::vector<std::string> m_texts;
};

// False, doing nothing, when state or text is null or length 0; else true (also when the
// catalogue does not parse) with the texts handed to the callback and state set.
bool readCatalogueFileOverview(const char* text, std::size_t length, void* context,
                               const CatalogueTextCallback* callback, int* state);

}  // namespace tenmark
