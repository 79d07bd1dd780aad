// CqemXadesProperties: the XAdES signed properties of one XML signature as the component describes them.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/cert_list.h"
#include "core/cert/id_record_list.h"
#include "platform/os/types.h"

class CqemDerCursor;

// One rendered property of a text list: the whole [0] element and its content (the UTF-8 text).
class CqemXadesPropertyText final {
 public:
  CqemString der;   // view of the [0] element
  CqemString text;  // view of its content
};

// One signing-certificate reference; every field is optional.
class CqemXadesCertRef final {
 public:
  CqemString der;           // view of the reference SEQUENCE
  CqemString digestValue;   // [0] view
  CqemString digestMethod;  // [1] copy
  CqemString issuerName;    // [2] view, text
  CqemString serialNumber;  // [3] view, text
  CqemString uri;           // [4] copy
};

// A text list ([5] to [8]) with the view of the content it was read from.
class CqemXadesTextList final : public CqemIdRecordList<CqemXadesPropertyText> {
 public:
  CqemString der;
};

// A list of string views.
using CqemStringViewList = CqemIdRecordList<CqemString>;

// Views point into the signature element's description, which must outlive the record.
class CqemXadesProperties final {
 public:
  CqemXadesProperties() = default;
  CqemXadesProperties(const CqemXadesProperties&) = delete;
  CqemXadesProperties& operator=(const CqemXadesProperties&) = delete;

  // Reads the content of the [5] element under cursor in source (der becomes its view):
  // optional [0] signing time (must hold a GeneralizedTime), [1] certificate references, [2]
  // policy, [3] place, [4] role, [5] to [8] text lists, in this order. 0x21000001; 0 when [0]
  // holds no GeneralizedTime (nothing behind it is read) or when the certificate-reference or
  // role reader runs out of memory; 0xE100FFFA when any other element cannot be allocated.
  DWORD Read(const CqemString& source, const CqemDerCursor& cursor) noexcept;

  CqemString der;          // view of the [5] content
  CqemString signingTime;  // view of the whole GeneralizedTime element
  CqemIdRecordList<CqemXadesCertRef> signingCertRefs;
  CqemString policyDer, policyText, policyId;
  CqemString placeDer, city, stateOrProvince, postalCode, countryName;
  CqemString roleDer;
  CqemStringViewList claimedRoles;       // views of the OCTET STRING contents (text)
  CqemStringViewList certifiedRoleDers;  // views of the OCTET STRING contents (DER)
  CqemCertList certifiedRoles;           // those that decode, as attribute certificates
  CqemXadesTextList dataObjectFormats;
  CqemXadesTextList commitmentTypes;
  CqemXadesTextList allDataObjectsTimeStamps;
  CqemXadesTextList individualTimeStamps;
};
