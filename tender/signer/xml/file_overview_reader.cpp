/*
 * Turns a catalogue's XML into a flat list of texts and one of three states. load() fills the list
 * in document order, and openCount() picks its number by position, so the order of the texts
 * carries meaning. readCatalogueFileOverview runs the whole sequence on a reader of its own; the
 * text pointers given to the callback end with that call and must be copied to be kept.
 */
#include "tender/signer/xml/file_overview_reader.h"

#include <cctype>
#include <climits>

namespace tenmark {

namespace {

// Positions in m_texts, where 0 is the caption load() adds; 6 is thus the sixth collected text.
constexpr std::size_t kOpenCountText = 6;
constexpr std::size_t kFallbackCountText = 2;

// Leading whitespace, an optional sign, then decimal digits; no digits gives 0.
int leadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the value cannot overflow: 2147483647 passes, 2147483648 gives
    // -1.
    if (value > INT_MAX) return -1;  // no count this large: treated as a failure
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

void FileOverviewReader::load(const char* text, std::size_t length) {
  m_texts.clear();
  std::string error;
  if (!xml::parse(std::string(text, length), m_document, error)) return;
  const xml::Element& root = *m_document.root;
  const std::size_t at = root.findChild("FileOverview");
  if (at == root.children().size()) return;
  // Takes position 0; without it both count positions would be off by one.
  m_texts.push_back("Dateiinformation");
  collectTexts(*root.children()[at]);
}

void FileOverviewReader::collectTexts(const xml::Node& node) {
  if (const xml::Data* d = node.asData()) {
    m_texts.push_back(d->value());
    return;
  }
  if (const xml::Element* e = node.asElement())
    for (const auto& child : e->children()) collectTexts(*child);
}

int FileOverviewReader::openCount() const {
  // At least seven entries are needed, which also covers the fallback position.
  if (m_texts.size() <= kOpenCountText) return -1;
  std::string count;
  for (char c : m_texts[kOpenCountText])
    if (!std::isspace(static_cast<unsigned char>(c))) count += c;
  if (count.empty()) count = m_texts[kFallbackCountText];
  return leadingNumber(count);
}

FileOverviewReader::State FileOverviewReader::state() const {
  const int open = openCount();
  // Missing, oversized and negative counts all end here, as does a catalogue that does not parse.
  if (open < 0) return kNoAnswer;
  return open == 0 ? kAllAnswered : kOpenQuestions;
}

void FileOverviewReader::forEachText(void* context, const CatalogueTextCallback* callback) const {
  if (!callback || !callback->function) return;
  for (const std::string& t : m_texts) callback->function(context, t.data(), static_cast<unsigned>(t.size()));
}

bool readCatalogueFileOverview(const char* text, std::size_t length, void* context,
                               const CatalogueTextCallback* callback, int* state) {
  if (!state || !text || length == 0) return false;
  FileOverviewReader reader;
  reader.load(text, length);
  *state = reader.state();
  reader.forEachText(context, callback);
  return true;
}

}  // namespace tenmark
