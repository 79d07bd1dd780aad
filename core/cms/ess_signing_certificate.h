// CqemEssSigningCertificate: the ESS signingCertificate(V2) value of a signer and its certificate identifiers.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/id_record_list.h"
#include "core/cert/policy_list.h"
#include "core/ident/suite_ids.h"
#include "platform/os/types.h"

class CqemDerCursor;

// One ESSCertID or ESSCertIDv2. der is a view into the value held by the owning
// CqemEssSigningCertificate; certHash, issuer and serialNumber are views into der, except an
// issuer written without the directoryName choice, which is kept as an owned rewritten copy.
class CqemEssCertId {
 public:
  CqemEssCertId() = default;
  CqemEssCertId(const CqemEssCertId&) = delete;
  CqemEssCertId& operator=(const CqemEssCertId&) = delete;
  virtual ~CqemEssCertId() = default;

  // Reads der: [hashAlgorithm] certHash [issuerSerial { GeneralNames, serial }]. 0x21000001;
  // 0xE100FFFF for an element out of place (the fields read so far stay).
  DWORD Parse() noexcept;
  // The hash label and value, then issuer and serial number when present, each CR LF ended.
  // 0x21000001; 0 without certHash.
  DWORD GetText(CqemString& out, DWORD textForm) const noexcept;

  CqemString der;
  LONG hashAlgorithmId = -1;
  CqemString certHash;      // the OCTET STRING element
  CqemString issuer;        // the GeneralNames element, empty without issuerSerial
  CqemString serialNumber;  // the INTEGER element, empty without issuerSerial
};

class CqemEssCertIdList final : public CqemIdRecordList<CqemEssCertId> {
 public:
  // Empties the list and reads the SEQUENCEs inside the element the cursor read last (all of
  // source without a cursor), up to the first element of another tag. Each gets
  // defaultHashAlgorithmId and is parsed; one that does not parse is left out. 0x21000001 when
  // at least one was appended, else 0 (also when the first element is not a SEQUENCE).
  DWORD ReadDer(const CqemString& source, const CqemDerCursor* cursor) noexcept;
  // Appends the text of every identifier that gives one, CR LF between them: 0x21000001 when
  // any did, else 0.
  DWORD GetText(CqemString& out, DWORD textForm) const noexcept;

  LONG defaultHashAlgorithmId = kQemIdSha256;
};

class CqemEssSigningCertificate {
 public:
  static constexpr LONG kSigningCertificate = kQemIdSigningCertificate;
  static constexpr LONG kSigningCertificateV2 = kQemIdSigningCertificateV2;

  CqemEssSigningCertificate() = default;
  CqemEssSigningCertificate(const CqemEssSigningCertificate&) = delete;
  CqemEssSigningCertificate& operator=(const CqemEssSigningCertificate&) = delete;
  virtual ~CqemEssSigningCertificate() = default;

  // Reads value (the attribute value, a SEQUENCE) by the attribute's suite id (1045 SHA-1 by
  // default, else SHA-256): the identifiers, then the policies when a SEQUENCE follows.
  // 0x21000001; 0xE100FFFF for a value of another shape.
  DWORD Parse() noexcept;
  // The identifiers' text, then the policies' text (CR LF between when both give text).
  DWORD GetText(CqemString& out, DWORD textForm) const noexcept;

  CqemString value;  // the attribute value; the identifiers' views point into it
  LONG id = kSigningCertificateV2;
  CqemEssCertIdList certIds;
  CqemString policiesDer;  // the policies SEQUENCE the items were read from
  CqemPolicyList policies;
};
