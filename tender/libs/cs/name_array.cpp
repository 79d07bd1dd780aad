// Attribute codes, name arrays, their comparison and the GeneralNames reader.
#include "tender/libs/cs/name_array.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/asn/asn_tag.h"

namespace pelmo {
namespace {

// Keeps the attributes of a certificate name and hands them out by code, through callbacks or for
// comparison. Recognised attributes, named values and encoded attributes are separate lists, each
// read by its own methods. readGeneralNames walks an alternative-name SEQUENCE with a ParseCursor
// and appends what it finds as named values, leaving otherName entries to readOtherName. An
// attribute code is an index into one table of identifiers and short names, so the table and the
// enum must keep the same order.
struct CodeRow {
  const char* dotted;
  const char* shortName;
};
// Indexed by code.
const CodeRow kCodes[] = {
    {"2.5.4.3", "CN"},  {"0.2.262.1.10.7.20", "ND"}, {"2.5.4.11", "OU"}, {"2.5.4.10", "O"},
    {"2.5.4.6", "C"},   {"1.2.840.113549.1.9.1", "E"}, {"2.5.4.7", "L"}, {"2.5.4.8", "S"},
    {"2.5.4.42", "G"},  {"2.5.4.4", "SN"},           {"2.5.4.5", "SerialNumber"}, {"2.5.4.43", "I"},
    {"2.5.4.12", "Title"}, {"2.5.4.9", "Street"},    {"2.5.4.20", "Phone"},
};

// A null callback is skipped, so a caller can ask for values alone or names alone.
void call(PelmoStringFn fn, void* context, const EncodedString& s) {
  if (fn) fn(context, s.text, s.length, s.asnType);
}

// A cursor over the elements of one range of the shared block.
struct ParseCursor {
  // Held by reference: the range must outlive the cursor.
  const ByteRange& range;
  uint32_t position;
  uint32_t end;
  uint32_t elementStart = 0, contentStart = 0;
  int32_t contentLength = 0;
  ASNTag tag;

  explicit ParseCursor(const ByteRange& r) : range(r), position(r.start), end(r.end) {}
  // Moves to the next element; throws at the end of the range or on a bad header.
  void next() {
    const unsigned char* base = range.block->bytes.data();
    elementStart = position;
    const unsigned char* content = parseTag(tag, base + position, base + end, contentLength);
    contentStart = static_cast<uint32_t>(content - base);
    // Compares with the bytes that remain instead of adding first, so a huge length cannot wrap
    // around. With contentStart 90 and end 100, length 10 passes and 11 throws.
    if (contentLength < 0 || contentLength > static_cast<int32_t>(end - contentStart))
      throw ASNException("element past the end");
    // The position is now behind the element: another next goes to its sibling, while enter
    // followed by next goes to its first child.
    position = contentStart + static_cast<uint32_t>(contentLength);
  }
  // Steps into the current element's content.
  void enter() { position = contentStart; }
  // The type is the caller's choice because a context tag such as [2] gives only the kind of name,
  // not a string type; such texts are passed as 19.
  ByteRange current(int type) const {
    ByteRange r;
    r.block = range.block;
    r.asnType = type;
    r.start = contentStart;
    r.end = contentStart + static_cast<uint32_t>(contentLength);
    return r;
  }
  bool readOid(OIDVector& oid) const {
    return oid.decode(range.block->bytes.data() + contentStart, static_cast<unsigned>(contentLength));
  }
};

// Expects the cursor on the otherName element, with its type identifier as the first child.
void readOtherName(NameArray& target, ParseCursor& c) {
  const uint32_t otherEnd = c.position;
  c.enter();
  c.next();
  OIDVector typeId;
  c.readOid(typeId);
  if (typeId == OIDVector::fromDotted("0.2.262.1.10.3.0")) {
    // [0] { SEQUENCE { SET { SEQUENCE { OID, value } } } }: walk down to the attribute type.
    for (int i = 0; i < 4; ++i) {
      c.next();
      c.enter();
    }
    c.next();
    OIDVector inner;
    c.readOid(inner);
    c.next();
    const ByteRange value = c.current(c.tag.number);
    // A given name, for example, is listed as "telesecOtherName=given name".
    target.add(value, "telesecOtherName=" + oidDisplayName(inner));
    if (inner == OIDVector::fromDotted("2.5.4.42")) target.givenName = value;
    if (inner == OIDVector::fromDotted("2.5.4.4")) target.surname = value;
  } else {
    c.next();
    c.enter();
    c.next();
    // A primitive value is taken directly; for a constructed one, such as a SEQUENCE, its first
    // child is taken.
    if (c.tag.constructed()) {
      c.enter();
      c.next();
    }
    target.add(c.current(c.tag.number), OIDNameTree::nameOf(typeId));
  }
  // Whatever was not read inside the entry is skipped, so the caller's loop goes on at the next
  // name.
  c.position = otherEnd;
}

}  // namespace

int attributeCode(const OIDVector& oid) {
  // Needs exactly kNoAttribute rows in kCodes; a new attribute takes a row at its own index and
  // moves kNoAttribute up.
  for (int code = 0; code < kNoAttribute; ++code)
    if (oid == OIDVector::fromDotted(kCodes[code].dotted)) return code;
  return kNoAttribute;
}

const char* attributeShortName(int code) {
  return code >= 0 && code < kNoAttribute ? kCodes[code].shortName : "";
}

std::string oidDisplayName(const OIDVector& oid) {
  const std::string dotted = oid.toString();
  if (dotted == "0.2.262.1.10.3.0") return "telesecOtherName";
  if (dotted == "1.3.6.1.5.5.7.48.1") return "OCSP";
  if (dotted == "2.5.4.4") return "surname";
  if (dotted == "2.5.4.42") return "given name";
  if (dotted == "2.5.4.7") return "locality";
  if (dotted == "2.5.4.17") return "postal code";
  return dotted;
}

void NameArray::addAttribute(int code, const ByteRange& value) {
  m_attributes.push_back({value, code});
  // Adding O (3), CN (0) and a second CN makes O primary, then the first CN, which stays. Code
  // kNoAttribute never becomes primary, as 15 is not below 15.
  if (code < m_primaryCode) {
    m_primary = value;
    m_primaryCode = code;
  }
}

void NameArray::clear() {
  m_attributes.clear();
  m_named.clear();
  m_encoded.clear();
  m_primary.unset();
  // Must go back together with the value; a leftover 0 would keep every later attribute from
  // becoming primary.
  m_primaryCode = kNoAttribute;
}

EncodedString NameArray::attributeValue(int code) const {
  for (const auto& a : m_attributes)
    if (a.code == code) return a.value.encoded();
  return {nullptr, 0, 0};
}

bool NameArray::fillAttributes(PelmoStringFn valueFn, void* valueContext, PelmoStringFn nameFn,
                               void* nameContext) const {
  for (auto it = m_attributes.rbegin(); it != m_attributes.rend(); ++it) {
    // Skips both callbacks, so values and names keep arriving in pairs.
    if (it->value.empty()) continue;
    call(valueFn, valueContext, it->value.encoded());
    const char* shortName = attributeShortName(it->code);
    call(nameFn, nameContext,
         {reinterpret_cast<const unsigned char*>(shortName), static_cast<int>(std::strlen(shortName)), 19});
  }
  return !m_attributes.empty();
}

bool NameArray::fillNamedValues(PelmoStringFn valueFn, void* valueContext, PelmoStringFn nameFn,
                                void* nameContext) const {
  for (auto it = m_named.rbegin(); it != m_named.rend(); ++it) {
    if (it->value.empty()) continue;
    call(valueFn, valueContext, it->value.encoded());
    // An entry without a name still gets its name call, with null text, which keeps the pairs
    // matched.
    call(nameFn, nameContext,
         it->name.empty() ? EncodedString{nullptr, 0, 0}
                          : EncodedString{reinterpret_cast<const unsigned char*>(it->name.data()),
                                          static_cast<int>(it->name.size()), 19});
  }
  return false;
}

// Reads only what addEncoded stored. Bytes are compared exactly, so "ACME" and "Acme" differ,
// while the string type of a value is not looked at.
bool NameArray::equals(const NameArray& other) const {
  if (m_encoded.size() != other.m_encoded.size()) return false;
  for (std::size_t i = m_encoded.size(); i-- > 0;) {
    const auto& a = m_encoded[i];
    const auto& b = other.m_encoded[i];
    if (a.type != b.type || a.value.size() != b.value.size()) return false;
    if (a.value.size() && std::memcmp(a.value.data(), b.value.data(), a.value.size()) != 0) return false;
  }
  return true;
}

ByteRange readGeneralNames(NameArray& target, const ByteRange& generalNames) {
  ByteRange email;
  // Also protects the cursor, which reads through the range's block.
  if (generalNames.empty()) return email;
  ParseCursor c(generalNames);
  try {
    c.next();
    c.enter();
    // Narrows the cursor to the SEQUENCE's content, so bytes after it are not taken for names.
    c.end = c.contentStart + static_cast<uint32_t>(c.contentLength);
    while (c.position < c.end) {
      c.next();
      switch (c.tag.number) {
        case 0: readOtherName(target, c); break;
        case 1:
          target.add(c.current(19), "RFC822Name");
          email = c.current(c.tag.number);
          break;
        case 2: target.add(c.current(19), "DNSName"); break;
        case 4: {
          // Only the first attribute of the first RDN is taken: C=DE, O=X, CN=Y adds one value
          // named "C". Restoring the position skips the rest.
          const uint32_t after = c.position;
          c.enter();
          c.next();  // Name
          c.enter();
          c.next();  // RDN
          c.enter();
          c.next();  // AttributeTypeAndValue
          c.enter();
          c.next();
          OIDVector type;
          c.readOid(type);
          c.next();
          target.add(c.current(c.tag.number), attributeShortName(attributeCode(type)));
          c.position = after;
          break;
        }
        case 6: target.add(c.current(19), "URL"); break;
        case 7: target.add(c.current(19), ""); break;
        case 8: {
          OIDVector id;
          // An unreadable identifier ends the whole reading; earlier entries and the email found
          // so far are kept.
          if (!c.readOid(id)) return email;
          target.add(c.current(c.tag.number), "");
          break;
        }
        // Other choices are only logged; next has already moved past them, so the loop continues.
        default: {
          char id[16];
          std::snprintf(id, sizeof id, "[%x]", static_cast<unsigned>(c.tag.identifier));
          std::cout << "****** : " << c.tag.number << id << '\n';
          break;
        }
      }
    }
  } catch (const std::exception&) {
    // a malformed entry ends the reading; the entries before it stay
  }
  return email;
}

}  // namespace pelmo
