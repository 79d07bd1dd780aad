// One node of a GAEB element tree: an element with its attributes and ordered children, or a
// text, CDATA or comment node inside one. Both the DA XML document and the GAEB 2000 model
// hold their content as such trees; names are the formats' own (DA XML element names, DA 2000
// keywords). Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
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
class GaebElement;
namespace internal {
struct NodeAccess;
}

enum class NodeKind : std::uint8_t { Element, Text, CData, Comment };

// The child nodes of an element in document order: a read-only sequence of owning pointers,
// used as a vector of them would be. One child is held in place, more in an array of at
// least the next power of two entries.
class QEM_PLATFORM_API GaebNodes final {
 public:
  using value_type = std::unique_ptr<GaebElement>;
  using const_iterator = const value_type*;
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using reverse_iterator = const_reverse_iterator;

  GaebNodes() {}
  GaebNodes(const GaebNodes&) = delete;
  GaebNodes& operator=(const GaebNodes&) = delete;
  ~GaebNodes();

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  const_iterator begin() const { return m_size == 1 ? &m_slot.one : m_slot.many; }
  const_iterator end() const { return begin() + m_size; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  const value_type& operator[](std::size_t i) const { return begin()[i]; }
  const value_type& front() const { return *begin(); }
  const value_type& back() const { return end()[-1]; }

 private:
  friend class GaebElement;
  friend struct internal::NodeAccess;
  value_type* Data() { return m_size == 1 ? &m_slot.one : m_slot.many; }
  void Insert(std::size_t index, value_type node);
  value_type Erase(std::size_t index);
  void Clear();
  // Sets the list from n nodes, moved out of from; the list must be empty.
  void Adopt(value_type* from, std::size_t n);

  union Slot {
    Slot() : many(nullptr) {}
    ~Slot() {}
    value_type one;     // when there is exactly one child
    value_type* many;   // otherwise: an array, or null
  } m_slot;
  std::uint32_t m_size = 0;
  // Not the list's own: the holding node's position among its parent's children, kept here
  // where it costs no room.
  std::uint32_t m_ownerIndex = 0;
};

// The attributes of an element in the order they were set; names are held once per process.
class QEM_PLATFORM_API GaebAttributes final {
 public:
  using value_type = std::pair<const std::string&, std::string>;
  using const_iterator = const value_type*;
  using iterator = const_iterator;

  GaebAttributes(const GaebAttributes&) = delete;
  GaebAttributes& operator=(const GaebAttributes&) = delete;

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  const_iterator begin() const { return Items(); }
  const_iterator end() const { return Items() + m_size; }
  const value_type& operator[](std::size_t i) const { return Items()[i]; }
  const value_type& front() const { return Items()[0]; }
  const value_type& back() const { return Items()[m_size - 1]; }
  bool operator==(const GaebAttributes& other) const;

 private:
  friend class GaebElement;
  explicit GaebAttributes(std::uint32_t capacity) : m_capacity(capacity) {}
  value_type* Items() const {
    return reinterpret_cast<value_type*>(const_cast<GaebAttributes*>(this) + 1);
  }
  static const GaebAttributes& None();

  std::uint32_t m_size = 0;
  std::uint32_t m_capacity;  // the items follow, at the block's 8-byte alignment
};

class QEM_PLATFORM_API GaebElement final {
 public:
  using Attribute = GaebAttributes::value_type;
  using Nodes = GaebNodes;

  // An element of that name, or a text, CDATA or comment node with that character data.
  explicit GaebElement(std::string_view name, NodeKind kind = NodeKind::Element);
  GaebElement(const GaebElement&) = delete;
  GaebElement& operator=(const GaebElement&) = delete;
  ~GaebElement();

  // Nodes live in the tree storage (internal/node_pool.h).
  static void* operator new(std::size_t bytes);
  static void operator delete(void* node) noexcept;

  // A deep copy without parent; user data is not copied.
  std::unique_ptr<GaebElement> Clone() const;

  NodeKind Kind() const { return static_cast<NodeKind>(m_head & kKindMask); }
  bool IsElement() const { return Kind() == NodeKind::Element; }
  // The element name ("Item", "sap:srvpos"); the character data of a text, CDATA or comment.
  // A text node keeps its characters unboxed: asking it for a string makes one, held until
  // the node goes; ValueView answers without that.
  const std::string& Name() const { return IsElement() ? *ElementName() : BoxedText(); }
  const std::string& Value() const { return Name(); }
  std::string_view ValueView() const {
    return IsElement() ? std::string_view(*ElementName()) : std::string_view(TextChars(), m_length);
  }
  bool Is(std::string_view name) const { return IsElement() && *ElementName() == name; }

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
  const GaebAttributes& Attributes() const {
    return IsElement() && m_attributes ? *m_attributes : GaebAttributes::None();
  }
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
  // A hint that n more children follow; the list grows by doubling either way.
  void ReserveChildren(std::size_t) {}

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
  // images as " [Bild] "; indentation between elements (blanks holding a line break beside a
  // sibling element) is left out, so an indented file gives the text of its compact form.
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
  void* UserData() const;
  void SetUserData(void* data);

  // Where the element began in the file it was read from; 0 when it was made in memory.
  // Elements only: texts have no position of their own (0, 0).
  std::uint32_t Line() const { return IsElement() ? m_where.at.line : 0; }
  std::uint32_t Column() const { return IsElement() ? m_where.at.column : 0; }
  void SetPosition(std::uint32_t line, std::uint32_t column) {
    if (IsElement()) m_where.at = {line, column};
  }

  // Structural equality: names, attributes (in order), child nodes; positions and user data
  // are not compared.
  bool SameTree(const GaebElement& other) const;

 private:
  friend class GaebNodes;
  friend struct internal::NodeAccess;
  static constexpr std::uintptr_t kKindMask = 3;
  const std::string* ElementName() const { return reinterpret_cast<const std::string*>(m_head & ~kKindMask); }
  // Short texts sit where an element keeps its position.
  static constexpr std::size_t kInlineText = 8;
  const char* TextChars() const {
    return m_length <= kInlineText ? m_where.chars : reinterpret_cast<const char*>(m_head & ~kKindMask);
  }
  const std::string& BoxedText() const;
  void Renumber(std::size_t from);
  void SetAttributeStored(const std::string& name, std::string_view value);

  // The kind in the low bits; above them the interned name of an element or the characters
  // of a longer text (4-aligned, in the tree storage).
  std::uintptr_t m_head;
  Nodes m_children;
  union {
    GaebAttributes* m_attributes;  // element: null while it has none
    std::size_t m_length;          // text: its length in bytes
  };
  GaebElement* m_parent = nullptr;
  union Where {
    struct {
      std::uint32_t line;
      std::uint32_t column;
    } at;                        // element
    char chars[kInlineText];     // text of at most kInlineText bytes
  } m_where{};
};

// The fraction digits DA XML fixes for a numeric element (3 for Qty, UP, UPComp1..6; 2 for
// IT, ITMarkup, Markup, DiscountPcnt, VAT and the Totals amounts); -1 for other names.
QEM_PLATFORM_API int FixedDigits(std::string_view name);

}  // namespace platform::gaeb
