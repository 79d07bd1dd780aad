// CqemProtocolSection: one element of the verification protocol, closed when its scope ends.
//
// A check opens a section (one of the Open members) and either hands over its result (the Set
// members write it and close) or leaves early, and then the destructor writes only the
// closing part. A section is closed once: later Close calls write nothing. Everything goes to
// CqemXmlWriter::Instance() and is dropped while no protocol is open.
#pragma once

#include "platform/os/types.h"

class CqemCertificate;
class CqemName;
class CqemTime;

class CqemProtocolSection final {
 public:
  enum class Kind {
    None,
    Certificate,        // Certificate
    IssuerSearch,       // IssuerCertificates
    CrlIssuer,          // IssuerCRL
    Crl,                // CRL
    VersionTwoNote,     // SigGRequieresVersionTwo
    Binding,            // Binding
    MessageDigest,      // SignerInfoMessageDigest
    Signature,          // SignerInfoSignature
    SignerCertificate,  // SignerInfoCertificate
  };

  CqemProtocolSection() noexcept = default;
  CqemProtocolSection(const CqemProtocolSection&) = delete;
  CqemProtocolSection& operator=(const CqemProtocolSection&) = delete;
  ~CqemProtocolSection() { Close(); }

  // Each Open closes a section that is still open first.

  // Certificate, its fields and VerificationTime. The certificate must outlive the section:
  // SetCertificateResult reads its result words when it is called.
  void OpenCertificate(CqemCertificate& certificate, const CqemTime& verificationTime) noexcept;
  // Status, StatusX, StatusXCRL, StatusXCRLIssuer, StatusXOCSP (OCSP word), StatusXOCSP and
  // StatusXOCSPCert (the responder's word), OCSPProducedAt when set, OCSPTrustlevel,
  // CRLRevocationDate and CRLRevocationReason when a revocation time is set, CRLNotBefore and
  // CRLNextUpdate when set; then closes.
  void SetCertificateResult() noexcept;

  void OpenIssuerSearch() noexcept;
  // IssuerCRL with the issuer's SubjectCaption, IssuerCaption and Serialnumber.
  void OpenCrlIssuer(CqemCertificate& issuer) noexcept;

  // CRL with Issuer, NotBefore and NextUpdate (when valid). statusX and statusVerify are the
  // list's words, read when SetCrlResult is called; they must outlive the section.
  void OpenCrl(const CqemName& issuer, const CqemTime& thisUpdate, const CqemTime& nextUpdate,
               const DWORD& statusX, const DWORD& statusVerify) noexcept;
  // StatusX and StatusVerify, then closes.
  void SetCrlResult() noexcept;
  // The empty element InProgress, then closes.
  void SetCrlInProgress() noexcept;

  // Writes nothing now; closing writes the empty element SigGRequieresVersionTwo.
  void OpenVersionTwoNote() noexcept;
  // Writes nothing now; closing writes Binding with the text of the kind the variable holds
  // then: 0 "No", 1 "Direct", 2 "Indirect", 3 "INI-File", else "InternalError".
  void OpenBinding(const LONG& bindingKind) noexcept;

  // SignerInfoMessageDigest / SignerInfoSignature / SignerInfoCertificate with SignerInfoNumber.
  void OpenMessageDigest(LONG signerIndex) noexcept;
  void OpenSignature(LONG signerIndex) noexcept;
  void OpenSignerCertificate(LONG signerIndex) noexcept;
  // VerificationResult (hex) and close, when the matching section is open; else nothing.
  void SetMessageDigestResult(DWORD status) noexcept;
  void SetSignatureResult(DWORD status) noexcept;
  // TrustLevel (hex) and close, when a signer-certificate section is open.
  void SetSignerCertificateResult(DWORD trustLevel) noexcept;
  // Close, when the matching section is open.
  void CloseMessageDigest() noexcept;
  void CloseSignature() noexcept;

  // The closing part without results (the two note kinds: their element); once.
  void Close() noexcept;

  bool IsOpen() const noexcept { return m_bOpen; }
  Kind GetKind() const noexcept { return m_kind; }

 private:
  void Begin(Kind kind) noexcept;
  void OpenSigner(Kind kind, const char* element, LONG signerIndex) noexcept;
  void SetSignerResult(Kind kind, const char* element, DWORD value) noexcept;

  bool m_bOpen = false;
  Kind m_kind = Kind::None;
  CqemCertificate* m_pCertificate = nullptr;
  const DWORD* m_pStatusX = nullptr;
  const DWORD* m_pStatusVerify = nullptr;
  const LONG* m_pBindingKind = nullptr;
};
