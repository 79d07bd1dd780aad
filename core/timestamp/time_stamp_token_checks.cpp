// CqemTimeStampToken: finding the signer certificate, the imprint, signature and certificate
// checks, the times and the algorithm check.
#include "core/timestamp/time_stamp_token.h"

#include <cstring>
#include <memory>

#include "core/base/guard.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/cms_content.h"
#include "core/crypto/digest_info.h"
#include "core/cms/signer_info.h"
#include "core/config/algorithm_catalogue.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_text.h"
#include "core/timestamp/internal/token_parts.h"
#include "core/ident/suite_ids.h"
#include "core/trust/trust_anchors.h"

namespace {

// The digest of the bytes (dataKind 1) or of the file named (2) by suite digest id.
bool DigestData(DWORD algorithmId, const CqemString& data, int dataKind, CqemString& out) {
  // A thrown exception counts as a digest that could not be made: Verify then sets
  // kImprintNotComputed and CheckImprint fails.
  try {
    CqemCryptoProvider& provider = CqemCryptoProvider::Instance();
    if (dataKind == 2)
      return provider.DigestFile(algorithmId, data.GetText(), -1, -1, out) == QEM_S_OK;
    if (dataKind != 1) return false;
    CqemString bytes;  // an owned copy: the provider refuses strings that were never assigned
    if (bytes.SetBytes(data.GetData(), data.GetLength()) != 1) return false;
    return provider.Digest(algorithmId, bytes, out) == QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, false);
  }
}

}  // namespace

// Lets the signer and certificate checks treat both kinds alike. The pointer leads into this
// object, so the caller must not free it, and it is null until a decode has set a usable kind.
CqemSignedData* CqemTimeStampToken::Document() noexcept {
  return m_bKind == kTstInfo      ? static_cast<CqemSignedData*>(&m_tokenInfo)
         : m_bKind == kSignedData ? &m_embeddedReader
                                  : nullptr;
}

const CqemSignedData* CqemTimeStampToken::Document() const noexcept {
  // Casting const away is harmless here, because the other overload only picks an address.
  return const_cast<CqemTimeStampToken*>(this)->Document();
}

DWORD CqemTimeStampToken::FindSignerCertificate(CqemCertList* candidates,
                                                CqemCertificate** out) noexcept {
  if (out) *out = nullptr;
  // Once a certificate is kept, the candidates are neither searched nor extended.
  if (!m_signerCertDer.IsEmpty()) {
    if (out) *out = &m_signerCert;
    return QEM_S_OK;
  }
  try {
    CqemSignedData* document = Document();
    if (!document) return 0;
    CqemString sid;
    // Kind 0 insists on exactly one signer through GetSignerId, while kind 1 takes the first of
    // possibly several.
    if (m_bKind == kTstInfo) {
      if (m_tokenInfo.GetSignerId(sid) != QEM_S_OK) return 0;
    } else {
      const CqemSignerInfo* signer = document->m_signerInfos.GetSigner(0);
      if (!signer || signer->m_sidDer.IsEmpty()) return 0;
      sid.Assign(signer->m_sidDer);
    }
    CqemCertList own;
    CqemCertList& list = candidates ? *candidates : own;
    // The token's own certificates must be in the list before the search. They go into the
    // caller's list and stay there, which is how Verify has them at hand for ValidateSigner.
    list.AddAllUnique(&document->m_certificates);
    document->m_signerInfos.CollectSignerCertificates(list);
    CqemCertificate* match = nullptr;
    if (list.FindByIssuerAndSerial(sid, &match) != QEM_S_OK || !match) return 0;
    // match points to a certificate of the list, which may be the local one that ends with this
    // call, so the DER is copied and decoded anew.
    m_signerCert.m_der.Assign(match->m_der);
    if (m_signerCert.Decode() != 1) {
      m_signerCert.m_der.Free();
      return 0;
    }
    // Set only after the decode succeeded, because the other methods take a non-empty
    // m_signerCertDer to mean that m_signerCert can be used.
    m_signerCertDer.Assign(match->m_der);
    if (out) *out = &m_signerCert;
    return QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, 0);
  }
}

// The first signer's message digest and signature with the kept signer certificate.
bool CqemTimeStampToken::SignatureVerifies() {
  CqemSignedData* document = Document();
  if (!document || m_signerCertDer.IsEmpty()) return false;
  CqemSignerInfo* signer = document->m_signerInfos.GetSigner(0);
  if (!signer) return false;
  // Both checks are needed: with signed attributes, a CMS signature covers the content only
  // through the message digest among them.
  if (signer->CheckMessageDigest(document->m_content) != QEM_S_OK) return false;
  return signer->VerifySignature(document->m_content, &m_signerCert) == QEM_S_OK;
}

bool CqemTimeStampToken::CertificateReferenceMatches() const {
  const CqemSignedData* document = Document();
  if (!document || m_signerCertDer.IsEmpty()) return false;
  const CqemSignerInfo* signer = document->m_signerInfos.GetSigner(0);
  if (!signer) return false;
  // RFC 3161 2.4.1: a token must carry the ESS signing-certificate attribute; a signed
  // document in the token's role need not.
  return qem::timestamp::SigningCertificateMatches(*signer, m_signerCert, m_bKind == kSignedData);
}

DWORD CqemTimeStampToken::Verify(const CqemString& data, int dataKind, CqemCertList* candidates,
                                 CqemCertList* anchors) noexcept {
  if (m_dwStatusBits & kVerified) return 0;
  // kVerified says that Verify has run, not that the token passed. IsProven compares the whole
  // word with 0x1, so one further bit is enough to deny the proof. The assignment also drops bits
  // set earlier, for example by a separate CheckAlgorithms.
  m_dwStatusBits = kVerified;
  // A refusal, status 2, decodes successfully but carries no usable time, so only 0, 1 and the -1
  // of a bare token go on. The others end with bits 0x3.
  if (!CqemSucceeded(m_dwDecodeResult) ||
      (m_lPkiStatus != -1 && m_lPkiStatus != 0 && m_lPkiStatus != 1)) {
    m_dwStatusBits |= kNotUsable;
    return 0;
  }
  try {
    CqemCertList own;
    CqemCertList& list = candidates ? *candidates : own;
    // The result can be ignored, since an empty m_signerCertDer is reported below as
    // kNoSignerCertificate.
    if (m_signerCertDer.IsEmpty()) FindSignerCertificate(&list);

    // The imprint.
    if (m_bKind == kSignedData) {
      // The data must be set before SignatureVerifies, which digests this content. Kind 1 has no
      // imprint of its own, so a digest that does not fit appears as kSignatureInvalid rather than
      // kImprintMismatch.
      if (m_embeddedReader.SetContentSource(static_cast<BYTE>(dataKind), data) != 1)
        m_dwStatusBits |= kImprintNotComputed;
    } else if (m_bKind == kTstInfo) {
      // The token's imprint names the digest algorithm for the data. An unreadable imprint or a
      // failed digest is kept apart from a real difference.
      DWORD algorithmId = 0;
      CqemString imprint, digest;
      if (!qem::timestamp::ReadImprint(m_tokenInfo.messageImprint, algorithmId, imprint) ||
          !DigestData(algorithmId, data, dataKind, digest))
        m_dwStatusBits |= kImprintNotComputed;
      else if (digest.IsEqual(imprint) == 0)
        m_dwStatusBits |= kImprintMismatch;
    }

    // The signature and the signer's certificate reference.
    if (m_bKind != kTstInfo && m_bKind != kSignedData) {
      m_dwStatusBits |= kSignatureInvalid | kCertificateReference;
    } else {
      // The checks do not stop at the first failure, so the report can name each finding. Without
      // a signer certificate both of these fail as well: with a matching imprint the bits become
      // 0x1 + 0x8 + 0x20 + 0x10 = 0x39.
      if (!SignatureVerifies()) m_dwStatusBits |= kSignatureInvalid;
      if (!CertificateReferenceMatches()) m_dwStatusBits |= kCertificateReference;
    }

    // The signer certificate.
    if (m_signerCertDer.IsEmpty()) {
      m_dwStatusBits |= kNoSignerCertificate;
    } else {
      if (m_signerCert.HasExtendedKeyUsage(kQemIdTimeStamping) != QEM_S_OK)
        m_dwStatusBits |= kNoTimeStampingUsage;
      ValidateSigner(&list, anchors);
      CheckAlgorithms();
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    // A check that was cut short must not leave the bare kVerified behind, which would read as
    // proven.
    m_dwStatusBits |= kNotUsable;
  }
  return m_dwStatusBits == kVerified ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

DWORD CqemTimeStampToken::Check(CqemCertList* candidates) noexcept {
  try {
    // 0 stands for never decoded as well as for a failed decode, so a failed one is tried again
    // from m_image.
    if (m_dwDecodeResult == 0) Decode();
    // A refused response decodes successfully but has no document, and ends here.
    if (!CqemSucceeded(m_dwDecodeResult) || !Document()) return QEM_E_EXCEPTION;
    CqemCertList anchors;
    CqemCertList* list = candidates;
    // An empty list of the caller is replaced, not filled: the anchors and the token's
    // certificates go into the local list.
    if (!list || list->GetCount() == 0) {
      (void)CqemInitTrustAnchors(anchors, 0);
      list = &anchors;
    }
    if (m_signerCertDer.IsEmpty() && FindSignerCertificate(list) != QEM_S_OK)
      return QEM_E_EXCEPTION;
    if (!SignatureVerifies()) return QEM_E_EXCEPTION;
    return CertificateReferenceMatches() ? QEM_S_OK : QEM_E_EXCEPTION;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

DWORD CqemTimeStampToken::CheckImprint(const CqemString& data, int dataKind,
                                       CqemCertList* candidates) noexcept {
  try {
    if (m_dwDecodeResult == 0) Decode();
    if (!CqemSucceeded(m_dwDecodeResult)) return QEM_E_EXCEPTION;
    if (m_bKind == kSignedData) {
      // The order matters: Check verifies the message digest over the content set here.
      if (m_embeddedReader.SetContentSource(static_cast<BYTE>(dataKind), data) != 1)
        return QEM_E_EXCEPTION;
      return Check(candidates);
    }
    if (m_bKind != kTstInfo) return QEM_E_EXCEPTION;
    // For kind 0 only the digests are compared; the signature is left to Check or Verify.
    DWORD algorithmId = 0;
    CqemString imprint, digest;
    if (!qem::timestamp::ReadImprint(m_tokenInfo.messageImprint, algorithmId, imprint) ||
        !DigestData(algorithmId, data, dataKind, digest))
      return QEM_E_EXCEPTION;
    return digest.IsEqual(imprint) ? QEM_S_OK : QEM_E_EXCEPTION;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

DWORD CqemTimeStampToken::MatchImprint(const CqemString& digestInfo,
                                       CqemCertList* candidates) noexcept {
  try {
    DWORD givenId = 0;
    CqemString given;
    if (!qem::timestamp::ReadImprint(digestInfo, givenId, given)) return QEM_E_EXCEPTION;
    // Unlike Check and CheckImprint, this does not start a decode for kind 0, so the token has to
    // be decoded before the call.
    if (m_bKind == kTstInfo) {
      DWORD id = 0;
      CqemString imprint;
      if (!qem::timestamp::ReadImprint(m_tokenInfo.messageImprint, id, imprint))
        return QEM_E_EXCEPTION;
      // The algorithm must agree too, since equal digest bytes mean nothing under different
      // algorithms.
      return id == givenId && imprint.IsEqual(given) ? QEM_S_OK : QEM_E_EXCEPTION;
    }
    if (m_bKind != kSignedData) return QEM_E_EXCEPTION;
    // The embedded document's content stands for the stamped data: its digest must be the
    // one given, not merely the document's own signature check pass.
    CqemCmsContent& content = m_embeddedReader.m_content;
    if (content.m_bKind == CqemCmsContent::kMemory || content.m_bKind == CqemCmsContent::kFile) {
      CqemString own;
      const CqemDigestInfo* header = CqemFindDigestInfo(givenId);
      if (!header || content.GetDigestInfo(givenId, own) != QEM_S_OK) return QEM_E_EXCEPTION;
      // own is the algorithm's header followed by the digest, for SHA-256 19 + 32 = 51 bytes. The
      // length is compared first so that memcmp stays within own.
      if (own.GetLength() != header->headerLength + given.GetLength() ||
          std::memcmp(own.GetData() + header->headerLength, given.GetData(), given.GetLength()) !=
              0)
        return QEM_E_EXCEPTION;
    } else {
      CqemString normalized;  // the DigestInfo with NULL parameters, as the content takes it
      const CqemDigestInfo* header = CqemFindDigestInfo(givenId);
      if (!header || normalized.SetBytes(header->header, header->headerLength) != 1 ||
          normalized.AppendBytes(given.GetData(), given.GetLength()) != 1)
        return QEM_E_EXCEPTION;
      // Without content to digest, the given digest takes its place, and Check then holds it
      // against the signer's message digest.
      if (content.SetDigestInfo(normalized) != QEM_S_OK) return QEM_E_EXCEPTION;
    }
    return Check(candidates);
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

DWORD CqemTimeStampToken::GetTime(CqemTime& out) const noexcept {
  if (m_bKind == kTstInfo) {
    // A genTime that is not valid gives 0 and leaves out untouched.
    if (m_tokenInfo.genTime.GetKind() != 0) return 0;
    out = m_tokenInfo.genTime;
    return QEM_S_OK;
  }
  if (m_bKind == kSignedData) return qem::timestamp::FirstSignerSigningTime(m_embeddedReader, out);
  return 0;
}

DWORD CqemTimeStampToken::GetSigningTime(CqemTime& out) const noexcept {
  // The signer's signing time is optional, so a kind 0 token without one falls back to genTime.
  if (m_bKind == kTstInfo && m_tokenInfo.GetSigningTime(out) == QEM_S_OK) return QEM_S_OK;
  return GetTime(out);
}

DWORD CqemTimeStampToken::CheckAlgorithms() noexcept {
  // The trust attributes that choose the catalogue profiles come from the signer certificate, so
  // nothing can be looked up without it.
  if (m_signerCertDer.IsEmpty()) return 0;
  try {
    CqemAlgorithmCatalogue catalogue;
    // Description and version are stored in the token, so they remain available after the local
    // catalogue is gone.
    if (catalogue.GetDescription(m_catalogueDescription, m_catalogueVersion) != QEM_S_OK)
      return QEM_E_EXCEPTION;
    const CqemSignedData* document = Document();
    const CqemSignerInfo* signer = document ? document->m_signerInfos.GetSigner(0) : nullptr;
    struct Use {
      LONG id;
      DWORD use;
      DWORD failure;
      bool signature;
    };
    DWORD imprintId = 0;
    CqemString imprint;
    const bool hasImprint =
        m_bKind == kTstInfo &&
        qem::timestamp::ReadImprint(m_tokenInfo.messageImprint, imprintId, imprint);
    // rsaEncryption in a SignerInfo stands for RSA with the signer's digest algorithm.
    LONG signatureId = -1;
    // An algorithm that cannot be resolved becomes -1, which fails below; 0 would be skipped
    // instead.
    if (signer && CqemResolveSignatureAlgorithm(signatureId, &signer->m_signatureAlgorithmDer,
                                                &signer->m_digestAlgorithmDer) != QEM_S_OK)
      signatureId = -1;
    // The id decides the treatment: above 0 it is looked up, 0 (no imprint was read) is passed
    // over, and -1 (no signer or unknown algorithm) counts as unsuitable.
    const Use uses[] = {
        {hasImprint ? static_cast<LONG>(imprintId) : 0, 0x400000, kHashUnsuitable, false},
        {signer ? signer->m_lDigestAlgorithmId : -1, 0x400000, kHashUnsuitable, false},
        {signatureId, 0x4000, kSignatureUnsuitable, true},
    };
    DWORD result = QEM_S_OK;
    // Each trust attribute whose OID converts to text is a profile of its own, and a refusal by
    // one of them is enough for a failure.
    for (DWORD i = 0; i < m_signerCert.m_trustAttributes.GetCount(); ++i) {
      CqemString* attribute = nullptr;
      if (m_signerCert.m_trustAttributes.GetAt(i, &attribute) != QEM_S_OK || !attribute) continue;
      CqemString profile;
      if (CqemOidToText(*attribute, profile) != QEM_S_OK) continue;
      for (const Use& use : uses) {
        if (use.id == 0) continue;  // no imprint algorithm (kind 1)
        CqemString key;
        // The order of the tests keeps an id of -1 away from the OID lookup.
        bool suitable = use.id > 0 && CqemAlgIdToOid(use.id, key) == QEM_S_OK && !key.IsEmpty();
        if (suitable) {
          LONG unsuitable = 0;
          const DWORD checked =
              use.signature ? catalogue.CheckSignature(unsuitable, m_unsafeSince, profile.GetText(),
                                                       key.GetText(), use.use,
                                                       m_signerCert.m_subjectPublicKeyInfo)
                            : catalogue.CheckHash(unsuitable, m_unsafeSince, profile.GetText(),
                                                  key.GetText(), use.use);
          // The lookup must succeed and must not answer -1, so a failed query counts as
          // unsuitable.
          suitable = checked == QEM_S_OK && unsuitable != -1;
        }
        if (!suitable) {
          // The loop goes on after a failure, so both kinds of finding can be collected: an
          // unsuitable hash and an unsuitable signature together add 0x600.
          m_dwStatusBits |= use.failure;
          result = QEM_E_EXCEPTION;
        }
      }
    }
    return result;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}
