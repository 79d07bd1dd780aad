// One node of a GAEB element tree: an element with its attributes and ordered children, or a
// text, CDATA or comment node inside one. Both the DA XML document and the GAEB 2000 model
// hold their content as such trees; names are the formats' own (DA XML element names, DA 2000
// keywords). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gaeb/model/decimal.h"
#include "platform/os/export.h"

namespace platform::gaeb {

class GaebVisitor;

enum class NodeKind : std::uint8_t { Element, Text, CData, Comment };

class QEM_PLATFORM_API GaebElement final {
 public:
  using Attribute = std::pair<std::string, std::string>;
  using Nodes = std::vector<std::unique_ptr<GaebElement>>;

  explicit GaebElement(std::string name, NodeKind kind = NodeKind::Element);
  GaebElement(const GaebElement&) = delete;
  GaebElement& operator=(const GaebElement&) = delete;
  ~GaebElement();

  // A deep copy without parent; user data is not copied.
  std::unique_ptr<GaebElement> Clone() const;

  NodeKind Kind() const { return m_kind; }
  bool IsElement() const { return m_kind == NodeKind::Element; }
  // The element name ("Item", "sap:srvpos"); the character data of a text, CDATA or comment.
  const std::string& Name() const { return m_value; }
  const std::string& Value() const { return m_value; }
  bool Is(std::string_view name) const { return IsElement() && m_value == name; }

  GaebElement* Parent() const { return m_parent; }
  int Depth() const;  // 0 for a node without parent

  // All child nodes in document order, texts included.
  const Nodes& Children() const { return m_children; }
  // Element children only.
  GaebElement* FirstElement() const;
  GaebElement* FirstChild(std::string_view name) const;
  GaebElement* NextElement() const;             // the next element sibling, any name
  GaebElement* NextSibling() const;             // the next element sibling of the same name
  std::size_t CountChildren(std::string_view name) const;
  std::vector<GaebElement*> ChildElements(std::string_view name = {}) const;

  // Walks this element and everything below it in document order; false when the visitor
  // ended the walk.
  bool Walk(GaebVisitor& visitor);

  // Attributes in the order they were set.
  const std::vector<Attribute>& Attributes() const { return m_attributes; }
  const std::string* FindAttribute(std::string_view name) const;
  std::string AttributeText(std::string_view name) const;  // "" when absent
  void SetAttribute(std::string_view name, std::string_view value);
  bool RemoveAttribute(std::string_view name);

  // Building. Appended or inserted nodes belong to this element; the returned pointer stays
  // valid until the node is removed or this element goes.
  GaebElement* Append(std::unique_ptr<GaebElement> node);
  GaebElement* AppendElement(std::string_view name);
  GaebElement* AppendText(std::string_view text, NodeKind kind = NodeKind::Text);
  GaebElement* Insert(std::size_t index, std::unique_ptr<GaebElement> node);
  // The first child of that name; when there is none, a new empty one at its schema place
  // (the child order of the DA XML schemas; after every known earlier sibling, before every
  // known later one; unknown names go to the end).
  GaebElement* GetOrCreate(std::string_view name);
  // Takes the node out of this element; null when it is not a child here.
  std::unique_ptr<GaebElement> Detach(GaebElement* child);
  bool Remove(GaebElement* child) { return Detach(child) != nullptr; }
  void RemoveChildren();
  // Room for n more children, so building a known number of them allocates once.
  void ReserveChildren(std::size_t n) { m_children.reserve(m_children.size() + n); }

  // The character data of the direct text and CDATA children, joined; "" when none.
  std::string Text() const;
  // Replaces all children by one text node (none for an empty text).
  void SetText(std::string_view text);
  // The text as a number; nullopt when the element is empty or the text is no decimal.
  std::optional<Decimal> Number() const;
  // Sets the number at the element's fixed fraction digits (FixedDigits) or, for names
  // without them, at the number's own digits.
  void SetNumber(Decimal value);
  void SetInteger(std::int64_t value);
  // "Yes" in any letter case.
  bool IsYes() const;

  // The plain text of everything below: texts joined, <br/> and paragraph ends as CR LF,
  // images as " [Bild] ".
  std::string PlainText() const;
  // The content (children) as XHTML-like markup text, and the reverse: the children replaced
  // by the parsed markup. ParseMarkup answers false, changing nothing, for markup that is
  // not well-formed.
  std::string MarkupText() const;
  // Text() and PlainText() as UTF-16, for callers that hold GAEB texts that way.
  std::u16string WideText() const;
  std::u16string WidePlainText() const;
  bool SetMarkup(std::string_view markup);

  // One slot for the caller; never touched by the library.
  void* UserData() const { return m_userData; }
  void SetUserData(void* data) { m_userData = data; }

  // Where the element began in the file it was read from; 0 when it was made in memory.
  std::uint32_t Line() const { return m_line; }
  std::uint32_t Column() const { return m_column; }
  void SetPosition(std::uint32_t line, std::uint32_t column) {
    m_line = line;
    m_column = column;
  }

  // Structural equality: names, attributes (in order), child nodes; positions and user data
  // are not compared.
  bool SameTree(const GaebElement& other) const;

 private:
  void Renumber(std::size_t from);

  std::string m_value;
  std::vector<Attribute> m_attributes;
  Nodes m_children;
  GaebElement* m_parent = nullptr;
  void* m_userData = nullptr;
  std::uint32_t m_index = 0;  // position in the parent's children
  std::uint32_t m_line = 0;
  std::uint32_t m_column = 0;
  NodeKind m_kind;
};

// The fraction digits DA XML fixes for a numeric element (3 for Qty, UP, UPComp1..6; 2 for
// IT, ITMarkup, Markup, DiscountPcnt, VAT and the Totals amounts); -1 for other names.
QEM_PLATFORM_API int FixedDigits(std::string_view name);

}  // namespace platform::gaeb
