// CqemXmlSignature: one signature of the DER description that the XML-signature component returns.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/cert_list.h"
#include "core/cert/id_record_list.h"
#include "core/cms/signature_verdict.h"
#include "core/ocsp/ocsp_response.h"
#include "core/ocsp/ocsp_response_list.h"
#include "core/xmlsig/xades_properties.h"
#include "core/xmlsig/xml_reference.h"
#include "core/xmlsig/xml_time_stamp.h"
#include "platform/os/types.h"

class CqemCertificate;
class CqemDerCursor;
class CqemStringTable;
class CqemTime;

class CqemXmlReferenceList final : public CqemIdRecordList<CqemXmlReference> {};

// The description of one signature is a SEQUENCE of [0] signature value, [1] SignatureMethod
// URI, [2] key information, then the optional [3] SignedInfo octets, [4] references, [5] XAdES
// signed properties, [6] and [7] time-stamp lists, [8] OCSP responses and [9] labels. Optional
// elements may only be left out from the end: reading stops at the first one missing.
//
// The record owns everything it holds. Its views point into der, itself a view into the
// description, which must outlive the record.
class CqemXmlSignature final {
 public:
  CqemXmlSignature() = default;
  CqemXmlSignature(const CqemXmlSignature&) = delete;
  CqemXmlSignature& operator=(const CqemXmlSignature&) = delete;

  // Reads der (set by the caller to a view of one signature element). 0 at once when it is no
  // SEQUENCE, when [0], [1] or [2] is missing or [2] holds an unexpected element; 0xE100FFFA
  // at once when an element cannot be allocated. Otherwise the result of the last step done:
  // 1 after the key information, the reference reader's after [4] (0 when its content does not
  // begin with a SEQUENCE), the signed properties' after [5] (0 for a signing time that is no
  // GeneralizedTime), 0x21000001 after [6] to [9]. So a failed [4] or [5] only rejects the
  // record when it is the last element present.
  DWORD Parse() noexcept;

  // The candidate at signerIndex, or null.
  CqemCertificate* GetSignerCertificate() const noexcept;
  // 0x21000001 with the XAdES signing time when there is one and it is a valid time, else 0
  // with out left alone; 0 as well once the reference to the signed properties failed.
  DWORD GetSigningTime(CqemTime& out) const noexcept;
  // A reference to the signed properties failed its digest (CheckReferences).
  bool SignedPropertiesFailed() const noexcept;
  CqemOcspResponseList& GetOcspResponses() noexcept { return ocspResponses; }
  CqemCertList& GetCertifiedRoles() noexcept { return properties.certifiedRoles; }

  // ---- checks (xml_signature_checks.cpp)

  // Digests each reference's data by its DigestMethod and compares with its DigestValue. The
  // new digestResult: 0 without references, -1 when any reference failed, else 1.
  LONG CheckReferences() noexcept;
  // Judges the reference digests and the signature algorithm against the algorithm catalogue
  // for each trust attribute of the signer certificate (use of certificates and signatures).
  // 0x21000001; 0 without signer certificate; 0xE100FFFF (suitability fields at -1) when the
  // certificate checks left no findings (bit 0 of its detail word), the catalogue cannot be
  // read or a verified signature's method has no OID.
  DWORD CheckAlgorithms() noexcept;
  // The status code: 0xE1002002 digests not verified, 0xE1002003 signature not verified, 0
  // without signer certificate, else the certificate's result code (0xA1002006 in place of a
  // good one when an algorithm is not both times suitable). The rules are
  // core/cms/signature_verdict.h's, with digestResult standing for all reference digests.
  DWORD GetStatus() const noexcept;
  // The summary flag word; 0 without signer certificate (core/cms/signature_verdict.h).
  DWORD GetSummaryFlags() const noexcept;
  // The check results the two above judge.
  qem::cms::SignatureChecks Checks() const noexcept;
  // Checks every carried OCSP response against the signer certificate and its first issuer
  // (searched among the candidates when it has none); the findings land in the signer
  // certificate's OCSP status. The response check looks for the responder among the candidates
  // and anchors, so responders is not searched. 0x21000001; 0 without signer certificate or
  // issuer; 0xE100FFFF when a response cannot be taken from the list.
  DWORD CheckOcspResponses(CqemCertList* candidateList, CqemCertList* anchors,
                           CqemCertList* responders) noexcept;

  // ---- property table (xml_signature_property_table.cpp)

  // Empties the table and fills it with five-column rows (core/cert/property_row.h): the
  // signer certificate, the signed part, the unsigned part, the closing row. Certified roles
  // are linked to the signer certificate as their holder first. 0x21000001; 0xE100FFFA when
  // memory ran out (the rows built so far stay).
  DWORD BuildPropertyTable(CqemStringTable& table) noexcept;
  // The rows of the signed part (signedPart 1: signing time, roles, place, certificate
  // references, policy, the text lists, signature value, scheme, labels, SignedInfo,
  // references) or of the unsigned part (0: the time stamps of [7], then [6], the OCSP
  // responses). References are list indexes within their list; the policy text and the
  // SignedInfo, single strings, are referred to by their address. 0x21000001; 0xE100FFFA.
  DWORD AddPropertyRows(BOOL signedPart, CqemStringTable& table) noexcept;

  // ---- validity texts (xml_signature_validity_texts.cpp)

  // Verifies every time-stamp token of [7], then [6], not verified yet against the octets the
  // component says it stamps (the element's [1]: the canonical ds:SignatureValue), with copies
  // of the candidates and the anchors. The number of tokens that proved their time.
  DWORD VerifyTimeStamps(CqemCertList* candidateList, CqemCertList* anchors) noexcept;
  // The first token of [7], then [6] (null without one): the one the result items report.
  CqemTimeStampToken* FirstTimeStamp() noexcept;
  // One line per time stamp of [7], then of [6] (VerifyTimeStamps first): for a token that
  // proved its time, the signer certificate judged at its generation time (a token without
  // one gives no line); for any other, what is wrong with the token, never its time. Built once: 0x21000001 without work
  // while the text is filled. 0 without signer certificate; 0xE100FFFF when a listed element
  // is missing (the lines so far stay); 0xE100FFFA. The re-evaluation works from the
  // certificate's stored findings, so the lists (those of the main check) are not searched.
  DWORD BuildTimeStampValidityText(CqemCertList* candidateList, CqemCertList* anchors) noexcept;
  // The line for the current time, replacing the text on every call. 0x21000001; 0 without
  // signer certificate.
  DWORD BuildNowValidityText(CqemCertList* candidateList, CqemCertList* anchors) noexcept;

  CqemString der;  // the whole signature element (view)
  LONG signerIndex = -1;
  CqemString signedInfo;       // [3] (view)
  CqemString certificatesDer;  // what the candidates were read from (view)
  CqemCertList candidates;
  CqemString keyInfo0, keyInfo1;  // primitive items of [2]; stored, not evaluated
  CqemString signatureMethod;     // SignatureMethod URI (copy)
  CqemString signatureValue;      // [0] (view)
  CqemString referencesDer;       // [4] content (view)
  CqemXmlReferenceList references;
  CqemXadesProperties properties;
  CqemXmlTimeStampList timeStampsA;    // [6]
  CqemXmlTimeStampList timeStampsB;    // [7]
  CqemString ocspDer;                  // [8] content (view)
  CqemOcspResponseList ocspResponses;  // one per OCTET STRING, parsed or not
  CqemString label1, label2;           // [9]
  LONG signatureResult = 0;            // 1 verified (set by the verification job)
  LONG signatureAlgSuitable = 0;       // 0 not judged, 1 suitable, -1 not
  LONG digestResult = 0;               // 0 no reference, 1 all verified, -1 one failed
  LONG hashAlgSuitable = 0;
  LONG schemeKind = 0;
  CqemString verifyDetail;
  BYTE trustLevel = 0;
  DWORD certificateStatus = 0;
  CqemString catalogueDescription, catalogueVersion, unsuitableSince;
  CqemString nowValidityText, timeStampValidityText;

 private:
  DWORD ReadKeyInfo(const CqemDerCursor& element);
  void AddCandidate(const CqemString& source, const CqemDerCursor& element);
  DWORD ReadReferences(const CqemDerCursor& element);
  void ReadTimeStamps(const CqemDerCursor& element, CqemXmlTimeStampList& list);
  void ReadOcspResponses(const CqemDerCursor& element);
  void ReadLabels(const CqemDerCursor& element);
};
