// CqemCertificate: one X.509 or attribute certificate, its parsed fields and what checks learn.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/string_list.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/dist_point.h"
#include "core/cert/extension_list.h"
#include "core/cert/name_choice.h"
#include "core/cert/policy_list.h"
#include "core/cert/qc_statement_list.h"
#include "core/cert/subject_choice.h"
#include "platform/os/types.h"

class CqemCollection;
class CqemDerCursor;
class CqemFile;
class CqemStringTable;

// A bit of m_dwDetailFlags: the settings left no online check (OCSP, list download) for the
// certificate, so the list the installation held could not establish its status.
inline constexpr DWORD kQemDetailOnlineChecksOff = 0x200u;

// The record owns every member, the issuer copies in m_issuers included. The DER pieces
// (m_tbs to m_extensionsElement) are views into m_der: they are valid while m_der is unchanged,
// and every Decode renews them. A plain class: a copy takes the decoded fields over while the
// image is still the one they were decoded from, else it decodes the image again.
class CqemCertificate final {
 public:
  // Kinds (m_bKind).
  // 1: issuer name = subject name, or wrapped with 0.2.262.1.10.7.106; 2: wrapped with
  // 2.5.4.37 cACertificate; 3: wrapped with 0.2.262.1.10.7.107 (only a kind-1 issuer counts);
  // 4: wrapped with 2.5.4.36 userCertificate; 5: wrapped with 2.5.4.58 or shaped as one; 255:
  // a search key, which carries a DER image to be matched and nothing else.
  static constexpr BYTE kOrdinary = 0;
  static constexpr BYTE kSelfIssued = 1;
  static constexpr BYTE kCaCertificate = 2;
  static constexpr BYTE kRootIssued = 3;
  static constexpr BYTE kUserCertificate = 4;
  static constexpr BYTE kAttributeCertificate = 5;
  static constexpr BYTE kSearchKey = 255;

  // The callback of WalkChain: a result of 0xC0000000 or above ends the walk.
  using ChainCallback = DWORD (*)(CqemCertificate& certificate, void* argument);

  // An empty record: version 1, list index, revocation reason and responder status -1,
  // everything else empty or 0.
  CqemCertificate();
  // Takes over kind, trust level, result and status words, the image (its decoded fields taken
  // over while other's image is the one Decode read them from, else decoded again), the
  // wrapper OID, the key-container data, list index, the five flag words, the OCSP response
  // with its time and trust base, the responder asked and what it did, the revocation reason
  // and the trust attributes; issuers and the other findings start empty. The connector build
  // also copies the friendly name.
  CqemCertificate(const CqemCertificate& other);
  CqemCertificate& operator=(const CqemCertificate&) = delete;
  ~CqemCertificate();

  // ---- decoding

  // Parses m_der: a PEM image ("-----BEGIN CERTIFICATE-----", CR and LF behind it skipped, cut at
  // the END line when there is one) or any image whose first byte is 'M' is base64-decoded
  // first; a wrapped image SEQUENCE { type OID, Certificate } keeps the OID element in
  // m_wrapperOid, takes its kind from the OID and leaves the inner certificate in m_der. An
  // attribute certificate (by its wrapper or its structure) gets kind 5 and is read in its own
  // field order. Kind, decode note and flags, issuers and every parsed field are reset first.
  // 1 when the structure was read to its end, else 0; the fields read until a failure stay,
  // and once the three outer elements were read a kind-0 certificate whose issuer DER equals
  // its subject DER becomes kind 1. Never throws.
  DWORD Decode() noexcept;

  // The name its issuer is looked up by: the issuer record's directory name for an attribute
  // certificate (CqemNameChoice::GetDirectoryNameDer's result), else a copy of m_issuerName
  // (0x21000001, or 0xE100FFFA).
  DWORD GetIssuerNameDer(CqemString& out) const noexcept;

  ULONGLONG GetDerLength() const noexcept { return m_der.GetLength(); }
  // Writes m_der to the open file: the file write's result.
  DWORD WriteDer(CqemFile& file) const noexcept;

  // The CMS IssuerAndSerialNumber: SEQUENCE { issuer Name, serialNumber } into out: 1; 0 with
  // out untouched for a search key (kind 255); 0xE100FFFA without memory.
  int GetIssuerAndSerial(CqemString& out) const noexcept;

  // ---- key usage

  // The KeyUsage bits (first byte low, second byte high) of the first extension 2015: 0x21000001.
  // bits stays 0 and the count of KeyUsage extensions is returned (0 without one) when there
  // is none or its value is not an OCTET STRING holding a BIT STRING of at least one bit byte.
  DWORD GetKeyUsage(WORD& bits) const noexcept;
  // 0x21000001 when the KeyUsage bits hold every bit of mask (any 0) or one of them (any not
  // 0); 0 when not, and always for an attribute certificate (the connector build also for an
  // empty image). Without a KeyUsage extension a version 1 or 2 certificate passes and a
  // version 3 one gets GetKeyUsage's result (0).
  DWORD HasKeyUsage(WORD mask, int any) const noexcept;
  // 0 when the certificate may sign certificates by its key usage (keyCertSign) or by the mark
  // "XKeyUsage" = 1 of the CA list file, else 0x21000001.
  DWORD CheckKeyUsageMark() const noexcept;
  // The keySpec when it is not 0; 3 without KeyUsage; 1 for encipherOnly; else the OR of 2 for
  // digitalSignature, nonRepudiation, keyAgreement, keyCertSign or cRLSign and 1 for
  // keyEncipherment or dataEncipherment (0 for none of them).
  DWORD GetUsageClass() const noexcept;
  // 0x21000001 when an extension with id 4016 is listed (no OID maps to it: the revocation
  // module asks and takes "no" as its normal case), else 0.
  DWORD HasExtension4016() const noexcept;

  // ---- issuers

  // Fills m_issuers from the candidates (SearchIssuers), unless it is filled already or the
  // certificate is self-issued (then 0x21000001 at once). When nothing is found and the CA
  // list file names an alias for the issuer name ("Issuer2Hex"), the search runs once more
  // with m_issuerName replaced by the alias, which is put back afterwards. 0x21000001 when an
  // issuer was found, else the search's result (0 or 0xE100FFFF).
  DWORD FindIssuers(CqemCertList* candidates) noexcept;
  // The issuer search: copies of every candidate that issued this certificate, each with its
  // own issuers searched, enter m_issuers. A candidate matches when its subject equals the
  // issuer name, the unique ids and the authorityKeyIdentifier agree with it, it verifies the
  // signature, and (for kind 3) it is kind 1. Candidates issued before this certificate are
  // tried first, those issued at or after it only when none of the first were taken. visited
  // (may be null) holds the certificates below this one and ends loops; it is left as it was.
  // 0x21000001 when an issuer was added or none is needed (issuers filled, self-issued);
  // 0xE100FFFF when a matching candidate was refused (out of the tried range, visited, or its
  // own issuers failed); 0 when none matched or the issuer name is empty.
  DWORD SearchIssuers(CqemCertList* candidates, CqemCertList* visited) noexcept;
  // Adds copies of the issuers to out (CqemCertList::AddCopyUnique), from the last to the
  // first; mode 1 stops after the first, any other mode collects each issuer's own issuers
  // right after it (depth first). 1.
  int CollectIssuers(CqemCertList& out, int mode) const noexcept;
  // Calls the callback for this certificate, then walks each issuer the same way, first to
  // last; stops at the first result of 0xC0000000 or above. The last result.
  DWORD WalkChain(ChainCallback callback, void* argument);
  // A WalkChain callback: 0xE100FFFF with *(DWORD*)flag set to 1 when the CA list file marks
  // the certificate "XSigG" = 1, else 0.
  static DWORD HasChainXSigGMark(CqemCertificate& certificate, void* flag);

  // ---- attribute certificates and distribution points (cert_holder.cpp)

  // Attribute certificate (kind 5): SEQUENCE { issuer Name, serial } of its holder's
  // baseCertificateID (the Name out of the directoryName of its issuer GeneralNames), so that it
  // compares with the holder's GetIssuerAndSerial; any other kind: GetIssuerAndSerial. 1, or 0
  // when the holder element is not of that shape.
  DWORD GetHolderIssuerAndSerial(CqemString& out) const noexcept;
  // Attribute certificate whose holder reference is holder's issuer and serial: holder's
  // subject Name into m_holderSubject, 0x21000001. 0xE100FFFC for another kind, a null holder
  // or a mismatch; the failing read's result otherwise.
  DWORD LinkHolder(const CqemCertificate* holder) noexcept;
  // The attribute certificates of folder (null: the attribute-certificate folder, option 51;
  // the connector build has none) whose holder is this certificate, added to out through the
  // merge rule: 0x21000001 when one was added or merged, else 0. Unreadable files and folders
  // find nothing.
  DWORD FindAttributeCertificates(CqemCertList* out, const char* folder = nullptr) noexcept;
  // 0x21000001 at the first such attribute certificate, else 0.
  DWORD HasAttributeCertificates(const char* folder = nullptr) noexcept;
  // 0x21000001 when m_distributionPoints already holds a point, or the first point of the
  // first cRLDistributionPoints extension that has one could be given to it (its read result);
  // 0 without such an extension.
  DWORD GetCrlDistributionPoint() noexcept;

  // ---- CRL requests (crl_request.cpp)

  // Writes the image into the CRL request folder (CqemSetCrlRequestFolder) as its subject's
  // file name (attributes "CN=...", lines joined by ",", characters no file name holds as "_";
  // above 123 characters the first 64, "-" and the upper-case hex SHA-1 of the image), ".cer",
  // replacing an existing file; then its issuers, recursively, into the sub-folder "PKDs/",
  // going below an issuer only when its file was written. Each file appears complete or not at
  // all (temp file, flush, rename). Nothing while the folder is not set.
  void ExportForCrlRequest() noexcept;
  // The file name above (with ".cer"): 1, 0xE100FFFA without memory.
  DWORD GetCrlRequestFileName(CqemString& out) const noexcept;

  // ---- qualification

  // 0x21000001 when the certificate counts as qualified (policy 1.3.36.8.1.1 or the statement
  // QcCompliance; with chainFallback not 0 also an "XSigG" mark on it or above it) and its
  // trust attributes hold one of the maker's trust-list policies (at or below
  // 1.3.6.1.4.1.32473.2.49.1 or .2); else 0.
  DWORD HasVendorPolicy(int chainFallback);

  // 0x21000001 when the basicConstraints extension decodes as BasicConstraints with cA TRUE,
  // else 0 (no extension, another shape, cA absent or FALSE).
  DWORD HasCaBasicConstraints() const noexcept;
  // 0x21000001 when an extKeyUsage extension lists the OID of the suite id, else 0 (also for
  // an attribute certificate in the kernel build).
  DWORD HasExtendedKeyUsage(LONG id) const noexcept;

  // ---- chain validation and validity models: core/validation/chain_validation.h

  // The result code of the result word: 0xE1002004 invalid, 0xE1002000 no trust anchor,
  // 0xA1002005 not established, 0x61002FF0 list issued before the check time, else 0x21002FFF
  // (platform/contract/verify_codes.h).
  DWORD GetStatusCode() const noexcept;
  // ---- display texts (cert_status_text.cpp)

  // Empties out and writes the text of a kind: 1 kind name, 101 summary, 102 subject and 103
  // issuer display name, 104 subject e-mail addresses, 105 issuer e-mail address, 106 key
  // usage, 107 notBefore, 108 notAfter, 109 serial number (upper-case hex), 110 OCSP address,
  // 111 subject serialNumber, 112 status text of the last validation (empty until a check set
  // bit 0x1 of the detail word), 113 and 114 the further extensions. A positive value; 0 with
  // out empty when the certificate has no such text or the kind is unknown; 0xE100FFFA.
  DWORD BuildStatusText(DWORD kind, CqemString& out) noexcept;
  // The texts a signer's data are filled from, by id: 101 description, 102 subject, 103
  // issuer, 104 subject and 105 issuer e-mail, 109 serial number, 111 subject serialNumber
  // (BuildStatusText of that kind). 0 with out empty for another id or when there is no text.
  DWORD GetText(DWORD id, CqemString& out) noexcept;

  // Rows of four texts (caption, title, value on one line, detail) appended to rows
  // (cert_field_rows.cpp). The detail page: kind, version, serial, signature algorithm, issuer,
  // validity, subject, public key, then one row per extension (per statement of a QC
  // statements extension). 0x21000001, or 0xE100FFFA.
  DWORD DescribeFields(CqemStringTable& rows) noexcept;
  // One row per extension without a place of its own on the pages. 0x21000001, or 0xE100FFFA.
  DWORD ListOtherExtensions(CqemStringTable& rows) noexcept;
  // 1 when the certificate carries one of the attribute extensions (a QC statements extension
  // only with a QcEuLimitValue that decodes), else 0.
  DWORD HasAttributes() noexcept;
  // One row per attribute extension present, in the page's order. 0x21000001, or 0xE100FFFA.
  DWORD ListAttributes(CqemStringTable& rows) noexcept;

  // ---- the record (in the order of its data model)

  DWORD m_dwResultWord = 0;  // result word of the last verification
  CqemTime m_checkTime;      // when it was last checked
  BYTE m_bKind = kOrdinary;
  BYTE m_bTrustLevel = 0;  // 0 folders and "CA", 1 trust-list ZIPs, 2 "Root", 6 trust lists
  CqemStringList m_trustAttributes;  // usage OID elements a trust list attached
  LONG m_lListIndex = -1;
  CqemString m_der;         // the image; DER after a successful decode
  CqemString m_wrapperOid;  // the type OID element of a wrapped image
  CqemCertList m_issuers;   // copies of the issuer certificates, each with its own
  CqemTime m_revocationTime;
  CqemString m_revocationText;
  LONG m_lRevocationReason = -1;
  CqemTime m_crlThisUpdate;
  CqemTime m_crlNextUpdate;
  DWORD m_dwStatusWord = 0;
  DWORD m_dwDetailFlags = 0;
  DWORD m_dwCrlIssuerFlags = 0;
  DWORD m_dwCrlFlags = 0;
  DWORD m_dwOcspFlags = 0;
  DWORD m_dwOcspResponderFlags = 0;
  CqemString m_ocspResponse;
  CqemTime m_ocspTime;
  BYTE m_bOcspTrustBase = 0;
  // The OCSP responder the revocation-list module asked for the certificate (the address its
  // OCSP front chose; empty when none was asked) and, when its answer was not taken, what it
  // did: -1 no answer came, 0 its answer was refused, 1 to 6 its OCSPResponseStatus.
  CqemString m_ocspResponder;
  LONG m_lOcspResponderStatus = -1;
  CqemString m_tbs;                 // tbsCertificate (attribute certificate: acinfo)
  CqemString m_signatureAlgorithm;  // the outer signatureAlgorithm
  CqemString m_signatureValue;      // the outer signature BIT STRING
  CqemString m_versionElement;      // [0] of an X.509 certificate, INTEGER of an attribute one
  CqemString m_serialNumber;        // the serialNumber INTEGER
  CqemString m_tbsSignatureAlgorithm;
  CqemString m_issuerName;  // the issuer Name (attribute certificate: its issuer)
  CqemString m_validity;
  CqemString m_subjectName;  // the subject Name (attribute certificate: the holder)
  CqemString m_subjectPublicKeyInfo;
  CqemString m_issuerUniqueId;
  CqemString m_subjectUniqueId;
  // The [3] element (the connector build: its content). Attribute certificate: an owned copy
  // of the attributes' content followed by the extensions' content.
  CqemString m_extensionsElement;
  LONG m_lVersion = 1;  // 1 without a version field, else its value + 1
  CqemTime m_notBefore;
  CqemTime m_notAfter;
  CqemNameChoice m_issuer;
  CqemSubjectChoice m_subject;
  CqemExtensionList m_extensions;  // attribute certificate: attributes, then extensions
  CqemPolicyList m_policies;
  CqemQcStatementList m_qcStatements;
  CqemString m_friendlyName;   // display name in the Windows store
  CqemString m_providerName;   // the store key's provider
  CqemString m_containerName;  // the store key's container
  DWORD m_dwProviderType = 0;
  DWORD m_dwKeySpec = 0;               // 1 exchange, 2 signature; presets the usage class
  CqemString m_decodeNote;             // emptied by every decode (a trust-list fingerprint)
  DWORD m_dwDecodeFlags = 0;           // zeroed by every decode
  CqemDistPoint m_distributionPoints;  // the distribution point the revocation checks use
  CqemString m_revocationIssuer;
  CqemString m_revocationSource;
  CqemString m_holderSubject;  // attribute certificate: its holder's subject

 private:
  // The image Decode last read the fields from (start, length, checksum of the bytes): an
  // image set or overwritten since does not match, and a copy then decodes its own.
  const BYTE* m_pDecodedImage = nullptr;
  DWORD m_dwDecodedLength = 0;
  std::uint64_t m_decodedImageSum = 0;

  // Decode's work; throws std::bad_alloc.
  DWORD DecodeImage();
  DWORD ReadX509Fields(CqemDerCursor& field, LONG tag);
  DWORD ReadAttributeCertificateFields(CqemDerCursor& field, LONG tag);
  void ReadPoliciesAndStatements() noexcept;
  void ClearParsedFields() noexcept;
  // Notes the image the fields were just decoded from (X.509 certificates only).
  void NoteDecodedImage() noexcept;
  // The copy's fields from other's, each piece a view into this image where other's is one
  // into its image. False (nothing taken) unless other's image is still the one Decode read;
  // throws std::bad_alloc.
  bool TakeDecodedFields(const CqemCertificate& other);
  bool IsSelfIssued() const noexcept { return m_issuerName.IsEqual(m_subjectName) != 0; }
  // Whether the candidate's name, unique id, key identifier and signature make it the issuer.
  bool IsIssuedBy(const CqemCertificate& candidate) const noexcept;
  // One pass of the search over the candidates issued before (or at and after) this
  // certificate; matches caches the candidates' match tests across both passes.
  DWORD SearchInRange(CqemCertList& candidates, CqemCertList& visited, const CqemString& name,
                      std::vector<signed char>& matches, bool issuedBefore, DWORD result);
};
