// OIDVector, the OID name tree and the signature-to-digest map.
#include "tender/libs/asn/oid_vector.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/asn/internal/oid_name_rows.h"

namespace pelmo {

// Holds object identifiers as a bounded array of components and converts them to and from dotted
// text, spaced text and DER content octets. Two lookups build on this: signatureDigestOid maps a
// signature algorithm to its digest, and OIDNameTree finds names in nested maps with one level per
// component. The name tree is filled from the built-in rows on first use and takes further inserts
// afterwards. Growing past kMaxComponents throws through lenError, whereas decode reports it by
// returning false.
void OIDVector::lenError(unsigned value, const char* place) {
  if (value > kMaxComponents)
    throw ASNException("OIDVector::lenError : " + std::to_string(value) + " : " + place);
}

OIDVector::OIDVector(unsigned component) { append(component); }

OIDVector::OIDVector(const unsigned* p, unsigned len) {
  lenError(len, "OIDVector::OIDVector (const unsigned * p, unsigned len");
  for (unsigned i = 0; i < len; ++i) m_components[i] = p[i];
  m_count = len;
}

OIDVector::OIDVector(const char* spaced) {
  if (!spaced) return;
  const char* p = spaced;
  while (*p) {
    char* stop = nullptr;
    const long v = std::strtol(p, &stop, 10);
    append(static_cast<unsigned>(v));
    p = stop;
  }
}

OIDVector OIDVector::fromDotted(const char* dotted) {
  OIDVector out;
  // Stops at the first character that cannot start a number and keeps what it has, so "1.2.x"
  // gives 1.2. Null or empty text gives an empty OID.
  for (const char* p = dotted; p && *p >= '0' && *p <= '9';) {
    char* stop = nullptr;
    out.append(static_cast<unsigned>(std::strtoul(p, &stop, 10)));
    p = *stop == '.' ? stop + 1 : stop;
  }
  return out;
}

void OIDVector::append(unsigned component) {
  // Checked before the store, so a full vector is left unchanged when this throws.
  lenError(m_count + 1, "resize");
  m_components[m_count++] = component;
}

OIDVector OIDVector::operator+(unsigned component) const {
  OIDVector out = *this;
  out.append(component);
  return out;
}

unsigned OIDVector::operator[](unsigned index) const {
  if (index > kMaxComponents)
    throw ASNException("OIDVector::lenError : " + std::to_string(index) + " : operator[] const");
  return m_components[index];
}

bool OIDVector::operator==(const OIDVector& o) const {
  if (m_count != o.m_count) return false;
  for (unsigned i = 0; i < m_count; ++i)
    if (m_components[i] != o.m_components[i]) return false;
  return true;
}

bool OIDVector::operator<(const OIDVector& o) const {
  // The order serves map lookups and is not numeric by first component. Shorter identifiers come
  // first, then the last differing component decides: 2.5 sorts before 1.2.3, and 1.3.14 before
  // 1.2.840. It must stay consistent with operator==.
  if (m_count != o.m_count) return m_count < o.m_count;
  for (unsigned i = m_count; i-- > 0;)
    if (m_components[i] != o.m_components[i]) return m_components[i] < o.m_components[i];
  return false;
}

std::string OIDVector::toString() const {
  std::string out;
  for (unsigned i = 0; i < m_count; ++i) {
    if (i) out += '.';
    out += std::to_string(m_components[i]);
  }
  return out;
}

std::string OIDVector::toSpacedText() const {
  std::string out;
  char number[16];
  for (unsigned i = 0; i < m_count; ++i) {
    // Printed as signed, unlike toString: 4294967295 becomes "-1", which the constructor from
    // spaced text casts back to the same component.
    std::snprintf(number, sizeof number, "%d", static_cast<int>(m_components[i]));
    if (i) out += ' ';
    out += number;
  }
  return out;
}

bool OIDVector::decode(const unsigned char* content, unsigned count) {
  m_count = 0;
  unsigned value = 0;
  bool inGroup = false, first = true;
  for (unsigned i = 0; i < count; ++i) {
    value = (value << 7) | (content[i] & 0x7F);
    inGroup = (content[i] & 0x80) != 0;
    if (inGroup) continue;
    // The first encoded value yields two components, so room for both is checked before either is
    // stored.
    const unsigned needed = m_count + (first ? 2 : 1);
    if (needed > kMaxComponents) {
      m_count = 0;
      return false;
    }
    if (first) {
      // The first value packs two components as 40 * first + second, where only a first component
      // of 2 allows a second above 39. 2A (42) gives 1.2, and 88 37 (1079) gives 2.999.
      const unsigned head = value < 40 ? 0 : value < 80 ? 1 : 2;
      m_components[m_count++] = head;
      m_components[m_count++] = value - 40 * head;
      first = false;
    } else {
      m_components[m_count++] = value;
    }
    value = 0;
  }
  // The last octet still announced a continuation, so the content was cut off and the components
  // found so far are dropped. Empty content does not come here and gives an empty OID with true.
  if (inGroup) {
    m_count = 0;
    return false;
  }
  return true;
}

void OIDVector::encode(ByteString& out) const {
  // The first two components share one encoded value, so a shorter OID has no encoding and out is
  // left as it was.
  if (m_count < 2) return;
  auto put = [&out](unsigned v) {
    // Five groups of seven bits are enough for 32 bits.
    unsigned char groups[5];
    int n = 0;
    // Collects the groups lowest first; they are then appended in reverse, with the top bit on all
    // but the final one, so 840 becomes 86 48. The loop body runs at least once, giving 0 its
    // single octet.
    do {
      groups[n++] = static_cast<unsigned char>(v & 0x7F);
      v >>= 7;
    } while (v);
    while (n-- > 0) out += static_cast<char>(groups[n] | (n ? 0x80 : 0));
  };
  put(40 * m_components[0] + m_components[1]);
  for (unsigned i = 2; i < m_count; ++i) put(m_components[i]);
}

const OIDVector& signatureDigestOid(const OIDVector& oid) {
  // RFC 8017 A.2.4 adds sha224/256/384/512WithRSAEncryption (1.2.840.113549.1.1.11 to .14);
  // without them a SHA-2 certificate signature could not be checked.
  static const std::map<OIDVector, OIDVector> kMap = [] {
    std::map<OIDVector, OIDVector> m;
    const char* pairs[][2] = {
        {"1.2.840.113549.1.1.2", "1.2.840.113549.2.2"}, {"1.2.840.113549.1.1.4", "1.2.840.113549.2.5"},
        {"1.2.840.113549.1.1.5", "1.3.14.3.2.26"},      {"1.3.36.3.3.1.1", "1.3.14.3.2.26"},
        {"1.3.36.3.3.1.2", "1.3.36.3.2.1"},             {"1.3.14.3.2.29", "1.3.14.3.2.26"},
        {"1.2.840.113549.1.1.11", "2.16.840.1.101.3.4.2.1"},
        {"1.2.840.113549.1.1.12", "2.16.840.1.101.3.4.2.2"},
        {"1.2.840.113549.1.1.13", "2.16.840.1.101.3.4.2.3"},
        {"1.2.840.113549.1.1.14", "2.16.840.1.101.3.4.2.4"},
    };
    for (auto& p : pairs) m.emplace(OIDVector::fromDotted(p[0]), OIDVector::fromDotted(p[1]));
    return m;
  }();
  const auto it = kMap.find(oid);
  // An unmapped identifier comes back as a reference to the argument itself, so the result must
  // not outlive the object passed in.
  return it == kMap.end() ? oid : it->second;
}

namespace OIDNameTree {
namespace {

struct Entry;
using Level = std::map<unsigned, Entry>;
struct Entry {
  std::string name;
  // Held by pointer because Level contains Entry, which is still incomplete here. Null means
  // nothing lies below this component.
  std::unique_ptr<Level> children;
};

Level& root() {
  static Level tree;
  return tree;
}

void insertAt(Level& level, const unsigned* path, unsigned count, const std::string& name) {
  // Creates missing steps on the way down without a name; nameOf shows those as numbers. The count
  // must be at least 1, since path[0] is read here.
  Entry& e = level[path[0]];
  if (count == 1) {
    e.name = name;
    return;
  }
  if (!e.children) e.children = std::make_unique<Level>();
  insertAt(*e.children, path + 1, count - 1, name);
}

Level& filledRoot() {
  static Level& tree = [&]() -> Level& {
    Level& r = root();
    for (const auto& row : oid_names::kNameRows) {
      const OIDVector oid = OIDVector::fromDotted(row.dotted);
      // Uses insertAt directly, because insert would call filledRoot again while its static is
      // still being initialised.
      insertAt(r, oid.components(), oid.size(), row.name);
    }
    return r;
  }();
  return tree;
}

void collect(const Level& level, std::set<std::string>& names) {
  for (const auto& [component, e] : level) {
    if (!e.name.empty()) names.insert(e.name);
    if (e.children) collect(*e.children, names);
  }
}

}  // namespace

void insert(const unsigned* path, unsigned count, const std::string& name) {
  if (count == 0) return;
  // Going through filledRoot loads the built-in rows first, so a name given here replaces a
  // built-in one and is not overwritten by it later.
  insertAt(filledRoot(), path, count, name);
}

void insert(const OIDVector& path, const std::string& name) { insert(path.components(), path.size(), name); }

std::string nameOf(const OIDVector& oid) {
  std::string text;
  const Level* level = &filledRoot();
  auto rest = [&](unsigned from) {
    for (unsigned i = from; i < oid.size(); ++i) text += "+" + std::to_string(static_cast<int>(oid.components()[i]));
    return text;
  };
  for (unsigned i = 0; i < oid.size(); ++i) {
    const unsigned c = oid.components()[i];
    const auto it = level ? level->find(c) : Level::const_iterator{};
    if (!level || it == level->end()) return rest(i);
    if (!it->second.name.empty()) {
      // A deeper name replaces all text gathered so far, while unnamed steps are added to it. If
      // only 1.2 is named, as "x", and 1.2.5 exists without a name, then 1.2.5 gives "x+5".
      text = it->second.name;
    } else {
      if (!text.empty()) text += '+';
      text += std::to_string(static_cast<int>(c));
    }
    level = it->second.children.get();
    // Ends here when the tree goes no deeper but components remain; they are appended as numbers.
    if (!level && i + 1 < oid.size()) return rest(i + 1);
  }
  return text;
}

unsigned nameCount() {
  // A set, so a name given to several identifiers counts once.
  std::set<std::string> names;
  collect(filledRoot(), names);
  return static_cast<unsigned>(names.size());
}

}  // namespace OIDNameTree
}  // namespace pelmo
