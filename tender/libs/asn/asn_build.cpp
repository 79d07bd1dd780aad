// Schema items, the template-driven reader and the template walk.
#include "tender/libs/asn/asn_build.h"

#include <cstring>
#include <string>

#include "tender/libs/asn/asn_exception.h"

namespace pelmo::ASNBuild {
namespace {

// The counter is a local static, so it is ready even when the first Item is built during static
// initialisation.
int32_t& serialCounter() {
  static int32_t counter = 1000;
  return counter;
}

// Each thread has its own text. lastError() returns a reference to it, and the next readDocument
// on that thread clears it.
std::string& errorText() {
  thread_local std::string text;
  return text;
}

// 1024 octets of the source around the read position.
class ReadWindow {
 public:
  explicit ReadWindow(SeekableInput& source) : m_source(source) {}
  // Makes the window cover position and, where the source has them, n octets after it.
  void refill(unsigned position, unsigned n) {
    // The window is kept only if it reaches beyond position + n. With 1024 octets from offset 0
    // and n = 20, position 1003 still fits and 1004 causes a new read. Near the end of the source
    // fewer octets may be valid, so users compare with end().
    if (position >= m_start && position + n < m_start + m_valid) return;
    m_start = position;
    m_valid = m_source.read(position, m_buffer, sizeof m_buffer);
  }
  // Valid only for a position that refill has just covered; a later refill may overwrite the
  // octets behind the pointer.
  const unsigned char* at(unsigned position) const { return m_buffer + (position - m_start); }
  const unsigned char* end() const { return m_buffer + m_valid; }

 private:
  SeekableInput& m_source;
  unsigned char m_buffer[1024];
  unsigned m_start = 0;
  unsigned m_valid = 0;
};

// resume is the template expected after the element closes; end is the absolute offset behind its
// content.
struct OpenElement {
  RefPtr<Item> resume;
  int64_t end;  // -1: indefinite
};

}  // namespace

Item::Item() {
  touchNewCounter();
  m_descriptor.serial = ++serialCounter();
}

Item::~Item() = default;

// A counted link to itself would keep the item alive for good, so that case goes into the plain
// pointer m_selfNext. The two links exclude each other, and the latest call wins.
void Item::setNext(Item* next) {
  if (next == this) {
    m_next.reset();
    m_selfNext = this;
    return;
  }
  m_selfNext = nullptr;
  m_next = next;
}

// Cuts the links of this item only: its children, the table of an OIDEx and the alternatives of a
// Composite are left alone.
void Item::unlink() {
  m_next.reset();
  m_selfNext = nullptr;
  m_firstChild.reset();
  m_action.reset();
}

Item& linkElement(RefPtr<Item>& slot, Item& element) {
  slot = &element;
  return element;
}

// An item has a single next link, so it cannot have different successors in two lists. A repeating
// item keeps its self link only as the last child, because setNext replaces it.
Sequence& Sequence::children(std::initializer_list<Item*> items) {
  Item* previous = nullptr;
  for (Item* item : items) {
    if (!previous) setFirstChild(item);
    else previous->setNext(item);
    previous = item;
  }
  return *this;
}

OID::OID() {
  m_tag = ASNTag::universal(6);
  m_descriptor.name = "OID";
  onRead([this](const ASNItem& item) { item.readOID(value); });
}

OID::OID(const OIDVector& v) : OID() { value = v; }

// Depends on the value stored by the read action, so next() must be asked after that action has
// run. An OID without an entry falls back to the ordinary successor.
RefPtr<Item> OIDEx::next() const {
  const auto it = m_table.find(value);
  return it == m_table.end() ? Item::next() : it->second;
}

OIDEx::~OIDEx() = default;

Explicit::Explicit(Item* inner, int n) {
  // n = 3 gives number 3 and octet 0xA3: context-specific and constructed.
  m_tag = {n & 0x1F, (n & 0x1F) | 0xA0};
  m_firstChild = inner;
}

// Opaque and serial come from the inner item, so a wrapper around an opaque item is not entered
// either. Whether it may be absent is the wrapper's own setting.
Descriptor Explicit::descriptor() const {
  Descriptor d = m_firstChild ? m_firstChild->descriptor() : Descriptor{};
  d.name = "Explicit";
  d.flags = 1;
  d.optional = m_descriptor.optional;
  return d;
}

RefPtr<Item> makeExplicit(Item* inner, int n) { return RefPtr<Item>(PELMO_NEW Explicit(inner, n)); }

Composite::~Composite() = default;

// Remembers the accepted alternative in m_chosen, and descriptor(), firstChild() and action()
// answer for it until the next call. A failed match clears it, so the choice then reports its own
// descriptor.
bool Choice::matchesTag(const ASNTag& tag) const {
  m_chosen = nullptr;
  for (const auto& a : m_alternatives)
    if (a->matchesTag(tag)) {
      m_chosen = a.get();
      return true;
    }
  return false;
}

// Also selects the first alternative. walk() asks for the tag first and therefore emits that one.
ASNTag Choice::tag() const {
  m_chosen = m_alternatives.empty() ? nullptr : m_alternatives.front().get();
  return m_chosen ? m_chosen->tag() : ASNTag{};
}

Descriptor Choice::descriptor() const {
  if (!m_chosen) return m_descriptor;
  Descriptor d = m_chosen->descriptor();
  d.optional = m_descriptor.optional;
  return d;
}

RefPtr<Item> Choice::firstChild() const { return m_chosen ? m_chosen->firstChild() : RefPtr<Item>(); }

ReadAction* Choice::action() const { return m_chosen ? m_chosen->action() : nullptr; }

RefPtr<Item> BranchChoice::next() const { return m_chosen ? m_chosen->next() : RefPtr<Item>(); }

// Goes through the elements in one loop, with a stack in place of recursion. candidate is the
// template expected next; once it is null, elements are still reported, with an empty descriptor.
// A start at or beyond the end gives false with an empty lastError().
bool readDocument(SeekableInput& source, Item* root, Visitor* listener, ReadOptions options) {
  errorText().clear();
  const unsigned size = source.size();
  if (options.start >= size) return false;
  std::vector<OpenElement> stack;
  RefPtr<Item> candidate = root;
  unsigned position = options.start;
  ReadWindow window(source);
  try {
    if (listener) listener->start();
    while (position < size) {
      window.refill(position, 20);
      ASNItem item;
      item.setInput(&source);
      int32_t length = 0;
      const unsigned char* head = window.at(position);
      const unsigned char* content = parseTag(item.tag, head, window.end(), length);
      item.elementStart = position;
      item.headerLength = static_cast<int32_t>(content - head);
      item.contentLength = length;
      position += static_cast<unsigned>(item.headerLength);
      item.offset = position;
      // Added in 64 bits so that a large length cannot wrap around; an indefinite length (-1) is
      // checked by its end marker instead.
      if (length >= 0 && static_cast<uint64_t>(position) + static_cast<uint64_t>(length) > size)
        throw ASNException("content past the end : " + std::to_string(item.elementStart));

      RefPtr<Item> matched;
      bool opaque = false;
      // Optional templates that do not fit are skipped until one matches; a required one that does
      // not fit ends the reading.
      while (candidate) {
        if (candidate->matchesTag(item.tag)) {
          matched = candidate;
          opaque = candidate->descriptor().opaque != 0;
          candidate.reset();
          break;
        }
        const Descriptor d = candidate->descriptor();
        if (!d.optional)
          throw ASNException(std::string("tag error : ") + (d.name ? d.name : "") + " : " +
                             tagText(candidate->tag()) + " != " + tagText(item.tag) + " at " +
                             std::to_string(item.elementStart));
        RefPtr<Item> nextCandidate = candidate->next();
        // A repeating item is its own successor; without this test a foreign tag would loop here
        // forever.
        if (nextCandidate.get() == candidate.get()) break;
        candidate = nextCandidate;
      }
      if (listener) listener->visit(item, matched ? matched->descriptor() : Descriptor{});

      RefPtr<Item> pending;
      if (matched) {
        // A template returned by the action takes precedence over the fixed first child.
        if (ReadAction* action = matched->action()) pending = action->run(item);
        if (!pending) pending = matched->firstChild();
        // Must come after the action, since OIDEx chooses its successor by the value just read.
        candidate = matched->next();
      }
      bool entered = false;
      if (!opaque) {
        if (length == -1) {
          if (listener) listener->enter();
          stack.push_back({candidate, -1});
          // A primitive element is entered too if there is a template for its content, such as an
          // OCTET STRING that wraps another structure.
          entered = true;
        } else if (item.tag.constructed() || pending) {
          if (listener) listener->enter();
          stack.push_back({candidate, static_cast<int64_t>(position) + length});
          entered = true;
        }
      } else if (length == -1) {
        throw ASNException("opaque element of indefinite length");
      }
      // Inside an entered element position stays at the start of the content; otherwise the
      // content is skipped.
      if (entered) candidate = pending;
      else position += static_cast<unsigned>(length);

      // Closes every element that ends at this position, as several nested ones can end on the
      // same octet. An empty element closes at once.
      for (;;) {
        if (stack.empty()) break;
        const OpenElement& top = stack.back();
        if (top.end >= 0) {
          if (static_cast<int64_t>(position) < top.end) break;
        } else {
          window.refill(position, 2);
          // Two zero octets end an indefinite-length element.
          if (window.end() - window.at(position) < 2 || window.at(position)[0] || window.at(position)[1]) break;
          position += 2;
        }
        // A required template still waiting when its parent closes means that the element is
        // missing.
        if (candidate && !candidate->descriptor().optional) {
          const char* name = candidate->descriptor().name;
          throw ASNException(std::string("ItemRequested : ") + (name ? name : ""));
        }
        if (listener) listener->leave();
        candidate = stack.back().resume;
        stack.pop_back();
      }
      if (stack.empty() && !options.continueAfterFirst) break;
    }
  } catch (const std::exception& e) {
    // The listener keeps what it has received up to here, and gets no leave() for elements still
    // open.
    errorText() = e.what();
    return false;
  }
  return stack.empty();
}

const std::string& lastError() { return errorText(); }

void walk(Item* root, Visitor& visitor) {
  for (RefPtr<Item> item = root; item;) {
    ASNItem record;
    // tag() has to be called before descriptor(), because it sets the alternative of a Choice.
    record.tag = item->tag();
    record.elementStart = static_cast<uint32_t>(-1);
    const Descriptor d = item->descriptor();
    if (!d.opaque) {
      item->fill(record);
      visitor.visit(record, d);
      if (RefPtr<Item> child = item->firstChild()) {
        visitor.enter();
        walk(child.get(), visitor);
        visitor.leave();
      }
    }
    RefPtr<Item> next = item->next();
    // A repeating item is emitted once.
    if (next.get() == item.get()) break;
    item = next;
  }
}

// Success does not clear an older text, so lastError() tells something only after false.
bool tryWalk(Item* root, Visitor& visitor) {
  try {
    walk(root, visitor);
    return true;
  } catch (const std::exception& e) {
    errorText() = e.what();
    return false;
  }
}

}  // namespace pelmo::ASNBuild
