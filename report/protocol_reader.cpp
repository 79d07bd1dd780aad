// The protocol reader on libxml2: no network, no entity expansion, nothing but the tree.
#include "report/protocol_reader.h"

#include <cstring>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "report/report_ids.h"

// Parses a protocol's XML with libxml2 and answers element texts by a path such as "<a><b>".
// SetText replaces the whole document and comes before the look-ups, which answer empty or 0 while
// no tree is held. GetElementAt walks the tree one level per path name, and GetElement is the same
// walk with index 0; ElementContent stands apart and searches plain text without the parser. The
// tree is freed with its Document, so node pointers do not outlast the next SetText.
struct CqemProtocolReader::Document {
  xmlDocPtr doc = nullptr;
  ~Document() {
    if (doc) xmlFreeDoc(doc);
  }
};

namespace {

// Strips the outer brackets and splits at "><": "<a><b><c>" gives a, b, c. Text without the
// brackets is one name, and null gives none.
std::vector<std::string> PathNames(const char* path) {
  std::vector<std::string> names;
  if (!path) return names;
  const std::string text(path);
  if (text.size() < 2 || text.front() != '<' || text.back() != '>') {
    names.push_back(text);
    return names;
  }
  const std::string inner = text.substr(1, text.size() - 2);
  size_t start = 0;
  while (true) {
    const size_t cut = inner.find("><", start);
    names.push_back(inner.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 2;
  }
  return names;
}

bool IsNamed(xmlNodePtr node, const std::string& name) {
  return node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name);
}

// Looks at direct children alone, in document order, which is the order an index counts in.
std::vector<xmlNodePtr> Children(xmlNodePtr parent, const std::string& name) {
  std::vector<xmlNodePtr> found;
  for (xmlNodePtr child = parent->children; child; child = child->next)
    if (IsNamed(child, name)) found.push_back(child);
  return found;
}

CqemString Content(xmlNodePtr node) {
  CqemString out;
  if (!node) return out;
  // libxml2 joins the text of the node and its descendants in a new buffer, which the caller has
  // to release with xmlFree.
  xmlChar* text = xmlNodeGetContent(node);
  if (text) {
    out.SetText(reinterpret_cast<const char*>(text));
    xmlFree(text);
  }
  return out;
}

}  // namespace

CqemProtocolReader::CqemProtocolReader() : m_document(std::make_unique<Document>()) {}
CqemProtocolReader::~CqemProtocolReader() = default;

bool CqemProtocolReader::SetText(const char* text) {
  // Replacing the document first means a failed parse leaves no old tree to answer from. Null text
  // succeeds and leaves the reader empty.
  m_document = std::make_unique<Document>();
  if (!text) return true;
  std::string document(text);
  // Cuts from the last end mark on, so neither the mark nor what follows it reaches the parser.
  const size_t mark = document.rfind(kQemProtocolEndMark);
  if (mark != std::string::npos) document.erase(mark);
  m_document->doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  return m_document->doc != nullptr;
}

CqemString CqemProtocolReader::GetElement(const char* path) const { return GetElementAt(path, 0); }

CqemString CqemProtocolReader::GetElementAt(const char* path, LONG index) const {
  if (!m_document->doc) return CqemString();
  const std::vector<std::string> names = PathNames(path);
  xmlNodePtr node = xmlDocGetRootElement(m_document->doc);
  if (names.empty() || !node || !IsNamed(node, names[0])) return CqemString();
  for (size_t level = 1; level < names.size(); ++level) {
    const std::vector<xmlNodePtr> found = Children(node, names[level]);
    if (found.empty()) return CqemString();
    // A sole match is taken whatever the index, which is kept for a deeper level. The first level
    // with several matches uses it up: with 3 chapters, index 2 picks the third, and further down
    // the first match is taken.
    if (found.size() == 1) {
      node = found[0];
      continue;
    }
    if (index < 0 || static_cast<size_t>(index) >= found.size()) return CqemString();
    node = found[static_cast<size_t>(index)];
    index = 0;
  }
  return Content(node);
}

LONG CqemProtocolReader::GetChapterCount() const {
  if (!m_document->doc) return 0;
  xmlNodePtr root = xmlDocGetRootElement(m_document->doc);
  return root ? static_cast<LONG>(Children(root, "chapter").size()) : 0;
}

// Takes the raw text after the first opening tag without attributes: for "a" in "x<a>12</a>" the
// content runs from 4 to 6 and gives "12". Without a closing tag the rest of the text is returned.
CqemString CqemProtocolReader::ElementContent(const char* name, const char* text) {
  if (!name || !*name || !text || !*text) return CqemString();
  const std::string body(text);
  const std::string open = std::string("<") + name + ">";
  const size_t at = body.find(open);
  if (at == std::string::npos) return CqemString();
  const size_t start = at + open.size();
  const size_t end = body.find(std::string("</") + name + ">", start);
  return CqemString(body.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
}
