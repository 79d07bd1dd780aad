// The application's own small XML reader and writer. Every node keeps the text it was read from
// (the whitespace before it and its raw token), so an unchanged tree is written back as read.
// Not a conforming parser: no encodings, DTD, namespaces or numeric character references.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tender/libs/util/ref_counted.h"

namespace tenmark::xml {

using pelmo::RefCounted;
using pelmo::RefPtr;

enum NodeKind { kNull = 0, kElement = 1, kText = 2, kWhitespace = 3, kDataSection = 4, kProcessingInstruction = 5,
                kComment = 6, kDocumentType = 7 };

// The kind's name ("#text", ...) filled up with blanks to 24 characters.
std::string kindName(int kind);

class Error : public std::exception {
 public:
  explicit Error(std::string message = {}) : m_message(std::move(message)) {}
  const char* what() const noexcept override { return m_message.c_str(); }

 private:
  std::string m_message;
};

// A copy of the input text followed by one zero byte.
class Buffer final : public RefCounted {
 public:
  explicit Buffer(std::string text) : m_bytes(std::move(text)) {}
  const char* begin() const { return m_bytes.c_str(); }
  const char* end() const { return m_bytes.c_str() + m_bytes.size(); }

 private:
  std::string m_bytes;
};

struct Range {
  RefPtr<Buffer> buffer;
  const char* begin = nullptr;
  const char* end = nullptr;
  NodeKind kind = kNull;
  std::string text() const { return begin ? std::string(begin, end) : std::string(); }
  // A range over a new buffer holding only the text.
  static Range of(const std::string& text, NodeKind kind);
};

using Output = std::string;
void appendText(Output& out, const Range& range);

// Appends text with &, <, > (and with quotes set " and ') escaped; a null text appends nothing.
void escape(Output& out, const char* text, bool quotes);
// Replaces exactly &lt; &amp; &gt; &apos; &quot;; any other & stays.
std::string unescape(const char* begin, const char* end);

class Element;
class Data;

class Node : public RefCounted {
 public:
  virtual NodeKind kind() const = 0;
  virtual const Element* asElement() const { return nullptr; }
  virtual Element* asElement() { return nullptr; }
  virtual const Data* asData() const { return nullptr; }
  virtual Data* asData() { return nullptr; }
  virtual std::string name() const = 0;
  virtual void write(Output& out) const = 0;
};

using AttributeList = std::vector<std::pair<std::string, std::string>>;

class Element final : public Node {
 public:
  Element(Range whitespace, Range name, Range attributes)
      : m_whitespace(std::move(whitespace)), m_name(std::move(name)), m_attributes(std::move(attributes)) {}
  NodeKind kind() const override { return kElement; }
  const Element* asElement() const override { return this; }
  Element* asElement() override { return this; }
  std::string name() const override { return m_name.text(); }
  void write(Output& out) const override;

  void setAttributes(const AttributeList& list);
  // Pairs up to the first fault of the attribute text; values raw.
  AttributeList attributes() const;
  void setName(const std::string& text);

  const std::vector<RefPtr<Node>>& children() const { return m_children; }
  void append(Node* child) { m_children.emplace_back(child); }
  // A new element of that name (taken unchanged, not escaped) and nothing else: written alone it
  // is the empty-element tag with nothing before it.
  static RefPtr<Element> create(const std::string& name);
  // Before the child at index; an index past the end appends. The list takes one reference.
  void insertChild(std::size_t index, Node* child);
  // Drops the list's reference to the child at index; an index out of range does nothing.
  void removeChild(std::size_t index);
  // The first child at or after from with that name; children().size() when none.
  std::size_t findChild(const std::string& name, std::size_t from = 0) const;
  void setClosingWhitespace(Range r) { m_closing = std::move(r); }
  const Range& nameRange() const { return m_name; }

 private:
  Range m_whitespace, m_name, m_attributes, m_closing;
  std::vector<RefPtr<Node>> m_children;
};

class Data final : public Node {
 public:
  Data(Range whitespace, Range token) : m_whitespace(std::move(whitespace)), m_token(std::move(token)) {}
  NodeKind kind() const override { return m_token.kind; }
  const Data* asData() const override { return this; }
  Data* asData() override { return this; }
  std::string name() const override { return kindName(kind()); }
  void write(Output& out) const override;
  std::string value() const;
  void setValue(const std::string& text);
  // A new node of that kind without leading whitespace, its content the text in its written form
  // (see setValue).
  static RefPtr<Data> create(NodeKind kind, const std::string& text);
  // A data section "<![CDATA[" escaped text "]]>"; value() gives the text back.
  static RefPtr<Data> createDataSection(const std::string& text);

 private:
  Range m_whitespace, m_token;
};

struct Document {
  RefPtr<Node> declaration;
  RefPtr<Element> root;
  // Replaces out by the declaration's markup followed directly by the root's (each when present).
  void toString(std::string& out) const;
};

// The value of the last attribute of that name; "" when there is none or name is null. found,
// when given, tells a missing attribute from an empty one.
std::string nodeAttribute(const AttributeList& list, const char* name, bool* found = nullptr);

// Elements nested deeper than this end the parse with "nesting too deep".
constexpr int kMaxDepth = 1000;

// False on failure; errorText receives the message when there is one ("no element found",
// "wrong end tag : ...", "nesting too deep"). Never throws.
bool parse(const std::string& text, Document& document, std::string& errorText);

}  // namespace tenmark::xml
