// The sections of the verification protocol: opening and closing parts per kind.
#include "core/protocol/protocol_section.h"

#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/protocol/xml_writer.h"

namespace {

// Close takes the end tag from here, so each name must equal the one its Open method writes. None
// has no element and gives null.
const char* ElementOf(CqemProtocolSection::Kind kind) noexcept {
  using Kind = CqemProtocolSection::Kind;
  switch (kind) {
    case Kind::Certificate:
      return "Certificate";
    case Kind::IssuerSearch:
      return "IssuerCertificates";
    case Kind::CrlIssuer:
      return "IssuerCRL";
    case Kind::Crl:
      return "CRL";
    case Kind::VersionTwoNote:
      return "SigGRequieresVersionTwo";
    case Kind::Binding:
      return "Binding";
    case Kind::MessageDigest:
      return "SignerInfoMessageDigest";
    case Kind::Signature:
      return "SignerInfoSignature";
    case Kind::SignerCertificate:
      return "SignerInfoCertificate";
    case Kind::None:
      break;
  }
  return nullptr;
}

const char* BindingText(LONG kind) noexcept {
  switch (kind) {
    case 0:
      return "No";
    case 1:
      return "Direct";
    case 2:
      return "Indirect";
    case 3:
      return "INI-File";
    // Also reached with -1, which Close passes when no binding value is attached.
    default:
      return "InternalError";
  }
}

// Kind 0 marks a time that holds a value; optional time elements are written only then.
bool IsSet(const CqemTime& time) noexcept { return time.GetKind() == 0; }

}  // namespace

void CqemProtocolSection::Begin(Kind kind) noexcept {
  // An object holds one section at a time, so the one before is ended first. This must come before
  // the fields are reset, because closing a binding section still reads m_kind and m_pBindingKind.
  Close();
  m_kind = kind;
  m_bOpen = true;
  m_pCertificate = nullptr;
  m_pStatusX = m_pStatusVerify = nullptr;
  m_pBindingKind = nullptr;
}

void CqemProtocolSection::OpenCertificate(CqemCertificate& certificate,
                                          const CqemTime& verificationTime) noexcept {
  Begin(Kind::Certificate);
  // Only the address is kept. The certificate must live until SetCertificateResult, which reads
  // the status words as they are then, not as they were at opening.
  m_pCertificate = &certificate;
  CqemXmlWriter& writer = CqemXmlWriter::Instance();
  auto lock = writer.Lock();
  writer.OpenElement("Certificate", true);
  writer.WriteCertificateFields(certificate);
  writer.WriteTimeElement("VerificationTime", verificationTime);
}

void CqemProtocolSection::SetCertificateResult() noexcept {
  // Without an open certificate section nothing is written, so a second call has no effect, nor
  // has one made after another section was begun.
  if (!m_bOpen || m_kind != Kind::Certificate || !m_pCertificate) return;
  const CqemCertificate& c = *m_pCertificate;
  CqemXmlWriter& writer = CqemXmlWriter::Instance();
  // The lock is held over the whole group and the Close at the end, so the result and its end tag
  // stay together in the output.
  auto lock = writer.Lock();
  writer.WriteHexElement("Status", c.m_dwStatusWord);
  writer.WriteHexElement("StatusX", c.m_dwDetailFlags);
  writer.WriteHexElement("StatusXCRL", c.m_dwCrlFlags);
  writer.WriteHexElement("StatusXCRLIssuer", c.m_dwCrlIssuerFlags);
  writer.WriteHexElement("StatusXOCSP", c.m_dwOcspFlags);
  writer.WriteHexElement("StatusXOCSP", c.m_dwOcspResponderFlags);
  // The responder's own word, so a reader can tell an answer's status from its signer's.
  writer.WriteHexElement("StatusXOCSPCert", c.m_dwOcspResponderFlags);
  // A time that is not set gets no element at all, whereas the status words are written even when
  // they are zero.
  if (IsSet(c.m_ocspTime)) writer.WriteTimeElement("OCSPProducedAt", c.m_ocspTime);
  writer.WriteHexElement("OCSPTrustlevel", c.m_bOcspTrustBase);
  if (IsSet(c.m_revocationTime)) {
    writer.WriteTimeElement("CRLRevocationDate", c.m_revocationTime);
    // The reason is written only with a revocation time, as it means nothing alone. The cast turns
    // a reason of -1 into 0xFFFFFFFF.
    writer.WriteHexElement("CRLRevocationReason", static_cast<DWORD>(c.m_lRevocationReason));
  }
  if (IsSet(c.m_crlThisUpdate)) writer.WriteTimeElement("CRLNotBefore", c.m_crlThisUpdate);
  if (IsSet(c.m_crlNextUpdate)) writer.WriteTimeElement("CRLNextUpdate", c.m_crlNextUpdate);
  Close();
}

// This kind has no result method: the element stays open until Close or the next Begin.
void CqemProtocolSection::OpenIssuerSearch() noexcept {
  Begin(Kind::IssuerSearch);
  CqemXmlWriter::Instance().OpenElement("IssuerCertificates", true);
}

void CqemProtocolSection::OpenCrlIssuer(CqemCertificate& issuer) noexcept {
  Begin(Kind::CrlIssuer);
  CqemXmlWriter& writer = CqemXmlWriter::Instance();
  auto lock = writer.Lock();
  writer.OpenElement("IssuerCRL", true);
  // The issuer is used only during this call and no pointer to it is kept.
  writer.WriteCertificateCaptions(issuer);
}

void CqemProtocolSection::OpenCrl(const CqemName& issuer, const CqemTime& thisUpdate,
                                  const CqemTime& nextUpdate, const DWORD& statusX,
                                  const DWORD& statusVerify) noexcept {
  Begin(Kind::Crl);
  // The two words are kept by address, so the caller can go on filling them after opening. They
  // must outlive the section; a temporary passed here would be gone by the time SetCrlResult reads
  // it.
  m_pStatusX = &statusX;
  m_pStatusVerify = &statusVerify;
  CqemXmlWriter& writer = CqemXmlWriter::Instance();
  auto lock = writer.Lock();
  writer.OpenElement("CRL", true);
  writer.WriteCrlFields(issuer, thisUpdate, nextUpdate);
}

void CqemProtocolSection::SetCrlResult() noexcept {
  if (!m_bOpen || m_kind != Kind::Crl) return;
  CqemXmlWriter& writer = CqemXmlWriter::Instance();
  auto lock = writer.Lock();
  writer.WriteHexElement("StatusX", *m_pStatusX);
  writer.WriteHexElement("StatusVerify", *m_pStatusVerify);
  Close();
}

// The other way to end a list section: an empty InProgress element takes the place of the two
// status words. Whichever of the two methods comes first closes the section, and the other then
// does nothing.
void CqemProtocolSection::SetCrlInProgress() noexcept {
  if (!m_bOpen || m_kind != Kind::Crl) return;
  CqemXmlWriter& writer = CqemXmlWriter::Instance();
  auto lock = writer.Lock();
  writer.EmptyElement("InProgress", true);
  Close();
}

// Nothing is written yet; the empty element comes out in Close.
void CqemProtocolSection::OpenVersionTwoNote() noexcept { Begin(Kind::VersionTwoNote); }

void CqemProtocolSection::OpenBinding(const LONG& bindingKind) noexcept {
  Begin(Kind::Binding);
  // The value is read at Close, not here. If it is 0 now and becomes 2 before closing, the
  // protocol says "Indirect". The variable must live that long.
  m_pBindingKind = &bindingKind;
}

// The element passed in must be the name ElementOf gives for the kind, or start and end tags
// differ.
void CqemProtocolSection::OpenSigner(Kind kind, const char* element, LONG signerIndex) noexcept {
  Begin(kind);
  CqemXmlWriter& writer = CqemXmlWriter::Instance();
  auto lock = writer.Lock();
  writer.OpenElement(element, true);
  writer.WriteDecimalElement("SignerInfoNumber", signerIndex);
}

void CqemProtocolSection::OpenMessageDigest(LONG signerIndex) noexcept {
  OpenSigner(Kind::MessageDigest, "SignerInfoMessageDigest", signerIndex);
}

void CqemProtocolSection::OpenSignature(LONG signerIndex) noexcept {
  OpenSigner(Kind::Signature, "SignerInfoSignature", signerIndex);
}

void CqemProtocolSection::OpenSignerCertificate(LONG signerIndex) noexcept {
  OpenSigner(Kind::SignerCertificate, "SignerInfoCertificate", signerIndex);
}

void CqemProtocolSection::SetSignerResult(Kind kind, const char* element, DWORD value) noexcept {
  // A result for another kind is dropped and leaves the open section as it is.
  if (!m_bOpen || m_kind != kind) return;
  CqemXmlWriter& writer = CqemXmlWriter::Instance();
  auto lock = writer.Lock();
  writer.WriteHexElement(element, value);
  Close();
}

void CqemProtocolSection::SetMessageDigestResult(DWORD status) noexcept {
  SetSignerResult(Kind::MessageDigest, "VerificationResult", status);
}

void CqemProtocolSection::SetSignatureResult(DWORD status) noexcept {
  SetSignerResult(Kind::Signature, "VerificationResult", status);
}

void CqemProtocolSection::SetSignerCertificateResult(DWORD trustLevel) noexcept {
  SetSignerResult(Kind::SignerCertificate, "TrustLevel", trustLevel);
}

void CqemProtocolSection::CloseMessageDigest() noexcept {
  // Ends the section without a result, for a check that stopped early. After a result was set,
  // Close finds nothing open and returns.
  if (m_kind == Kind::MessageDigest) Close();
}

void CqemProtocolSection::CloseSignature() noexcept {
  if (m_kind == Kind::Signature) Close();
}

void CqemProtocolSection::Close() noexcept {
  if (!m_bOpen) return;
  // Cleared before anything is written, so each section is ended once however often Close is
  // called. m_kind keeps its value until the next Begin.
  m_bOpen = false;
  CqemXmlWriter& writer = CqemXmlWriter::Instance();
  switch (m_kind) {
    case Kind::VersionTwoNote:
      writer.EmptyElement(ElementOf(m_kind), true);
      break;
    case Kind::Binding:
      // The whole element is written here, since OpenBinding wrote nothing. A missing pointer
      // gives -1 and so "InternalError".
      writer.WriteElement("Binding", BindingText(m_pBindingKind ? *m_pBindingKind : -1));
      break;
    case Kind::None:
      break;
    // The remaining kinds wrote a start tag when opened and need only the end tag. A new kind
    // lands here too, so it needs a name in ElementOf.
    default:
      writer.CloseElement(ElementOf(m_kind), true);
      break;
  }
}
