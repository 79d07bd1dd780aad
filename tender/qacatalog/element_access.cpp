/*
 * Reads names, texts and children from catalogue nodes without ever failing on a missing one. Each
 * read first asks the node for its element view and answers empty without one. Lookups that find
 * nothing yield a placeholder that is no element, so a chain such as nodeText(nodeFirstChild(...))
 * ends in an empty string.
 */
#include "tender/qacatalog/element_access.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace qacatalog {

namespace xml = tenmark::xml;

const NodePtr& placeholderNode() {
  // Created once and held by the static pointer, so the returned reference stays valid.
  static const NodePtr placeholder = xml::Data::create(xml::kComment, "").get();
  return placeholder;
}

long nodeChildIndex(const NodePtr& node, const std::string& name, std::size_t start) {
  const xml::Element* element = node ? node->asElement() : nullptr;
  if (!element) return -1;
  return static_cast<long>(element->findChild(name, start));
}

std::size_t nodeChildCount(const NodePtr& node) {
  const xml::Element* element = node ? node->asElement() : nullptr;
  return element ? element->children().size() : 0;
}

NodePtr nodeChild(const NodePtr& node, std::size_t index) {
  const xml::Element* element = node ? node->asElement() : nullptr;
  if (!element || index >= element->children().size()) return placeholderNode();
  return element->children()[index];
}

bool nodeHasChild(const NodePtr& node, const std::string& name) {
  const long index = nodeChildIndex(node, name);
  // Both misses are excluded: -1 for no element and the child count for no match.
  return index >= 0 && static_cast<std::size_t>(index) < nodeChildCount(node);
}

NodePtr nodeFirstChild(const NodePtr& node, const std::string& name) {
  // Cast to unsigned, -1 becomes the largest index, so nodeChild answers either miss with the
  // placeholder.
  return nodeChild(node, static_cast<std::size_t>(nodeChildIndex(node, name)));
}

std::string nodeText(const NodePtr& node) {
  const xml::Element* element = node ? node->asElement() : nullptr;
  // An element with no child or with mixed content yields an empty text, not a part of it.
  if (!element || element->children().size() != 1) return {};
  const xml::Data* data = element->children().front()->asData();
  return data ? data->value() : std::string();
}

std::string nodeValueAttribute(const NodePtr& node) {
  const xml::Element* element = node ? node->asElement() : nullptr;
  return element ? xml::nodeAttribute(element->attributes(), "value") : std::string();
}

std::string nodeName(const NodePtr& node) {
  const xml::Element* element = node ? node->asElement() : nullptr;
  return element ? element->name() : std::string();
}

int decimalNumber(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  // strtol stops at the first other character, so "12abc" gives 12; "3000000000" ends as
  // 2147483647 with a 32-bit int.
  const long value = std::strtol(p, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace qacatalog
