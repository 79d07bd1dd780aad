// PKCS#15 (ISO/IEC 7816-15) objects the kernel reads itself: Paths, certificate, private-key and
// authentication-object records and their directory lists.
//
// Records keep copies of their DER parts. A record that does not parse is dropped by its list.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "core/base/byte_string.h"
#include "core/cert/certificate.h"

// Path: SEQUENCE { OCTET STRING path | [1] { 4F aid, OCTET STRING path }, INTEGER index,
// [0] length }. An index without a length is refused.
struct CqemP15Path {
  // The Path element (its whole DER). 0x21000001, or 0 (refused; members cleared).
  DWORD Parse(const CqemString& der);
  CqemString m_der;
  CqemString m_aid;
  CqemString m_path;
  LONG m_lIndex = 0;
  LONG m_lLength = 0;
};

// The part every record begins with.
struct CqemP15Object {
  virtual ~CqemP15Object() = default;
  // The object's SEQUENCE: common object attributes, class attributes, [0] subclass, [1] type.
  DWORD ParseCommon(const CqemString& der);
  CqemString m_der, m_classAttributes, m_subclassAttributes, m_typeAttributes;
  CqemString m_commonAttributes, m_label, m_flags, m_authId;
};

struct CqemP15Certificate final : CqemP15Object {
  DWORD Parse(const CqemString& der);
  CqemString m_commonCertificateAttributes, m_id;
  CqemString m_x509Attributes;
  LONG m_lFirstInnerTag = 0;
  CqemP15Path m_valuePath;
  CqemString m_subject, m_issuer;
  LONG m_lSerialNumber = 0;
  CqemCertificate m_certificate;  // its image read from the card
};

struct CqemP15PrivateKey final : CqemP15Object {
  DWORD Parse(const CqemString& der);
  CqemString m_commonKeyAttributes, m_id, m_usage, m_accessFlags;
  LONG m_lNative = 1;
  CqemString m_keyReference;  // the INTEGER element's DER
  CqemString m_commonPrivateKeyAttributes, m_rsaAttributes, m_valuePath;
  LONG m_lModulusLength = 0;
  CqemString m_keyInfoReference;  // the INTEGER element's DER
};

struct CqemP15AuthObject final : CqemP15Object {
  DWORD Parse(const CqemString& der);
  CqemString m_commonAuthAttributes, m_authObjectId;
  CqemString m_pinAttributes, m_pinFlags;
  LONG m_lPinType = -1, m_lMinLength = -1, m_lStoredLength = -1, m_lMaxLength = -1;
  CqemString m_pinReference;
  LONG m_lPadChar = -1;
  CqemString m_lastPinChange, m_path;
};

// A directory file's contents and its records (owned).
template <class Record>
class CqemP15ObjectList {
 public:
  // Stores the contents and parses every consecutive SEQUENCE into a record (a certificate
  // list first strips one wrapping SEQUENCE). 0x21000001 when one record or more was kept.
  DWORD SetAndParse(const CqemString& contents);
  // Appends the records of more contents (a second CDF).
  DWORD AppendAndParse(const CqemString& contents);
  // From the last record to the first: certificates by their value path, authentication
  // objects by authId, private keys by iD. 0x21000001 and the record, or 0.
  DWORD FindByKey(const CqemString& key, Record** out) const;
  DWORD GetCount() const noexcept { return static_cast<DWORD>(m_records.size()); }
  Record* GetAt(DWORD index) const noexcept {
    return index < m_records.size() ? m_records[index].get() : nullptr;
  }
  void Add(std::unique_ptr<Record> record) { m_records.push_back(std::move(record)); }

  CqemString m_contents;

 private:
  std::vector<std::unique_ptr<Record>> m_records;
};

extern template class CqemP15ObjectList<CqemP15Certificate>;
extern template class CqemP15ObjectList<CqemP15PrivateKey>;
extern template class CqemP15ObjectList<CqemP15AuthObject>;
