// A distinguished name as attribute values tagged with attribute codes, plus named values that
// collect alternative names.
#pragma once

#include <string>
#include <vector>

#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/cs/byte_range.h"

namespace pelmo {

// Attribute codes; the order is also the priority of a name's primary value.
enum AttributeCode : int {
  kCommonName = 0, kNameDistinguisher, kOrganizationalUnit, kOrganization, kCountry, kEmail,
  kLocality, kState, kGivenName, kSurname, kSerialNumber, kInitials, kTitle, kStreet, kPhone,
  kNoAttribute = 15
};

// Code of an attribute OID (kNoAttribute for any other) and the short name of a code.
int attributeCode(const OIDVector& oid);
const char* attributeShortName(int code);
// "telesecOtherName", "given name", ... or the dotted identifier.
std::string oidDisplayName(const OIDVector& oid);

class NameArray {
 public:
  struct AttributeEntry {
    ByteRange value;
    int code;
  };
  struct NamedValue {
    ByteRange value;
    std::string name;
  };

  // Appends; a lower code than the primary's makes the value primary (the first of a code wins).
  void addAttribute(int code, const ByteRange& value);
  void add(const ByteRange& value, const std::string& name) { m_named.push_back({value, name}); }
  // Every attribute of the name as encoded, recognised or not; what equals compares.
  void addEncoded(const OIDVector& type, const ByteRange& value) { m_encoded.push_back({type, value}); }
  // Empties both lists and the primary value; given name and surname stay.
  void clear();
  void clearNamedValues() { m_named.clear(); }
  EncodedString attributeValue(int code) const;
  EncodedString primary() const { return m_primary.encoded(); }

  // Last entry first: value callback, then name callback with the short name (type 19).
  bool fillAttributes(PelmoStringFn valueFn, void* valueContext, PelmoStringFn nameFn, void* nameContext) const;
  bool fillNamedValues(PelmoStringFn valueFn, void* valueContext, PelmoStringFn nameFn, void* nameContext) const;
  // Same attribute count and, position by position, the same code and value bytes. Every
  // attribute the name carries takes part, the unrecognised ones and the pseudonym too.
  bool equals(const NameArray& other) const;

  const std::vector<AttributeEntry>& attributes() const { return m_attributes; }
  const std::vector<NamedValue>& namedValues() const { return m_named; }
  ByteRange givenName;
  ByteRange surname;

 private:
  ByteRange m_primary;
  int m_primaryCode = kNoAttribute;
  std::vector<AttributeEntry> m_attributes;
  std::vector<NamedValue> m_named;
  struct EncodedAttribute {
    OIDVector type;
    ByteRange value;
  };
  std::vector<EncodedAttribute> m_encoded;
};

// Adds the GeneralNames of an alternative-name SEQUENCE as named values; returns the last
// rfc822Name (empty when none).
ByteRange readGeneralNames(NameArray& target, const ByteRange& generalNames);

}  // namespace pelmo
