// Null-safe reads over the catalogue's nodes: a null pointer, a node that is no element and an
// index out of range all answer with an empty result, so callers chain them without checks.
#pragma once

#include <cstddef>
#include <string>

#include "tender/signer/xml/xml.h"

namespace qacatalog {

using NodePtr = pelmo::RefPtr<tenmark::xml::Node>;

// -1 for a null pointer or a node that is no element; else the index of the first child at or
// after start with that name, or the child count when there is none.
long nodeChildIndex(const NodePtr& node, const std::string& name, std::size_t start = 0);
// 0 for a null pointer or a node that is no element.
std::size_t nodeChildCount(const NodePtr& node);
// The child at index; the shared placeholder (a comment node made on first use and kept to the
// end) when there is no such child. As an unsigned index, -1 is out of range too.
NodePtr nodeChild(const NodePtr& node, std::size_t index);
// True when the element has a child of that name (index below the count).
bool nodeHasChild(const NodePtr& node, const std::string& name);
// The first child of that name, or the placeholder.
NodePtr nodeFirstChild(const NodePtr& node, const std::string& name);
// The value of an element's only child when that child is character data; else "".
std::string nodeText(const NodePtr& node);
// The element's attribute "value" (the later one of two); "" for a null pointer or no element.
std::string nodeValueAttribute(const NodePtr& node);
// The element's name; "" for a null pointer or character data.
std::string nodeName(const NodePtr& node);
// The node every failed lookup answers with.
const NodePtr& placeholderNode();

// The usual decimal rule: leading blanks, an optional sign, the digits up to the first other
// character; 0 without a digit. Values beyond int are clamped.
int decimalNumber(const std::string& text);

}  // namespace qacatalog
