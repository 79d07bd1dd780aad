// Schema items (the templates every ASN.1 structure is declared with), the template-driven
// reader and the walk that emits a template tree into a visitor.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "tender/libs/asn/asn_item.h"
#include "tender/libs/asn/asn_tag.h"
#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo::ASNBuild {

class Item;

// What an item says about itself. serial: drawn from one process-wide counter starting at 1001.
struct Descriptor {
  const char* name = nullptr;
  uint8_t flags = 0;  // 1: reported by an explicit wrapper
  uint8_t optional = 0;
  uint8_t opaque = 0;
  int32_t serial = -1;
};

// Run with the matched element; may return a template for the element's content.
class ReadAction : public RefCounted {
 public:
  virtual RefPtr<Item> run(const ASNItem& item) = 0;
};

// A ReadAction calling a function object (the schema owner's handler).
template <class F>
class FunctionAction final : public ReadAction {
 public:
  explicit FunctionAction(F f) : m_f(std::move(f)) {}
  RefPtr<Item> run(const ASNItem& item) override {
    if constexpr (std::is_void_v<decltype(m_f(item))>) {
      m_f(item);
      return {};
    } else {
      return m_f(item);
    }
  }

 private:
  F m_f;
};

template <class F>
ReadAction* makeAction(F f) {
  return PELMO_NEW FunctionAction<F>(std::move(f));
}

class Item : public RefCounted {
 public:
  Item();
  virtual Descriptor descriptor() const { return m_descriptor; }
  virtual RefPtr<Item> next() const {
    return m_selfNext ? RefPtr<Item>(const_cast<Item*>(this)) : m_next;
  }
  virtual RefPtr<Item> firstChild() const { return m_firstChild; }
  virtual ReadAction* action() const { return m_action.get(); }
  virtual bool matchesTag(const ASNTag& tag) const { return !m_checkTag || tag.number == m_tag.number; }
  virtual ASNTag tag() const { return m_tag; }
  // Sets the record's value for writing; constructed items leave it unchanged.
  virtual void fill(ASNItem& record) const {}

  // Schema building.
  Item& named(const char* name) { m_descriptor.name = name; return *this; }
  Item& optional(bool on = true) { m_descriptor.optional = on; return *this; }
  // SEQUENCE OF / SET OF: the item follows itself; always optional.
  Item& repeating() { setNext(this); m_descriptor.optional = 1; return *this; }
  Item& checked(bool on) { m_checkTag = on; return *this; }
  Item& withTag(ASNTag tag) { m_tag = tag; return *this; }
  Item& onRead(ReadAction* action) { m_action = action; return *this; }
  template <class F>
  Item& onRead(F f) { return onRead(makeAction(std::move(f))); }
  void setNext(Item* next);
  void setFirstChild(Item* child) { m_firstChild = child; }
  // Releases the links so schemas that refer to themselves or share items come apart.
  void unlink();
  ~Item() override;

 protected:
  Descriptor m_descriptor;
  ASNTag m_tag;
  bool m_checkTag = true;
  RefPtr<ReadAction> m_action;
  RefPtr<Item> m_next;
  Item* m_selfNext = nullptr;  // a self link is held without a count
  RefPtr<Item> m_firstChild;
};

// Stores element into slot and returns the element's own next slot: chains siblings.
Item& linkElement(RefPtr<Item>& slot, Item& element);

// A constructed element with a tag (SEQUENCE unless given).
class Sequence : public Item {
 public:
  Sequence() { m_tag = ASNTag::universal(16); }
  Sequence(ASNTag tag, const char* name) { m_tag = tag; m_descriptor.name = name; }
  // Children in order.
  Sequence& children(std::initializer_list<Item*> items);
};

// An untagged constructed element: matches every item.
class Untagged : public Sequence {
 public:
  explicit Untagged(const char* name = nullptr) { m_tag = {}; m_checkTag = false; m_descriptor.name = name; }
};

// A primitive element with value bytes for writing.
class Primitive : public Item {
 public:
  Primitive(int number, const char* name, bool checked = true) {
    m_tag = ASNTag::universal(number);
    m_descriptor.name = name;
    m_checkTag = checked;
  }
  ByteString value;
  void fill(ASNItem& record) const override {
    if (!value.empty() || m_tag.number == 2 || m_tag.number == 4) record.setPrimitive(value, m_tag.number);
  }
};

class Any final : public Primitive {
 public:
  Any() : Primitive(0, nullptr, false) {}
};
class Integer final : public Primitive {
 public:
  Integer() : Primitive(2, "Integer") {}
};
class Null final : public Primitive {
 public:
  Null() : Primitive(5, "Null") {}
  void fill(ASNItem& record) const override { record.setPrimitive(value, 5); }
};
class OctetString final : public Primitive {
 public:
  OctetString() : Primitive(4, "OctetString") {}
};
class Bitstring final : public Primitive {
 public:
  Bitstring() : Primitive(3, "Bitstring") {}
};
class Boolean final : public Primitive {
 public:
  Boolean() : Primitive(1, "Boolean") {}
};
class String final : public Primitive {
 public:
  String() : Primitive(19, "String", false) {}
};

// UTCTime or GeneralizedTime; written as GeneralizedTime.
class Time final : public Item {
 public:
  Time() { m_tag = ASNTag::universal(24); m_descriptor.name = "Time"; }
  bool matchesTag(const ASNTag& tag) const override { return tag.number == 23 || tag.number == 24; }
  void fill(ASNItem& record) const override { record.setTime(value); }
  DateTime value{};
};

// The OBJECT IDENTIFIER element; keeps the last decoded value.
class OID : public Item {
 public:
  OID();
  explicit OID(const OIDVector& value);
  void fill(ASNItem& record) const override { record.setOID(value); }
  OIDVector value;
};

// ANY DEFINED BY: the element after the OID is chosen by its value.
class OIDEx final : public OID {
 public:
  OIDEx() { m_descriptor.name = "OIDEx"; }
  void map(const OIDVector& oid, Item* successor) { m_table[oid] = successor; }
  RefPtr<Item> next() const override;
  ~OIDEx() override;

 private:
  std::map<OIDVector, RefPtr<Item>> m_table;
};

// [n] EXPLICIT inner.
class Explicit final : public Item {
 public:
  Explicit(Item* inner, int n);
  Descriptor descriptor() const override;
};
RefPtr<Item> makeExplicit(Item* inner, int n);

// A list of children: the base of the choices.
class Composite : public Item {
 public:
  void add(Item* alternative) { m_alternatives.emplace_back(alternative); }
  ~Composite() override;

 protected:
  std::vector<RefPtr<Item>> m_alternatives;
};

// CHOICE: the first alternative that accepts the tag; info, child and action forward to it.
class Choice : public Composite {
 public:
  Choice() { m_checkTag = false; }
  bool matchesTag(const ASNTag& tag) const override;
  ASNTag tag() const override;
  Descriptor descriptor() const override;
  RefPtr<Item> firstChild() const override;
  ReadAction* action() const override;

 protected:
  mutable Item* m_chosen = nullptr;
};

// A choice whose alternatives continue the structure each in its own way.
class BranchChoice final : public Choice {
 public:
  RefPtr<Item> next() const override;
};

// Start offset and whether to go on after the first complete element.
struct ReadOptions {
  unsigned start = 0;
  bool continueAfterFirst = false;
};

class Visitor {
 public:
  virtual ~Visitor() = default;
  virtual void start() {}
  virtual void enter() {}
  virtual void leave() {}
  virtual void visit(const ASNItem& record, const Descriptor& descriptor) = 0;
};

// Reads the source against the template: true when every entered element was closed. Any
// error ("tag error : ...", "ItemRequested : ...", a header that cannot be parsed, an element
// whose content runs past the source) gives false; the text goes to lastError().
bool readDocument(SeekableInput& source, Item* root, Visitor* listener, ReadOptions options = {});
const std::string& lastError();

// Emits a template tree into a visitor; tryWalk is false when something throws.
void walk(Item* root, Visitor& visitor);
bool tryWalk(Item* root, Visitor& visitor);

}  // namespace pelmo::ASNBuild
