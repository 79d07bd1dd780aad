// The GAEB element tree: structure, attributes, texts, numbers and the schema place of new
// members.
#include "platform/gaeb/model/element.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/gaeb/model/internal/name_table.h"
#include "platform/gaeb/model/internal/node_access.h"
#include "platform/gaeb/model/internal/node_pool.h"
#include "platform/gaeb/model/internal/schema_order.h"
#include "platform/gaeb/model/internal/xml_parser.h"
#include "platform/gaeb/model/internal/xml_writer.h"
#include "platform/gaeb/model/progress.h"
#include "platform/os/text.h"

namespace platform::gaeb {

namespace {

// Text characters sit 4-aligned so the two low bits of the head can hold the kind.
constexpr std::size_t kTextAlign = 4;

// The characters are stored without a terminator, so the node has to keep the length itself. The
// node owns the block and hands it back to the pool in its destructor.
std::uintptr_t StoreLongText(std::string_view text) {
  auto* chars = static_cast<char*>(internal::PoolAllocate(text.size(), kTextAlign));
  std::memcpy(chars, text.data(), text.size());
  return reinterpret_cast<std::uintptr_t>(chars);
}

// What few nodes carry: the caller's user data and the string a text node was asked for.
// Kept aside so that the many nodes without them do not pay for them.
struct SideTables {
  // Taken for each access to the two maps; only the entry count is read without it.
  std::mutex guard;
  std::unordered_map<const GaebElement*, void*> userData;
  std::unordered_map<const GaebElement*, std::unique_ptr<std::string>> boxed;
  // Entries of both maps together. Zero lets destructors and UserData skip the lock, so every
  // insert and erase has to keep it exact.
  std::atomic<std::size_t> entries{0};
};

SideTables& Side() {
  static SideTables* tables = new SideTables;  // never destroyed: nodes may outlive statics
  return *tables;
}

// Nesting below which children die by plain recursion; deeper trees are taken apart level
// by level so their destruction cannot exhaust the stack.
constexpr int kRecursiveDepth = 256;
// Counts the nested child destructions running on this thread; each thread has a stack of its own,
// hence the thread-local counter.
thread_local int t_destroyDepth = 0;

using Owned = std::unique_ptr<GaebElement>;

// Returns raw memory: slots have to be filled with placement new, and their destructors run by
// hand before the block is released.
Owned* NewArray(std::size_t entries) {
  return static_cast<Owned*>(internal::PoolAllocate(entries * sizeof(Owned), alignof(Owned)));
}

}  // namespace

GaebNodes::~GaebNodes() { Clear(); }

// The size tells which member of the slot is in use: one child sits in the slot itself, two or
// more in a pool array, and an empty list has a null array pointer. The reset at the end restores
// that last state.
void GaebNodes::Clear() {
  if (m_size == 1) {
    m_slot.one.~Owned();
  } else if (m_slot.many) {
    for (std::uint32_t i = 0; i < m_size; ++i) m_slot.many[i].~Owned();
    internal::PoolRelease(m_slot.many);
  }
  m_slot.many = nullptr;
  m_size = 0;
}

// The list must be empty, because the slot is overwritten without releasing what it held. The
// source pointers are left null, but their array stays with the caller.
void GaebNodes::Adopt(Owned* from, std::size_t n) {
  if (n == 0) return;
  if (n == 1) {
    new (&m_slot.one) Owned(std::move(from[0]));
  } else {
    // Capacity is not stored, so it has to follow from the size as Insert expects: five children
    // get an array of eight.
    Owned* array = NewArray(std::bit_ceil(n));
    for (std::size_t i = 0; i < n; ++i) new (&array[i]) Owned(std::move(from[i]));
    m_slot.many = array;
  }
  m_size = static_cast<std::uint32_t>(n);
}

// Valid indexes run from 0 to the size. The caller sets the node's parent and owner index; this
// only stores the pointer and shifts the others.
void GaebNodes::Insert(std::size_t index, Owned node) {
  const std::size_t n = m_size;
  if (n == 0) {
    new (&m_slot.one) Owned(std::move(node));
  } else if (n == 1) {
    Owned* array = NewArray(2);
    new (&array[index == 0 ? 1 : 0]) Owned(std::move(m_slot.one));
    new (&array[index == 0 ? 0 : 1]) Owned(std::move(node));
    m_slot.one.~Owned();
    // The inline pointer has been moved out and destroyed by now; the same slot may take the array
    // pointer only after that.
    m_slot.many = array;
  } else if (std::has_single_bit(n)) {  // full: the array doubles
    // A size that is a power of two counts as full. With four children and index 1, the new array
    // of eight gets old 0, the new node, then old 1 to 3 in slots 2 to 4. After an Erase the old
    // array may have had room left; the move is then merely early.
    Owned* array = NewArray(2 * n);
    Owned* old = m_slot.many;
    for (std::size_t i = 0; i < index; ++i) new (&array[i]) Owned(std::move(old[i]));
    new (&array[index]) Owned(std::move(node));
    for (std::size_t i = index; i < n; ++i) new (&array[i + 1]) Owned(std::move(old[i]));
    for (std::size_t i = 0; i < n; ++i) old[i].~Owned();
    internal::PoolRelease(old);
    m_slot.many = array;
  } else {
    Owned* array = m_slot.many;
    if (index == n) {
      new (&array[n]) Owned(std::move(node));
    } else {
      // The slot past the end is raw memory and must be constructed, while the others hold live
      // pointers and are assigned. With three children and index 1, slot 3 is built from slot 2,
      // slot 2 takes slot 1, and slot 1 takes the node.
      new (&array[n]) Owned(std::move(array[n - 1]));
      for (std::size_t i = n - 1; i > index; --i) array[i] = std::move(array[i - 1]);
      array[index] = std::move(node);
    }
  }
  ++m_size;
}

// Hands ownership of the child to the caller. The index must be below the size, so the list may
// not be empty. Owner indexes of later siblings are left stale until the caller renumbers them.
Owned GaebNodes::Erase(std::size_t index) {
  const std::size_t n = m_size;
  Owned out;
  if (n == 1) {
    out = std::move(m_slot.one);
    m_slot.one.~Owned();
    m_slot.many = nullptr;
  } else if (n == 2) {
    Owned* array = m_slot.many;
    out = std::move(array[index]);
    // Back to the inline form: the remaining child has to leave the array before the block is
    // released, and the slot is reused for it afterwards.
    Owned other = std::move(array[1 - index]);
    array[0].~Owned();
    array[1].~Owned();
    internal::PoolRelease(array);
    new (&m_slot.one) Owned(std::move(other));
  } else {
    Owned* array = m_slot.many;
    out = std::move(array[index]);
    for (std::size_t i = index; i + 1 < n; ++i) array[i] = std::move(array[i + 1]);
    // After the shift the last slot holds a null pointer; destroying it makes it raw memory again,
    // as Insert expects beyond the size.
    array[n - 1].~Owned();
  }
  --m_size;
  return out;
}

const GaebAttributes& GaebAttributes::None() {
  static const GaebAttributes none(0);
  return none;
}

// Order matters: the same pairs in a different sequence compare unequal, and SameTree inherits
// this.
bool GaebAttributes::operator==(const GaebAttributes& other) const {
  if (m_size != other.m_size) return false;
  for (std::uint32_t i = 0; i < m_size; ++i)
    if (Items()[i].first != other.Items()[i].first || Items()[i].second != other.Items()[i].second) return false;
  return true;
}

// An element's head is the address of its interned name, so that string must stay in place as long
// as the node lives. Other kinds keep their text in the node when it is short, or in a pool block.
// The two groups fill different fields, which is why the destructor asks for the kind first.
GaebElement::GaebElement(std::string_view name, NodeKind kind) {
  if (kind == NodeKind::Element) {
    m_head = reinterpret_cast<std::uintptr_t>(&internal::InternName(name));
    m_attributes = nullptr;
  } else {
    m_length = name.size();
    if (m_length <= kInlineText) {
      m_head = static_cast<std::uintptr_t>(kind);
      if (m_length) std::memcpy(m_where.chars, name.data(), m_length);
    } else {
      // The block's alignment leaves the two low address bits zero, so the kind fits in there and
      // has to be masked off before the address is used.
      m_head = StoreLongText(name) | static_cast<std::uintptr_t>(kind);
    }
  }
}

void* GaebElement::operator new(std::size_t bytes) { return internal::PoolAllocate(bytes, alignof(GaebElement)); }

void GaebElement::operator delete(void* node) noexcept { internal::PoolRelease(node); }

GaebElement::~GaebElement() {
  if (IsElement()) {
    if (m_attributes) {
      // The pairs were built with placement new inside a pool block, so their strings are freed
      // only by explicit destructor calls.
      for (std::uint32_t i = 0; i < m_attributes->m_size; ++i) m_attributes->Items()[i].~Attribute();
      internal::PoolRelease(m_attributes);
    }
  } else if (m_length > kInlineText) {
    internal::PoolRelease(const_cast<char*>(TextChars()));
  }
  SideTables& side = Side();
  if (side.entries.load(std::memory_order_relaxed) != 0) {
    std::lock_guard lock(side.guard);
    // The tables are keyed by address. An entry left behind would show up on a later node that
    // gets the same address from the pool.
    side.entries -= side.userData.erase(this) + side.boxed.erase(this);
  }
  if (m_children.empty()) return;
  if (t_destroyDepth < kRecursiveDepth) {
    ++t_destroyDepth;
    m_children.Clear();
    --t_destroyDepth;
    return;
  }
  // Reached at 256 nested destructions. Only nodes that have children go on the pending list;
  // leaves die at once in Clear. Each pending node loses its children before it is destroyed, so
  // its own destructor returns early and the stack no longer grows with the tree.
  std::vector<Owned> pending;
  auto takeFull = [&pending](GaebNodes& nodes) {
    Owned* data = nodes.Data();
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (!data[i]->m_children.empty()) pending.push_back(std::move(data[i]));
    nodes.Clear();
  };
  takeFull(m_children);
  while (!pending.empty()) {
    Owned node = std::move(pending.back());
    pending.pop_back();
    takeFull(node->m_children);
  }
}

// The string is made on the first request and kept, so the reference stays valid until the node is
// destroyed. The lock covers both lookup and creation, so two threads asking together get the same
// string.
const std::string& GaebElement::BoxedText() const {
  SideTables& side = Side();
  std::lock_guard lock(side.guard);
  auto& boxed = side.boxed[this];
  if (!boxed) {
    boxed = std::make_unique<std::string>(TextChars(), m_length);
    ++side.entries;
  }
  return *boxed;
}

void* GaebElement::UserData() const {
  SideTables& side = Side();
  if (side.entries.load(std::memory_order_relaxed) == 0) return nullptr;
  std::lock_guard lock(side.guard);
  const auto it = side.userData.find(this);
  return it == side.userData.end() ? nullptr : it->second;
}

// Only the pointer is stored: neither replacing it, removing it with null nor destroying the node
// frees what it points to.
void GaebElement::SetUserData(void* data) {
  SideTables& side = Side();
  std::lock_guard lock(side.guard);
  if (!data) {
    side.entries -= side.userData.erase(this);
    return;
  }
  const auto [it, added] = side.userData.try_emplace(this, data);
  if (added) ++side.entries;
  else it->second = data;
}

namespace {

// A copy of one node without its children: same kind, name or text, attributes, position.
Owned CopyNode(const GaebElement& from) {
  // User data stays with the source node, so a clone starts without any.
  auto copy = std::make_unique<GaebElement>(from.ValueView(), from.Kind());
  for (const auto& [key, value] : from.Attributes()) copy->SetAttribute(key, value);
  copy->SetPosition(from.Line(), from.Column());
  return copy;
}

}  // namespace

// A work list replaces recursion, so deep trees do not use up the stack. Subtrees are filled
// last-in first-out, yet sibling order holds because all children of one node are appended in a
// single pass.
std::unique_ptr<GaebElement> GaebElement::Clone() const {
  auto root = CopyNode(*this);
  std::vector<std::pair<const GaebElement*, GaebElement*>> work{{this, root.get()}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    for (const auto& child : from->m_children) {
      GaebElement* raw = to->Append(CopyNode(*child));
      if (!child->m_children.empty()) work.emplace_back(child.get(), raw);
    }
  }
  return root;
}

int GaebElement::Depth() const {
  int depth = 0;
  for (const GaebElement* p = m_parent; p; p = p->m_parent) ++depth;
  return depth;
}

GaebElement* GaebElement::FirstElement() const {
  for (const auto& child : m_children)
    if (child->IsElement()) return child.get();
  return nullptr;
}

GaebElement* GaebElement::FirstChild(std::string_view name) const {
  for (const auto& child : m_children)
    if (child->Is(name)) return child.get();
  return nullptr;
}

GaebElement* GaebElement::NextElement() const {
  if (!m_parent) return nullptr;
  const auto& siblings = m_parent->m_children;
  // The owner index is this node's position among its siblings, which saves a search. It is right
  // only while each change to the child list renumbers the nodes behind it.
  for (std::size_t i = m_children.m_ownerIndex + 1; i < siblings.size(); ++i)
    if (siblings[i]->IsElement()) return siblings[i].get();
  return nullptr;
}

GaebElement* GaebElement::NextSibling() const {
  if (!m_parent || !IsElement()) return nullptr;
  const auto& siblings = m_parent->m_children;
  for (std::size_t i = m_children.m_ownerIndex + 1; i < siblings.size(); ++i)
    if (siblings[i]->Is(*ElementName())) return siblings[i].get();
  return nullptr;
}

std::size_t GaebElement::CountChildren(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& child : m_children) n += child->Is(name) ? 1 : 0;
  return n;
}

// An empty name selects all element children; texts and comments are left out in either case.
std::vector<GaebElement*> GaebElement::ChildElements(std::string_view name) const {
  std::vector<GaebElement*> out;
  for (const auto& child : m_children)
    if (child->IsElement() && (name.empty() || *child->ElementName() == name)) out.push_back(child.get());
  return out;
}

// Visits this element and its descendants in document order and stops at the first false from the
// visitor. Children are read after the visit, so the visitor may change those of the visited node,
// but it must not destroy elements still waiting on the stack, such as later siblings.
bool GaebElement::Walk(GaebVisitor& visitor) {
  std::vector<GaebElement*> stack{this};
  while (!stack.empty()) {
    GaebElement* node = stack.back();
    stack.pop_back();
    if (!visitor.Visit(*node)) return false;
    // Pushed in reverse so that the first child is popped first.
    for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
  return true;
}

// The pointer goes stale when attributes are added or removed, since the pairs may move to another
// block or slot.
const std::string* GaebElement::FindAttribute(std::string_view name) const {
  for (const auto& [key, value] : Attributes())
    if (key == name) return &value;
  return nullptr;
}

// A missing attribute and an empty one both give an empty text; FindAttribute tells them apart.
std::string GaebElement::AttributeText(std::string_view name) const {
  const std::string* value = FindAttribute(name);
  return value ? *value : std::string();
}

// An existing attribute keeps its place and gets the new value; a new one goes to the end. Nodes
// other than elements ignore the call.
void GaebElement::SetAttribute(std::string_view name, std::string_view value) {
  if (!IsElement()) return;
  if (m_attributes)
    for (std::uint32_t i = 0; i < m_attributes->m_size; ++i)
      if (m_attributes->Items()[i].first == name) {
        m_attributes->Items()[i].second = value;
        return;
      }
  SetAttributeStored(internal::InternName(name), value);
}

// Does not look for duplicates, which is up to the caller. The name is held by reference and not
// copied, so it must outlive the node, as an interned one does.
void GaebElement::SetAttributeStored(const std::string& name, std::string_view value) {
  if (!m_attributes || m_attributes->m_size == m_attributes->m_capacity) {
    // Most elements have one or two attributes: room for two, then doubling.
    const std::uint32_t capacity = m_attributes ? 2 * m_attributes->m_capacity : 2;
    // Header and pairs share one block, so growing means building a new block and moving each pair
    // over: capacity goes 2, 4, 8.
    void* block = internal::PoolAllocate(sizeof(GaebAttributes) + capacity * sizeof(Attribute), alignof(Attribute));
    auto* grown = new (block) GaebAttributes(capacity);
    if (m_attributes) {
      for (std::uint32_t i = 0; i < m_attributes->m_size; ++i) {
        Attribute& old = m_attributes->Items()[i];
        new (&grown->Items()[i]) Attribute(old.first, std::move(old.second));
        old.~Attribute();
      }
      grown->m_size = m_attributes->m_size;
      internal::PoolRelease(m_attributes);
    }
    m_attributes = grown;
  }
  new (&m_attributes->Items()[m_attributes->m_size]) Attribute(name, std::string(value));
  ++m_attributes->m_size;
}

bool GaebElement::RemoveAttribute(std::string_view name) {
  if (!IsElement() || !m_attributes) return false;
  Attribute* items = m_attributes->Items();
  const std::uint32_t n = m_attributes->m_size;
  std::uint32_t at = 0;
  while (at < n && items[at].first != name) ++at;
  if (at == n) return false;
  // The pairs hold a reference, so they move down by being made again.
  for (std::uint32_t i = at; i + 1 < n; ++i) {
    items[i].~Attribute();
    // With three pairs and the first removed, slot 0 is remade from slot 1 and slot 1 from slot 2;
    // the emptied slot 2 is destroyed after the loop. The order of the rest is kept.
    new (&items[i]) Attribute(items[i + 1].first, std::move(items[i + 1].second));
  }
  items[n - 1].~Attribute();
  --m_attributes->m_size;
  return true;
}

// Restores the rule that each child's owner index equals its position. Insert and Detach call it
// from the changed place on, as earlier children have not moved.
void GaebElement::Renumber(std::size_t from) {
  for (std::size_t i = from; i < m_children.size(); ++i)
    m_children.Data()[i]->m_children.m_ownerIndex = static_cast<std::uint32_t>(i);
}

// The node must not be null. Its index is the size before insertion, so no sibling needs
// renumbering, and the returned pointer stays valid while the tree owns the node.
GaebElement* GaebElement::Append(std::unique_ptr<GaebElement> node) {
  node->m_parent = this;
  node->m_children.m_ownerIndex = static_cast<std::uint32_t>(m_children.size());
  GaebElement* raw = node.get();
  m_children.Insert(m_children.size(), std::move(node));
  return raw;
}

GaebElement* GaebElement::AppendElement(std::string_view name) {
  return Append(std::make_unique<GaebElement>(name));
}

GaebElement* GaebElement::AppendText(std::string_view text, NodeKind kind) {
  return Append(std::make_unique<GaebElement>(text, kind));
}

GaebElement* GaebElement::Insert(std::size_t index, std::unique_ptr<GaebElement> node) {
  if (index >= m_children.size()) return Append(std::move(node));
  node->m_parent = this;
  GaebElement* raw = node.get();
  m_children.Insert(index, std::move(node));
  Renumber(index);
  return raw;
}

GaebElement* GaebElement::GetOrCreate(std::string_view name) {
  if (GaebElement* found = FirstChild(name)) return found;
  // A negative rank means the schema gives no place for the name under this element; the new child
  // then goes to the end.
  const int rank = internal::SchemaRank(*ElementName(), name);
  std::size_t at = m_children.size();
  if (rank >= 0) {
    // Before the first element that the schema puts after the new one.
    for (std::size_t i = 0; i < m_children.size(); ++i) {
      if (!m_children[i]->IsElement()) continue;
      const int other = internal::SchemaRank(*ElementName(), *m_children[i]->ElementName());
      // With children of ranks 1 and 4, a new child of rank 3 lands before the 4. Children with a
      // negative rank never pass this test, so they are stepped over.
      if (other > rank) {
        at = i;
        break;
      }
    }
  }
  return Insert(at, std::make_unique<GaebElement>(name));
}

std::unique_ptr<GaebElement> GaebElement::Detach(GaebElement* child) {
  // The bounds check comes before the index is used, and the pointer comparison confirms that the
  // slot really holds this child. Null or another parent's child gives null and changes nothing.
  if (!child || child->m_parent != this || child->m_children.m_ownerIndex >= m_children.size() ||
      m_children[child->m_children.m_ownerIndex].get() != child)
    return nullptr;
  const std::size_t index = child->m_children.m_ownerIndex;
  auto owned = m_children.Erase(index);
  Renumber(index);
  // The node leaves as a root of its own: without this its parent pointer would still lead to the
  // old tree, and Depth or NextElement would follow it.
  owned->m_parent = nullptr;
  owned->m_children.m_ownerIndex = 0;
  return owned;
}

void GaebElement::RemoveChildren() { m_children.Clear(); }

// Joins only the direct text and CDATA children; text inside nested elements is left to PlainText.
std::string GaebElement::Text() const {
  if (!IsElement()) return std::string(ValueView());
  std::string text;
  for (const auto& child : m_children)
    if (child->Kind() == NodeKind::Text || child->Kind() == NodeKind::CData) text += child->ValueView();
  return text;
}

// Replaces all children, elements included, and an empty text leaves none. The old children die
// before the new text is copied, so the argument must not point into them.
void GaebElement::SetText(std::string_view text) {
  m_children.Clear();
  if (!text.empty()) AppendText(text);
}

std::optional<Decimal> GaebElement::Number() const { return Decimal::Parse(Text()); }

void GaebElement::SetNumber(Decimal value) {
  // The element's name decides the digits: 12.3456 in UP is written as "12.346" and 3 in Qty as
  // "3.000". Names without a fixed count keep the digits of the value.
  const int digits = FixedDigits(*ElementName());
  SetText((digits >= 0 ? value.Rescaled(digits) : value).ToString());
}

void GaebElement::SetInteger(std::int64_t value) { SetText(std::to_string(value)); }

bool GaebElement::IsYes() const { return platform::EqualsNoCase(Text(), "Yes"); }

namespace {

bool EndsLine(std::string_view name) {
  return name == "p" || name == "div" || name == "li" || name == "tr" || name == "page";
}

void TrimLineEnds(std::string& text) {
  while (text.size() >= 2 && text.ends_with("\r\n")) text.resize(text.size() - 2);
}

// A pretty-printer's indentation between the elements of a text structure (blanks with a line
// break beside a sibling element) is layout, not text: an indented file reads as its compact form.
bool IsIndentation(const GaebElement& text) {
  const std::string_view value = text.ValueView();
  // Both conditions are needed: a single blank between two elements has no line break and stays,
  // since it separates words.
  if (value.find_first_not_of(" \t\r\n") != std::string_view::npos || value.find_first_of("\r\n") == std::string_view::npos)
    return false;
  const GaebElement* parent = text.Parent();
  if (!parent) return false;
  for (const auto& sibling : parent->Children())
    if (sibling->IsElement()) return true;
  return false;
}

}  // namespace

std::string GaebElement::PlainText() const {
  if (!IsElement()) return Kind() == NodeKind::Comment ? std::string() : std::string(ValueView());
  std::string out;
  // Pre-order with an explicit stack; a null entry closes the element above it.
  struct Step {
    const GaebElement* node;
    bool closing;
  };
  std::vector<Step> stack;
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) stack.push_back({it->get(), false});
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const GaebElement& node = *step.node;
    if (step.closing) {
      // A break is added only where the output does not already end with one, so a p inside an li
      // ends one line, not two, and an empty p adds no blank line. Two paragraphs "a" and "b" give
      // "a", break, "b", break, and the last break is trimmed at the end.
      if (EndsLine(node.ValueView()) && !out.empty() && !out.ends_with("\r\n")) out += "\r\n";
      continue;
    }
    switch (node.Kind()) {
      case NodeKind::Text:
        if (!IsIndentation(node)) out += node.ValueView();
        continue;
      case NodeKind::CData:
        out += node.ValueView();
        continue;
      case NodeKind::Comment:
        continue;
      case NodeKind::Element:
        break;
    }
    if (node.ValueView() == "br") {
      // Unlike the end of a paragraph, br always adds its break, so two in a row leave a blank
      // line.
      out += "\r\n";
      continue;
    }
    if (node.ValueView() == "Image" || node.ValueView() == "image") {
      out += " [Bild] ";
      continue;
    }
    // The closing entry goes below the children on the stack, so it is popped once all of them are
    // done.
    stack.push_back({&node, true});
    for (auto it = node.m_children.rbegin(); it != node.m_children.rend(); ++it) stack.push_back({it->get(), false});
  }
  TrimLineEnds(out);
  return out;
}

std::string GaebElement::MarkupText() const {
  std::string out;
  internal::SerializeContent(*this, internal::WriteSettings{}, out);
  return out;
}

std::u16string GaebElement::WideText() const { return platform::Utf8ToUtf16(Text()); }

std::u16string GaebElement::WidePlainText() const { return platform::Utf8ToUtf16(PlainText()); }

bool GaebElement::SetMarkup(std::string_view markup) {
  // Parsing goes into a temporary element of the same name, so broken markup gives false and
  // leaves the present children untouched.
  GaebElement parsed(ValueView());
  internal::ParseFailure failure;
  if (!internal::ParseContent(markup, parsed, failure)) return false;
  m_children.Clear();
  while (!parsed.m_children.empty()) Append(parsed.Detach(parsed.m_children.front().get()));
  return true;
}

// Compares kinds, names or texts, attributes and child order; source positions and user data do
// not count. The child counts are checked first, so the pairing below cannot run past either list.
bool GaebElement::SameTree(const GaebElement& other) const {
  std::vector<std::pair<const GaebElement*, const GaebElement*>> work{{this, &other}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    if (a->Kind() != b->Kind() || a->ValueView() != b->ValueView() || !(a->Attributes() == b->Attributes()) ||
        a->m_children.size() != b->m_children.size())
      return false;
    for (std::size_t i = 0; i < a->m_children.size(); ++i)
      work.emplace_back(a->m_children[i].get(), b->m_children[i].get());
  }
  return true;
}

// Names match in exact letter case; -1 means the element has no fixed number of digits.
int FixedDigits(std::string_view name) {
  static constexpr std::string_view kThree[] = {"Qty", "UP", "UPComp1", "UPComp2", "UPComp3",
                                                "UPComp4", "UPComp5", "UPComp6"};
  static constexpr std::string_view kTwo[] = {
      "IT", "ITMarkup", "Markup", "DiscountPcnt", "VAT", "Total", "DiscountAmt", "TotAfterDisc",
      "TotalLSUM", "TotalNet", "TotalNetUpComp", "VATAmount", "TotalGross"};
  for (auto n : kThree)
    if (n == name) return 3;
  for (auto n : kTwo)
    if (n == name) return 2;
  return -1;
}

}  // namespace platform::gaeb

namespace platform::gaeb::internal {

// Takes over a whole run of children at once, with one array allocation instead of repeated
// doubling. A parent that already has children gets them appended singly, because Adopt needs an
// empty list.
void NodeAccess::AdoptChildren(GaebElement& parent, std::unique_ptr<GaebElement>* from, std::size_t n) {
  if (!parent.m_children.empty()) {
    for (std::size_t i = 0; i < n; ++i) parent.Append(std::move(from[i]));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Parent and index are set before Adopt, which moves the pointers out and leaves the source
    // entries null.
    from[i]->m_parent = &parent;
    from[i]->m_children.m_ownerIndex = static_cast<std::uint32_t>(i);
  }
  parent.m_children.Adopt(from, n);
}

}  // namespace platform::gaeb::internal
