// The judgement of an OCSP response for one certificate: ordered checks, status bits, findings.
#include "core/validation/ocsp_response_check.h"

#include "core/ocsp/ocsp_response.h"

#include <new>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/string_list.h"
#include "core/cert/ca_list_file.h"
#include "core/cert/certificate.h"
#include "core/crypto/digest.h"
#include "core/ocsp/ocsp_cert_id.h"
#include "core/ocsp/ocsp_texts.h"
#include "core/validation/internal/responder_validation.h"
#include "core/config/algorithm_catalogue.h"
#include "core/crypto/crypto_provider.h"
#include "core/base/der_cursor.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_text.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "core/trust/trust_anchors.h"
#include "platform/os/time.h"

using qem::ocsp::AppendLine;
using qem::ocsp::AppendTime;
using qem::ocsp::Text;

namespace {

// The status word bits that are findings (not the evaluation mark, the expiry note or the status).
constexpr DWORD kFailureBits =
    ~(kQemOcspEvaluated | kQemOcspCertificateExpired | kQemOcspStatusMask) & 0x00FFFFFF;

CqemString ContentOf(const CqemString& element) {
  CqemString out;
  CqemDerCursor c;
  if (c.ReadNext(element) > 0) out.SetViewOfContent(element, &c);
  return out;
}

// The time shifted by seconds (either sign); the time itself when it is not valid.
CqemTime Shifted(const CqemTime& time, LONG seconds) {
  SYSTEMTIME utc{};
  FILETIME file{};
  if (time.GetUniversalTime(utc) != QEM_S_OK || !SystemTimeToFileTime(&utc, &file)) return time;
  ULONGLONG ticks = (ULONGLONG(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  const LONGLONG delta = LONGLONG(seconds) * 10000000LL;
  ticks = static_cast<ULONGLONG>(static_cast<LONGLONG>(ticks) + delta);
  file.dwLowDateTime = static_cast<DWORD>(ticks);
  file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  CqemTime shifted;
  return shifted.SetFileTime(file) == QEM_S_OK ? shifted : time;
}

// Whether issuer's key signed the certificate (and its name is the certificate's issuer name).
bool IssuedDirectlyBy(const CqemCertificate& certificate, const CqemCertificate& issuer) {
  if (!certificate.m_issuerName.IsEqual(issuer.m_subjectName)) return false;
  const CqemString bits = ContentOf(certificate.m_signatureValue);
  if (bits.GetLength() < 2 || certificate.m_tbs.IsEmpty() ||
      issuer.m_subjectPublicKeyInfo.IsEmpty())
    return false;
  CqemString signature;
  signature.SetViewAt(bits, 1, bits.GetLength() - 1);
  try {
    return CqemCryptoProvider::Instance().VerifyByAlgorithm(
               certificate.m_tbs, certificate.m_signatureAlgorithm, signature,
               issuer.m_subjectPublicKeyInfo) == QEM_S_OK;
  } catch (...) {
    return qem::Caught(__func__, false);
  }
}

// How many responder validations (role 0x40 bytes of the role path) are already under way.
constexpr int kMaxResponderDepth = 2;
int ResponderDepth(ULONGLONG rolePath) {
  int depth = 0;
  for (; rolePath; rolePath >>= 8) depth += (rolePath & 0xFF) == 0x40;
  return depth;
}

bool SameCertificate(const CqemCertificate& a, const CqemCertificate& b) {
  if (&a == &b || a.m_der.IsEqual(b.m_der)) return true;
  // The same CA under a re-issued certificate: same name, same key.
  return !a.m_subjectName.IsEmpty() && a.m_subjectName.IsEqual(b.m_subjectName) &&
         !a.m_subjectPublicKeyInfo.IsEmpty() &&
         a.m_subjectPublicKeyInfo.IsEqual(b.m_subjectPublicKeyInfo);
}

bool IsValidAt(const CqemCertificate& certificate, const CqemTime& time) {
  return time.GetKind() == 0 && certificate.m_notBefore.GetKind() == 0 &&
         certificate.m_notAfter.GetKind() == 0 && certificate.m_notBefore.IsNotLater(time) &&
         time.IsNotLater(certificate.m_notAfter);
}

// The suite digest id of a CertID's hash algorithm, 0 when it has none.
LONG CertIdHashAlgorithm(const CqemString& certId) {
  CqemDerCursor c;
  if (c.ReadNext(certId) != 0x30 || c.ReadInside(certId) != 0x30 || c.ReadInside(certId) != 0x06)
    return 0;
  CqemString oid;
  oid.SetViewOfTlv(certId, &c);
  const LONG id = CqemOidToId(oid);
  return id > 0 ? id : 0;
}

// The ISIS-MTT CertHash ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, certificateHash OCTET
// STRING } over the certificate's DER image: the digest id when it holds, 0 when it does not.
LONG CertHashHolds(const CqemExtension& extension, const CqemCertificate& certificate) {
  const CqemString value = ContentOf(extension.m_value);
  CqemDerCursor outer;
  if (outer.ReadNext(value) != 0x30) return 0;
  CqemDerCursor c;
  c.SetToElement(outer);
  if (c.ReadNext(value) != 0x30) return 0;
  CqemDerCursor algorithm;
  algorithm.SetToElement(c);
  if (algorithm.ReadNext(value) != 0x06) return 0;
  CqemString oid;
  oid.SetViewOfTlv(value, &algorithm);
  if (c.ReadNext(value) != 0x04) return 0;
  CqemString hash;
  hash.SetViewOfContent(value, &c);
  const LONG id = CqemOidToId(oid);
  if (id <= 0 || hash.IsEmpty()) return 0;
  CqemString digest;
  if (CqemDigest(static_cast<DWORD>(id), certificate.m_der, digest, false) != 1) return 0;
  return digest.IsEqual(hash) ? id : 0;
}

}  // namespace

void qem::validation::CheckOcspResponse(CqemOcspResponse& response, CqemString& report,
                                        CqemCertificate* certificate, CqemCertificate* issuer,
                                        CqemCertList* candidates, CqemCertList* anchors,
                                        CqemCollection* crlCache, ULONGLONG rolePath) noexcept {
  try {
    // 1. The same pair as last time: the findings are those of then.
    if (certificate && certificate == response.m_pLastCertificate &&
        issuer == response.m_pLastIssuer && (response.m_dwStatusWord & kQemOcspEvaluated) &&
        certificate->m_der.IsEqual(response.m_lastCertificateDer) &&
        (!issuer || issuer->m_der.IsEqual(response.m_lastIssuerDer))) {
      report.AppendString(response.m_lastText);
      return;
    }
    // 2. Only a parsed answer is judged; an error response (RFC 6960 2.3: tryLater, ...) carries
    // no answer at all, and without a certificate there is nothing to judge it for.
    if (!CqemSucceeded(response.m_dwParseResult) ||
        (response.m_lResponseStatusValue != 0 && response.m_lResponseStatusValue != -1) ||
        !certificate) {
      report.Append("\r\n");
      AppendLine(report, 4938);
      return;
    }

    CqemString text;
    // 3. Qualified certificates also need the positive statement.
    const bool qualified = CqemSucceeded(certificate->HasVendorPolicy(0));

    // 4. Fresh findings; the certificate keeps the response and its time.
    response.m_dwStatusWord = kQemOcspEvaluated;
    response.m_pResponderCert = nullptr;
    response.m_bCertIdMatched = 0;
    response.m_bArchiveCutoffPresent = 0;
    response.m_lCertIdHashAlg = response.m_lCertHashAlg = response.m_lSignatureAlg = 0;
    response.m_unsafeSince.Free();
    response.m_bTrustBase = 0;
    response.m_dwResponderFlags = 0;
    certificate->m_ocspResponse = response.m_image;
    const CqemTime producedAt = response.GetProducedAt();
    certificate->m_ocspTime = producedAt;

    // The SingleResponse about this certificate is the one judged below (RFC 6960 4.2.2.3);
    // whether there is one is reported in its place among the findings.
    const bool matched = issuer && response.SelectSingleResponse(*certificate, *issuer);
    const bool unknown = (response.m_lCertStatusTag & 0xF) == 2;

    // 5. Only a basic response (RFC 6960 4.2.1) is understood.
    if (CqemOidToId(response.m_responseType) != kQemIdOcspBasic) {
      response.m_dwStatusWord |= kQemOcspNotBasic;
      AppendLine(text, 4921);
    }
    // 6. Version ::= INTEGER { v1(0) }
    if (!response.m_version.IsEmpty()) {
      CqemDerCursor c;
      const bool v1 = c.ReadNext(response.m_version) == 0x02 && c.m_dwContentLength == 1 &&
                      response.m_version.GetData()[c.m_dwContentOffset] == 0;
      if (!v1) {
        response.m_dwStatusWord |= kQemOcspBadVersion;
        AppendLine(text, 4922);
      }
    }
    // 7. The extensions: an unknown critical one fails; archive cutoff and certHash are kept.
    const CqemExtension* cutoff = nullptr;
    const CqemExtension* certHash = nullptr;
    for (const CqemExtensionList* list :
         {&response.m_responseExtensions, &response.m_singleExtensions}) {
      for (DWORD i = 0; i < list->GetCount(); ++i) {
        const CqemExtension* extension = list->GetAt(i);
        if (!extension) {
          response.m_dwStatusWord |= kQemOcspInternalError;
          AppendLine(text, 4923);
          continue;
        }
        const LONG id = extension->GetId();
        if (extension->m_lCritical && id != kQemIdOcspArchiveCutoff && id != kQemIdCertHash) {
          response.m_dwStatusWord |= kQemOcspUnknownCritical;
          AppendLine(text, 4924);
        }
        if (id == kQemIdOcspArchiveCutoff) {
          response.m_bArchiveCutoffPresent = 1;
          cutoff = extension;
        } else if (id == kQemIdCertHash) {
          certHash = extension;
        }
      }
    }
    // 8. The positive statement: the hash of the very certificate the responder knows.
    bool statementHolds = false;
    if (certHash) {
      const LONG id = CertHashHolds(*certHash, *certificate);
      statementHolds = id > 0;
      if (statementHolds) {
        response.m_lCertHashAlg = id;
      } else {
        response.m_dwStatusWord |= kQemOcspCertHashFaulty;
        AppendLine(text, 4935);
      }
    } else if (!unknown && qualified) {
      response.m_dwStatusWord |= kQemOcspCertHashMissing;
      AppendLine(text, 4925);
    }
    // 9. Times, in UTC, with some room for the responder's clock.
    const CqemTime now = CqemTime::GetCurrentLocalTime();
    CqemTime thisUpdate;
    if (response.m_thisUpdate.IsEmpty() || thisUpdate.ReadDer(response.m_thisUpdate) != QEM_S_OK) {
      response.m_dwStatusWord |= kQemOcspThisUpdateUnreadable;
      AppendLine(text, 4926);
    } else if (thisUpdate.IsLater(Shifted(now, kQemOcspClockSkewSeconds))) {
      response.m_dwStatusWord |= kQemOcspThisUpdateInFuture;
      text.AppendString(Text(4927));
      AppendTime(text, thisUpdate);
      text.Append("\r\n");
    }
    if (!response.m_nextUpdate.IsEmpty()) {
      CqemTime nextUpdate;
      if (nextUpdate.ReadDer(response.m_nextUpdate) != QEM_S_OK) {
        response.m_dwStatusWord |= kQemOcspNextUpdateUnreadable;
        AppendLine(text, 4928);
      } else if (nextUpdate.IsEarlier(Shifted(now, -kQemOcspClockSkewSeconds))) {
        // RFC 6960 4.2.2.1: past nextUpdate the responder no longer stands by the answer.
        response.m_dwStatusWord |= kQemOcspNextUpdatePassed;
        text.AppendString(Text(4929));
        AppendTime(text, nextUpdate);
        text.Append("\r\n");
      }
    }
    // 10. The answer must be about this certificate, by its CertID.
    response.m_lCertIdHashAlg = CertIdHashAlgorithm(response.m_certId);
    if (matched) {
      response.m_bCertIdMatched = 1;
    } else {
      // A hash algorithm without id is simply no match; a known one must build.
      CqemString expected;
      if (!issuer || (response.m_lCertIdHashAlg != 0 &&
                      CqemBuildCertId(expected, *certificate, *issuer,
                                      static_cast<DWORD>(response.m_lCertIdHashAlg)) != QEM_S_OK)) {
        response.m_dwStatusWord |= kQemOcspInternalError;
        AppendLine(text, 4938);
      }
      response.m_dwStatusWord |= kQemOcspOtherCertificate;
      AppendLine(text, 4931);
    }
    // 11. The responder: a carried certificate, the issuer, or a candidate, by its signature.
    DWORD unreadable = 0;
    CqemCertificate* responder = FindOcspResponder(response, issuer, candidates, &unreadable);
    for (; unreadable; --unreadable) {
      response.m_dwStatusWord |= kQemOcspInternalError;
      AppendLine(text, 4932);
    }
    response.m_pResponderCert = responder;
    if (!responder) {
      response.m_dwStatusWord |= kQemOcspResponderNotFound;
      AppendLine(text, 4933);
    } else {
      // 12. The responder certificate itself must be valid when it answered.
      // The candidates completed with the trust anchors, for the responder's issuers.
      CqemCertList pool;
      (void)CqemInitTrustAnchors(pool, 0);
      (void)pool.AddAllUnique(candidates);
      (void)pool.AddAllUnique(anchors);
      (void)responder->FindIssuers(&pool);
      if (anchors) (void)responder->m_issuers.MergeTrustLevels(anchors);
      const CqemCertificate* top = responder->m_issuers.GetAt(0);
      bool valid;
      if (top && top->m_issuerName.IsEqual(top->m_subjectName) && issuer &&
          top->m_der.IsEqual(issuer->m_der) && top->m_bTrustLevel) {
        // Issued by the trusted root that issued the certificate: no chain to walk, but the
        // responder's own validity period still counts.
        valid = IsValidAt(*responder, producedAt);
        if (valid) {
          responder->m_dwDetailFlags = 1;
#ifndef QEM_CONNECTOR_BUILD
          responder->m_bTrustLevel = top->m_bTrustLevel;
          CqemStringList attributes;
          (void)responder->m_issuers.CollectTrustAttributes(top->m_bTrustLevel, attributes);
          for (DWORD i = 0; i < attributes.GetCount(); ++i) {
            CqemString* attribute = nullptr;
            if (attributes.GetAt(i, &attribute) == QEM_S_OK && attribute)
              (void)responder->m_trustAttributes.AddUnique(*attribute);
          }
#endif
        }
      } else if (ResponderDepth(rolePath) >= kMaxResponderDepth) {
        // A responder's certificate checked through an answer of a responder, and so on: a
        // responder that answers about itself would never end.
        valid = false;
      } else {
        CqemTime at = producedAt;
        const DWORD status = qem::ocsp::ValidateResponder(*responder, at, &pool, anchors, crlCache,
                                                          (rolePath << 8) | 0x40);
        valid = CqemSucceeded(status) && !(status & 0x8000000);
      }
      if (!valid) {
        response.m_dwStatusWord |= kQemOcspResponderInvalid;
        AppendLine(text, 4987);
      } else {
        response.m_bTrustBase = anchors ? responder->m_issuers.MergeTrustLevels(anchors) : 0;
        certificate->m_bOcspTrustBase = response.m_bTrustBase;
        text.AppendString(Text(5107));
        text.Append(": ");
        text.AppendString(Text(response.m_bTrustBase >= 1 && response.m_bTrustBase <= 6
                                   ? 5087 + response.m_bTrustBase
                                   : 5094));
        const DWORD count = responder->m_trustAttributes.GetCount();
        if (count) {
          text.Append(" (");
          for (DWORD i = count; i-- > 0;) {
            CqemString* attribute = nullptr;
            CqemString name;
            if (responder->m_trustAttributes.GetAt(i, &attribute) == QEM_S_OK && attribute)
              (void)CqemOidName(*attribute, kQemNameNormal, name);
            text.AppendString(name);
            if (i) text.Append("; ");
          }
          text.Append(")");
        }
        text.Append("\r\n");
      }

      // 13. RFC 6960 4.2.2.2: the CA itself, its delegated OCSP signer, or a locally trusted responder.
      if (!IsAuthorisedOcspResponder(*responder, issuer, anchors)) {
        response.m_dwStatusWord |= kQemOcspResponderNotAuthorised;
        AppendLine(text, 4988);
      }
    }
    // 14. The algorithms against the catalogue.
    int kind = 0;
    response.m_lSignatureAlg = CqemSignatureAlgFromDer(response.m_signatureAlgorithm, kind);
    if (CqemIsErrorCode(CheckOcspAlgorithms(response))) {
      if (response.m_dwStatusWord & (kQemOcspCertIdHashUnsuitable | kQemOcspCertHashUnsuitable))
        AppendLine(text, 5450);
      if (response.m_dwStatusWord & kQemOcspSignatureUnsuitable) AppendLine(text, 5451);
      if (!response.m_unsafeSince.IsEmpty()) {
        CqemString line = Text(5486);
        if (line.Replace("%1", response.m_unsafeSince.GetText()) == 0)
          line.AppendString(response.m_unsafeSince);
        text.AppendString(line);
        text.Append("\r\n");
      }
    }
    // 15. An expired certificate needs the responder's word that it still keeps its status.
    if (certificate->m_notAfter.GetKind() == 0 && certificate->m_notAfter.IsEarlier(now)) {
      response.m_dwStatusWord |= kQemOcspCertificateExpired;
      text.AppendString(Text(4936));
      AppendTime(text, certificate->m_notAfter);
      text.Append("\r\n");
      bool cutoffRead = false;
      if (cutoff) {
        CqemTime cutoffTime;
        const CqemString value = ContentOf(cutoff->m_value);
        cutoffRead = !value.IsEmpty() && cutoffTime.ReadDer(value) == QEM_S_OK;
        if (cutoffRead && cutoffTime.IsLater(certificate->m_notAfter)) {
          response.m_dwStatusWord |= kQemOcspArchiveCutoff;
          AppendLine(text, 4939);
        }
      }
      if (!cutoffRead && !statementHolds && certificate->m_notAfter.IsEarlier(producedAt)) {
        response.m_dwStatusWord |= kQemOcspNoExpiredStatement;
        AppendLine(text, 4937);
      }
    }
    // 16. Any failure makes the whole answer untrustworthy, unless it says "unknown".
    if ((response.m_dwStatusWord & kFailureBits) && !unknown) {
      response.m_dwStatusWord |= kQemOcspNotTrustworthy;
      text.Append("\r\n");
      AppendLine(text, 4930);
    }
    // 17. An answer about another certificate says nothing about this one: unknown.
    const DWORD status = matched ? static_cast<DWORD>(response.m_lCertStatusTag & 0xF) : 2;
    response.m_dwStatusWord |= (status << kQemOcspStatusShift) & kQemOcspStatusMask;
    if (matched && response.m_revocationTime.GetKind() == 0) {
      certificate->m_revocationTime = response.m_revocationTime;
      // The policy's non-failing reasons and the results read the reason as a list's.
      certificate->m_lRevocationReason = response.m_lRevocationReason;
    }
    if (responder) {
      response.m_dwResponderFlags = responder->m_dwDetailFlags;
      certificate->m_dwOcspResponderFlags = response.m_dwResponderFlags;
    }
    certificate->m_dwOcspFlags = response.m_dwStatusWord;
    response.m_pLastCertificate = certificate;
    response.m_pLastIssuer = issuer;
    response.m_lastCertificateDer = certificate->m_der;
    if (issuer)
      response.m_lastIssuerDer = issuer->m_der;
    else
      response.m_lastIssuerDer.Free();
    response.m_lastText = text;
    report.AppendString(text);
  } catch (...) {
    qem::NoteCaught(__func__);
    report.Append("\r\n");
    AppendLine(report, 4938);
  }
}

DWORD qem::validation::CheckOcspAlgorithms(CqemOcspResponse& response) noexcept {
  const CqemCertificate* responder = response.m_pResponderCert;
  if (!responder) return 0;
  try {
    CqemAlgorithmCatalogue catalogue;
    if (catalogue.GetDescription(response.m_catalogueDescription, response.m_catalogueVersion) !=
        QEM_S_OK)
      return QEM_E_EXCEPTION;
    DWORD result = QEM_S_OK;
    struct Use {
      LONG id;
      DWORD use;
      DWORD failure;
      bool signature;
    };
    const Use uses[] = {{response.m_lCertIdHashAlg, 0x200000, kQemOcspCertIdHashUnsuitable, false},
                        {response.m_lCertHashAlg, 0x200000, kQemOcspCertHashUnsuitable, false},
                        {response.m_lSignatureAlg, 0x2000, kQemOcspSignatureUnsuitable, true}};
    for (DWORD i = 0; i < responder->m_trustAttributes.GetCount(); ++i) {
      CqemString* attribute = nullptr;
      if (responder->m_trustAttributes.GetAt(i, &attribute) != QEM_S_OK || !attribute) continue;
      CqemString profile;
      if (CqemOidToText(*attribute, profile) != QEM_S_OK) profile.Free();
      for (const Use& use : uses) {
        if (use.id == 0) continue;
        CqemString key;
        bool suitable = CqemAlgIdToOid(use.id, key) == QEM_S_OK && !key.IsEmpty();
        if (suitable) {
          LONG unsuitable = 0;
          const DWORD checked =
              use.signature ? catalogue.CheckSignature(unsuitable, response.m_unsafeSince,
                                                       profile.GetText(), key.GetText(), use.use,
                                                       responder->m_subjectPublicKeyInfo)
                            : catalogue.CheckHash(unsuitable, response.m_unsafeSince,
                                                  profile.GetText(), key.GetText(), use.use);
          // A profile the catalogue does not hold judges nothing; a broken one fails.
          suitable = unsuitable == 0 && checked != QEM_E_EXCEPTION;
        }
        if (!suitable) {
          response.m_dwStatusWord |= use.failure;
          result = QEM_E_EXCEPTION;
        }
      }
    }
    return result;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

CqemCertificate* qem::validation::FindOcspResponder(CqemOcspResponse& response,
                                                    CqemCertificate* issuer,
                                                    const CqemCertList* candidates,
                                                    DWORD* unreadable) noexcept {
  if (unreadable) *unreadable = 0;
  try {
    for (DWORD i = 0; i < response.m_certs.GetCount(); ++i) {
      CqemCertificate* carried = response.m_certs.GetAt(i);
      // A certificate that did not decode to its end misses one of these.
      if (!carried || carried->m_tbs.IsEmpty() || carried->m_subjectPublicKeyInfo.IsEmpty() ||
          carried->m_signatureValue.IsEmpty()) {
        if (unreadable) ++*unreadable;
        continue;
      }
      if (response.IsFromResponder(*carried) && response.SignedBy(*carried)) return carried;
    }
    if (response.m_certs.GetCount() == 0 && issuer && response.SignedBy(*issuer)) return issuer;
    for (DWORD i = 0; candidates && i < candidates->GetCount(); ++i) {
      const CqemCertificate* candidate = candidates->GetAt(i);
      if (!candidate || !response.IsFromResponder(*candidate) || !response.SignedBy(*candidate))
        continue;
      auto copy = std::make_unique<CqemCertificate>();
      copy->m_der = candidate->m_der;
      if (copy->Decode() != 1) continue;
      response.m_embeddedResponderCert = std::move(copy);
      return response.m_embeddedResponderCert.get();
    }
  } catch (const std::bad_alloc&) {
    // No copy of a candidate without memory: no responder.
  }
  return nullptr;
}

bool qem::validation::IsAuthorisedOcspResponder(const CqemCertificate& responder,
                                                const CqemCertificate* issuer,
                                                const CqemCertList* anchors) noexcept {
  // RFC 6960 4.2.2.2: the CA itself, a responder the CA issued directly for OCSP signing, or
  // one trusted locally (a trust anchor, or a CRL-signing certificate under a CA the CA list
  // marks "XOCSP").
  if (issuer && SameCertificate(responder, *issuer)) return true;
  if (issuer && responder.HasExtendedKeyUsage(kQemIdOcspSigning) == QEM_S_OK &&
      IssuedDirectlyBy(responder, *issuer))
    return true;
  if (anchors && anchors->Contains(responder)) return true;
  if (!CqemSucceeded(responder.HasKeyUsage(0x02, 1))) return false;
  for (DWORD i = 0; i < responder.m_issuers.GetCount(); ++i) {
    const CqemCertificate* above = responder.m_issuers.GetAt(i);
    DWORD mark = 0;
    if (above && CqemReadCertPropertyHex(*above, "XOCSP", &mark) == QEM_S_OK && (mark & 1))
      return true;
  }
  return false;
}
