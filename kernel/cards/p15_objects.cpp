// PKCS#15 records: the DER walks of the Path, certificate, private-key and PIN objects.
#include "kernel/cards/p15_objects.h"

#include "kernel/base/internal/tlv.h"

namespace {

using qem::kernel::IntegerOf;
using qem::kernel::Tlv;
using qem::kernel::TlvReader;
using qem::kernel::ValueOf;
using qem::kernel::WholeOf;

// Walks the DER of PKCS#15 records with nested TlvReader cursors: an element that is entered gets
// a reader of its own, and the wanted parts are copied out as whole elements or as bare values.
// Each record's Parse runs ParseCommon first, which splits the object into common, class, subclass
// and type attributes, then opens the class attributes for the identifier and the type attributes
// for the rest. A result of 0 means refused; the list template drops such records and searches the
// ones it kept by key.
constexpr DWORD kSequence = 0x30;

// Context tags come primitive (8x) or constructed (Ax).
bool IsContext(const Tlv& tlv, DWORD number) {
  // Number 0 accepts 0x80 and 0xA0. The OR builds a valid tag only while the number fits the low
  // five bits and stays below 31.
  return tlv.tag == (0x80 | number) || tlv.tag == (0xA0 | number);
}

// The INTEGER inside an explicit [n] or the implicit [n] itself.
LONG ContextInteger(const Tlv& tlv) {
  // Bit 0x20 marks a constructed tag: A0 03 02 01 10 holds a complete INTEGER, while 80 01 10
  // holds its content octets directly; both give 16. A constructed tag with nothing inside gives
  // 0.
  if (tlv.tag & 0x20) {
    TlvReader inner(tlv);
    Tlv integer;
    return inner.Next(integer) ? IntegerOf(integer) : 0;
  }
  return IntegerOf(tlv);
}

}  // namespace

// Fields are gathered in a local path and copied over this object as the last step, so a refusal
// on the way leaves the members cleared instead of half filled.
DWORD CqemP15Path::Parse(const CqemString& der) {
  *this = CqemP15Path();
  TlvReader outer(der);
  Tlv sequence;
  if (!outer.Next(sequence) || sequence.tag != kSequence) return 0;
  TlvReader reader(sequence);
  Tlv first;
  if (!reader.Next(first)) return 0;
  CqemP15Path path;
  // Tag 04 is the path itself and A1 wraps an application identifier and a path. A0 and A2 are let
  // through with both fields left empty.
  if (first.tag == 0x04) {
    path.m_path = ValueOf(first);
  } else if (first.tag == 0xA1) {
    TlvReader inner(first);
    Tlv aid;
    // An A1 that does not start with 4F is still accepted with empty fields; once 4F is there, an
    // OCTET STRING must follow.
    if (inner.Next(aid) && aid.tag == 0x4F) {
      Tlv octets;
      if (!inner.Next(octets) || octets.tag != 0x04) return 0;
      path.m_aid = ValueOf(aid);
      path.m_path = ValueOf(octets);
    }
  } else if (first.tag != 0xA0 && first.tag != 0xA2) {
    return 0;
  }
  Tlv index;
  // Example: 02 01 00 then 80 02 04 00 gives index 0 and length 1024. Without these elements both
  // stay 0, so m_lLength tells a real range from none.
  if (reader.Next(index)) {
    if (index.tag != 0x02) return 0;
    Tlv length;
    if (!reader.Next(length) || !IsContext(length, 0)) return 0;  // an index needs its length
    path.m_lIndex = IntegerOf(index);
    path.m_lLength = ContextInteger(length);
  }
  path.m_der = WholeOf(sequence);
  *this = path;
  return QEM_S_OK;
}

// The first two elements are taken by position, the later ones by tag. Members are written as they
// are met and nothing is cleared first, so this expects a fresh record, as the list creates for
// each element.
DWORD CqemP15Object::ParseCommon(const CqemString& der) {
  TlvReader outer(der);
  Tlv object;
  if (!outer.Next(object) || object.tag != kSequence) return 0;
  m_der = WholeOf(object);
  TlvReader reader(object);
  Tlv common, classAttributes;
  if (!reader.Next(common) || common.tag != kSequence) return 0;
  m_commonAttributes = WholeOf(common);
  TlvReader commonReader(common);
  // All three fields may be absent; unknown tags are skipped, and a repeated tag overwrites the
  // earlier value.
  for (Tlv item; commonReader.Next(item);) {
    if (item.tag == 0x0C)
      m_label = ValueOf(item);
    else if (item.tag == 0x03)
      m_flags = ValueOf(item);
    else if (item.tag == 0x04)
      m_authId = ValueOf(item);
  }
  if (!reader.Next(classAttributes) || classAttributes.tag != kSequence) return 0;
  m_classAttributes = WholeOf(classAttributes);
  // Both parts keep their A0 or A1 tag, so a caller has to step through that tag before it reaches
  // the SEQUENCE inside. A missing A1 is not refused here; the record parsers test for it.
  for (Tlv item; reader.Next(item);) {
    if (item.tag == 0xA0)
      m_subclassAttributes = WholeOf(item);
    else if (item.tag == 0xA1)
      m_typeAttributes = WholeOf(item);
  }
  return QEM_S_OK;
}

DWORD CqemP15Certificate::Parse(const CqemString& der) {
  if (ParseCommon(der) != QEM_S_OK || m_typeAttributes.IsEmpty()) return 0;
  m_commonCertificateAttributes = m_classAttributes;
  TlvReader classReader(m_classAttributes);
  Tlv classSequence, id;
  if (!classReader.Next(classSequence)) return 0;
  TlvReader idReader(classSequence);
  if (!idReader.Next(id) || id.tag != 0x04) return 0;
  m_id = ValueOf(id);

  // Two layers to open: the first Next yields the A1 wrapper, the reader on it yields the
  // attributes SEQUENCE.
  TlvReader typeReader(m_typeAttributes);
  Tlv type, attributes;
  if (!typeReader.Next(type)) return 0;
  TlvReader inType(type);
  if (!inType.Next(attributes) || attributes.tag != kSequence) return 0;
  m_x509Attributes = WholeOf(attributes);
  TlvReader inAttributes(attributes);
  Tlv value;
  // The value must be a Path SEQUENCE; one under a context tag refuses the whole record.
  if (!inAttributes.Next(value) || value.tag != kSequence) return 0;
  m_lFirstInnerTag = static_cast<LONG>(value.tag);
  if (m_valuePath.Parse(WholeOf(value)) != QEM_S_OK) return 0;
  // Everything after the value is optional. The issuer is kept with its A0 wrapper, the subject as
  // a bare SEQUENCE.
  for (Tlv item; inAttributes.Next(item);) {
    if (item.tag == kSequence)
      m_subject = WholeOf(item);
    else if (item.tag == 0xA0)
      m_issuer = WholeOf(item);
    else if (item.tag == 0x02)
      m_lSerialNumber = IntegerOf(item);
  }
  return QEM_S_OK;
}

DWORD CqemP15PrivateKey::Parse(const CqemString& der) {
  if (ParseCommon(der) != QEM_S_OK || m_typeAttributes.IsEmpty()) return 0;
  m_commonKeyAttributes = m_classAttributes;
  TlvReader classReader(m_classAttributes);
  Tlv classSequence, item;
  if (!classReader.Next(classSequence)) return 0;
  TlvReader reader(classSequence);
  if (!reader.Next(item) || item.tag != 0x04) return 0;
  m_id = ValueOf(item);
  while (reader.Next(item)) {
    // Usage and access flags are both BIT STRINGs, so only their order tells them apart: the first
    // goes to m_usage, the next to m_accessFlags. An absent BOOLEAN leaves m_lNative at its
    // default 1; 01 01 00 sets it to 0.
    if (item.tag == 0x03 && m_usage.IsEmpty() && m_accessFlags.IsEmpty())
      m_usage = ValueOf(item);
    else if (item.tag == 0x03)
      m_accessFlags = ValueOf(item);
    else if (item.tag == 0x01)
      m_lNative = item.length && item.value[0] ? 1 : 0;
    else if (item.tag == 0x02)
      m_keyReference = WholeOf(item);
  }
  // The subclass part may be missing, but when present it must hold a SEQUENCE, or the key is
  // refused.
  if (!m_subclassAttributes.IsEmpty()) {
    TlvReader sub(m_subclassAttributes);
    Tlv subTag, subSequence;
    if (!sub.Next(subTag)) return 0;
    TlvReader inSub(subTag);
    if (!inSub.Next(subSequence) || subSequence.tag != kSequence) return 0;
    m_commonPrivateKeyAttributes = WholeOf(subSequence);
  }
  TlvReader typeReader(m_typeAttributes);
  Tlv type, attributes, value, modulus;
  if (!typeReader.Next(type)) return 0;
  TlvReader inType(type);
  if (!inType.Next(attributes) || attributes.tag != kSequence) return 0;
  m_rsaAttributes = WholeOf(attributes);
  TlvReader inAttributes(attributes);
  if (!inAttributes.Next(value) || value.tag != kSequence) return 0;
  TlvReader inValue(value);
  Tlv path;
  // Unlike the certificate's, this value path is just the path octets: index and length are not
  // read, and a value without a leading OCTET STRING leaves it empty.
  if (inValue.Next(path) && path.tag == 0x04) m_valuePath = ValueOf(path);
  // The modulus length is mandatory: 02 02 08 00 gives 2048. The key info after it is optional and
  // kept only in its INTEGER form.
  if (!inAttributes.Next(modulus) || modulus.tag != 0x02) return 0;
  m_lModulusLength = IntegerOf(modulus);
  Tlv keyInfo;
  if (inAttributes.Next(keyInfo) && keyInfo.tag == 0x02) m_keyInfoReference = WholeOf(keyInfo);
  return QEM_S_OK;
}

DWORD CqemP15AuthObject::Parse(const CqemString& der) {
  if (ParseCommon(der) != QEM_S_OK || m_typeAttributes.IsEmpty()) return 0;
  m_commonAuthAttributes = m_classAttributes;
  TlvReader classReader(m_classAttributes);
  Tlv classSequence, authId;
  if (!classReader.Next(classSequence)) return 0;
  TlvReader idReader(classSequence);
  if (!idReader.Next(authId) || authId.tag != 0x04) return 0;
  // This identifier names the PIN object itself and is what FindByKey compares; m_authId from the
  // common attributes is a separate field.
  m_authObjectId = ValueOf(authId);

  TlvReader typeReader(m_typeAttributes);
  Tlv type, attributes;
  if (!typeReader.Next(type)) return 0;
  TlvReader inType(type);
  if (!inType.Next(attributes) || attributes.tag != kSequence) return 0;
  m_pinAttributes = WholeOf(attributes);
  TlvReader reader(attributes);
  Tlv flags, pinType, minLength, storedLength;
  // These four are mandatory and positional. They are all read before any is stored, so a refusal
  // here leaves the numbers at -1.
  if (!reader.Next(flags) || flags.tag != 0x03 || !reader.Next(pinType) || pinType.tag != 0x0A ||
      !reader.Next(minLength) || minLength.tag != 0x02 || !reader.Next(storedLength) ||
      storedLength.tag != 0x02)
    return 0;
  m_pinFlags = ValueOf(flags);
  m_lPinType = IntegerOf(pinType);
  m_lMinLength = IntegerOf(minLength);
  m_lStoredLength = IntegerOf(storedLength);
  // The stored length was consumed by position above, so an INTEGER met here is the maximum
  // length. A pad character FF becomes 255, which stays distinct from the -1 for none.
  for (Tlv item; reader.Next(item);) {
    if (item.tag == 0x02)
      m_lMaxLength = IntegerOf(item);
    else if (IsContext(item, 0))
      m_pinReference = ValueOf(item);
    else if (item.tag == 0x04)
      m_lPadChar = item.length ? item.value[0] : -1;
    else if (item.tag == 0x18)
      m_lastPinChange = ValueOf(item);
    else if (item.tag == kSequence) {
      TlvReader inPath(item);
      Tlv octets;
      if (!inPath.Next(octets) || octets.tag != 0x04) return 0;
      m_path = ValueOf(octets);
    }
  }
  return QEM_S_OK;
}

template <class Record>
DWORD CqemP15ObjectList<Record>::SetAndParse(const CqemString& contents) {
  // Destroys the old records, so pointers obtained earlier from GetAt or FindByKey are no longer
  // valid.
  m_records.clear();
  m_contents.Assign(contents);
  return AppendAndParse(contents);
}

template <class Record>
DWORD CqemP15ObjectList<Record>::AppendAndParse(const CqemString& contents) {
  const BYTE* data = contents.GetData();
  DWORD length = contents.GetLength();
  if constexpr (std::is_same_v<Record, CqemP15Certificate>) {
    // One wrapping SEQUENCE around the objects is read like none.
    TlvReader outer(contents);
    // A bare object is also a single SEQUENCE, so the third level decides. In 30{30{0C...}} the
    // inner part is a common-attributes SEQUENCE starting with a label, and nothing is stripped;
    // in 30{30{30{...}}} the first child is itself an object, so the outer layer is a wrapper.
    Tlv only, first, firstInner;
    if (outer.Next(only) && outer.AtEnd() && only.tag == kSequence) {
      TlvReader inOnly(only);
      if (inOnly.Next(first) && first.tag == kSequence) {
        TlvReader inFirst(first);
        if (inFirst.Next(firstInner) && firstInner.tag == kSequence)
          data = only.value, length = only.length;
      }
    }
  }
  TlvReader reader(data, length);
  DWORD kept = 0;
  // The walk ends at the first element that is not a SEQUENCE, such as 00 filler behind the last
  // record. A SEQUENCE that fails to parse costs only itself.
  for (Tlv element; reader.Next(element) && element.tag == kSequence;) {
    auto record = std::make_unique<Record>();
    if (record->Parse(WholeOf(element)) != QEM_S_OK) continue;
    m_records.push_back(std::move(record));
    ++kept;
  }
  return m_records.empty() ? 0 : QEM_S_OK;
}

template <class Record>
DWORD CqemP15ObjectList<Record>::FindByKey(const CqemString& key, Record** out) const {
  *out = nullptr;
  // Searching backwards makes the record added last win when keys repeat. The pointer handed out
  // stays owned by the list.
  for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
    const Record& record = **it;
    const CqemString* own;
    if constexpr (std::is_same_v<Record, CqemP15Certificate>)
      own = &record.m_valuePath.m_path;
    else if constexpr (std::is_same_v<Record, CqemP15AuthObject>)
      own = &record.m_authObjectId;
    else
      own = &record.m_id;
    if (own->IsEqual(key) > 0) {
      *out = it->get();
      return QEM_S_OK;
    }
  }
  return 0;
}

// The template bodies are in this source file, so each record type needs its instantiation here to
// match the header's extern declarations; a further type without one would not link.
template class CqemP15ObjectList<CqemP15Certificate>;
template class CqemP15ObjectList<CqemP15PrivateKey>;
template class CqemP15ObjectList<CqemP15AuthObject>;
