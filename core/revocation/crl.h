// CqemCrl: one X.509 revocation list, read from its file; only the header fields stay in memory.
#pragma once

#include <memory>
#include <string>

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/extension_list.h"
#include "core/cert/name.h"
#include "core/der/der_file.h"
#include "platform/os/types.h"

class CqemCertificate;

// CqemCrl::Covers: the list is not responsible for the certificate.
inline constexpr DWORD kQemCrlNotResponsible = 0x80000002u;
class CqemCollection;
class CqemStringTable;

namespace qem::revocation {
class EntryIndex;
}

// The list's findings (m_dwStatusX) and the result bits of its verification (bit 0 checked,
// bit 31 not valid). A list is loaded once and may then be verified and asked about many
// certificates.
class CqemCrl final {
 public:
  static constexpr DWORD kChecked = 0x1;
  static constexpr DWORD kNoIssuer = 0x2;
  static constexpr DWORD kIncomplete = 0x4;     // delta list, or v1 where v2 is required
  static constexpr DWORD kScopeMismatch = 0x8;  // issuingDistributionPoint does not fit
  static constexpr DWORD kIssuerInvalid = 0x10;
  static constexpr DWORD kBadExtension = 0x20;
  static constexpr DWORD kUnknownCritical = 0x40;
  static constexpr DWORD kIssuerListMissing = 0x80;  // the issuer lacks a (current) list
  static constexpr DWORD kIssuerMayNotSign = 0x100;
  static constexpr DWORD kAlgorithmUnsuitable = 0x200;

  CqemCrl();
  CqemCrl(const CqemCrl&) = delete;
  CqemCrl& operator=(const CqemCrl&) = delete;
  // Frees every member; a converted copy the list still reads from is deleted.
  ~CqemCrl();

  // Clears the scalar fields, the times and the file name.
  void Reset() noexcept;

  // The list in DER at path: 1. Otherwise, for a PEM list ("-----BEGIN X509 CRL-----") or bare
  // base64 starting with "MI", the decoded bytes are written to a new temporary file beside
  // path and parsed there; when they parse, the temporary file replaces path by a rename (a
  // link at path is replaced, never written through) and that file's parse result is
  // returned. When the rename is refused the list reads from the temporary file, which is
  // deleted with the object. Else the DER parse's result (0 or the open failure).
  DWORD LoadFile(const char* path) noexcept;
  // Reads the header fields from a DER file: 1; 0 for a format error (fields read so far
  // stay); the reader's failure when the file cannot be opened.
  DWORD ParseFile(const char* path) noexcept;
  // The tbsCertList element re-read from the file: 0x21000001; 0 without a list offset, when
  // the file cannot be opened or when the element there is no SEQUENCE.
  DWORD ReadTbsCertList(CqemString& out) noexcept;

  // 0x21000001 when the list is responsible for the certificate: directly (same issuer
  // name), through the first distribution point's cRLIssuer, or through the issuer index of
  // the CA list file; else 0x80000002.
  DWORD Covers(CqemCertificate& certificate) noexcept;
  // A list of fewer than 32 candidates first gets the trust anchors (CqemInitTrustAnchors)
  // whose subject is the list's issuer, as copies.
  // Looks for the list's signer among the candidates (last to first): same subject name as
  // the list's issuer and a signature over the tbsCertList that verifies with its key. The
  // kernel build takes the first that verifies, the connector build every one. 0x21000001
  // when an issuer is known (also at once when already found), else 0.
  DWORD FindIssuer(CqemCertList* candidates) noexcept;
  // The list's verification with its issuers' chains is core/validation/crl_verify.h
  // (qem::validation::VerifyCrl): that validation asks revocation lists in turn. Its result
  // is kept in m_dwStatusVerify.
  // 0x21000001 when the issuingDistributionPoint (if any) fits a certificate of caRole (+1 CA
  // certificate, -1 end entity, 0 unknown), else 0.
  DWORD CheckScope(int caRole) const noexcept;
  // The signature algorithm checked in the algorithm catalogue for each verified issuer's
  // trust attributes (use 0x1000): 0x21000001; 0xE100FFFF (statusX 0x200) when the catalogue
  // has no description, a lookup fails or the algorithm became unsuitable at or before the
  // list's thisUpdate; 0 without issuers.
  DWORD CheckAlgorithm() noexcept;
  // 0x80000000 when the certificate is listed (serial and, in an indirect list, its issuer),
  // else 0. A listed certificate takes the entry's date when it has none or a later one, the
  // entry's extensions as m_revocationText and its reasonCode (1 to 8, else -1) as
  // m_lRevocationReason. The entries are indexed once per file, not scanned per lookup.
  DWORD CheckCertificate(CqemCertificate& certificate, const CqemCertificate* issuer) noexcept;
  // 0x21000001 when the CA list file names this list's issuer as "CRLIssuer" of the
  // certificate's first issuer certificate, else 0.
  DWORD IsIndexedIssuer(const CqemCertificate& certificate) const noexcept;
  // 1 when the issuingDistributionPoint decodes and says indirectCRL, else 0.
  DWORD IsIndirect() const noexcept;

  // ---- listings for the revocation-list page (crl_fields.cpp); rows of title, value, detail

  // Appends version, issuer (one line; the detail one line per attribute), signature algorithm
  // and value, thisUpdate, nextUpdate when set and one row per extension. 0x21000001, or
  // 0xE100FFFA without memory (rows added until then stay).
  DWORD ListFields(CqemStringTable& table) const noexcept;
  // Appends one row per revoked entry, in file order: serial in upper-case hex, revocation
  // date, the entry extensions' DER. 0x21000001; 0 without entries or when the file cannot be
  // read.
  DWORD ListEntries(CqemStringTable& table) const noexcept;

  const CqemString& GetName() const noexcept { return m_fileName; }

  DWORD m_dwStatusVerify = 0;
  LONG m_lVersion = 0;
  DWORD m_dwEntriesOffset = 0;
  CqemString m_fileName;
  CqemName m_issuerName;
  CqemString m_issuerDer;
  CqemTime m_thisUpdate;
  CqemTime m_nextUpdate;
  CqemDerFile m_reader;
  CqemExtensionList m_extensions;
  CqemString m_signatureAlgorithmDer;
  CqemString m_signatureValue;
  DWORD m_dwListOffset = 0;
  CqemCertList m_issuers;
  DWORD m_dwStatusX = 0;
  CqemString m_envelopeSignerName;
  CqemString m_catalogueDescription;
  CqemString m_catalogueVersion;
  CqemString m_unsafeSince;
  DWORD m_dwSignatureAlg = 0;
  LONG m_lSchemeKind = 0;
  CqemString m_verifyDetail;

 private:
  // The file the entries are read from: the converted copy when one is kept, else the name.
  const char* DataFile() const noexcept;
  DWORD Parse(const char* path);
  DWORD ConvertText(const char* path, const CqemString& bytes);
  bool VerifiesWith(const CqemCertificate& candidate, const CqemString& tbs);

  std::string m_keptCopy;  // converted copy that could not replace the file
  std::shared_ptr<const qem::revocation::EntryIndex> m_index;
};
