// CqemXmlVerifyResult: checks, texts and result items of a file's XML signatures.
#include "kernel/jobs/verify_xml.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/base/file.h"
#include "core/base/guard.h"
#include "core/base/ini_read.h"
#include "core/base/language_texts.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/data_files.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_text.h"
#include "core/ident/suite_ids.h"
#include "core/ident/xmldsig_uris.h"
#include "core/revocation/status_code.h"
#include "core/signer/trust_basis_text.h"
#include "core/xmlsig/xml_reference.h"
#include "core/validation/chain_validation.h"
#include "core/trust/trust_anchors.h"
#include "kernel/base/job_write_batch.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/signer.h"
#include "report/report_ids.h"
#include "platform/contract/verify_codes.h"

namespace {

constexpr DWORD kMaxWritten = 16;
constexpr DWORD kFailedSummary = 0xC0000000u;
constexpr DWORD kNoAnchor = 0x08000000u;
constexpr ULONGLONG kSignerRole = 1;

bool KnownDigest(LONG id) { return (id >= 1211 && id <= 1218) || id == 1246; }

bool KnownDigestMethod(const CqemString& uri) { return KnownDigest(CqemXmlDsigUriToAlgId(uri)); }

// The id a signature value is checked with: XML-DSig writes an ECDSA value as r and s of the
// key's size, the crypto service's plain form, not as the X9.62 SEQUENCE its URI's OID names.
LONG ValueAlgorithm(const CqemString& method) {
  const LONG id = CqemXmlDsigUriToAlgId(method);
  switch (id) {
    case kQemIdEcdsaSha1: return kQemIdEcdsaPlainSha1;
    case kQemIdEcdsaSha224: return kQemIdEcdsaPlainSha224;
    case kQemIdEcdsaSha256: return kQemIdEcdsaPlainSha256;
    case kQemIdEcdsaSha384: return kQemIdEcdsaPlainSha384;
    case kQemIdEcdsaSha512: return kQemIdEcdsaPlainSha512;
    default: return id;
  }
}

void Line(CqemString& out, UINT number, const char* indent = "\r\n") {
  out.AppendString(CqemKernelText(number));
  out.Append(indent);
}

void WriteText(CqemWrapIqemJob& job, DWORD id, const CqemString& text) {
  if (!text.IsEmpty()) static_cast<void>(job.SetString(id, text, 0));
}

bool IsQualifiedPolicy(const CqemString& dotted) {
  return dotted.IsEqual(CqemString("1.3.6.1.4.1.32473.2.49.1")) ||
         dotted.IsEqual(CqemString("1.3.6.1.4.1.32473.2.49.2"));
}

// The installation's OID name file with the user's language (German when none is set).
class OidFile {
 public:
  bool Open() {
    CqemDataFiles& files = CqemGetDataFiles();
    if (files.GetLibraryFolder(m_path) != QEM_S_OK) return false;
    const BYTE last = m_path.GetLength() ? m_path.GetData()[m_path.GetLength() - 1] : 0;
    if (last != '/' && last != '\\') m_path.AppendChar('/');
    m_path.Append("Data/qemOID.ini");
    if (!files.MayRead(m_path)) return false;
    CqemFile probe;
    if (!CqemSucceeded(probe.Open(m_path.GetText(), 0))) return false;
    if (CqemGetLanguageTexts().GetLanguageCode(m_language) != QEM_S_OK || m_language.IsEmpty())
      m_language.SetText("deu");
    return true;
  }
  // The user's language, then English, then German; the section of the OID, then of its parent.
  bool Description(const CqemString& dotted, CqemString& out) const {
    const CqemString keys[] = {CqemStringConcat(m_language, CqemString("SignatureDescription")),
                               CqemString("engSignatureDescription"), CqemString("deuSignatureDescription")};
    CqemString parent;
    const LONG dot = dotted.ReverseFind('.');
    if (dot > 0) static_cast<void>(dotted.Left(parent, static_cast<DWORD>(dot)));
    for (const CqemString* section : {&dotted, static_cast<const CqemString*>(&parent)}) {
      if (section->IsEmpty()) continue;
      for (const CqemString& key : keys)
        if (CqemReadIniString(m_path.GetText(), section->GetText(), key.GetText(), out, nullptr) == QEM_S_OK &&
            !out.IsEmpty())
          return true;
    }
    return false;
  }

 private:
  CqemString m_path;
  CqemString m_language;
};

// The signing time as the catalogue dates its periods (YYYY-MM-DD, UTC); empty without one.
std::string CatalogueDate(const CqemXmlSignature& record) {
  CqemTime time;
  SYSTEMTIME utc{};
  if (!CqemSucceeded(record.GetSigningTime(time)) || !CqemSucceeded(time.GetUniversalTime(utc))) return {};
  char text[24];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(utc.wYear) % 10000u,
                static_cast<unsigned>(utc.wMonth) % 100u, static_cast<unsigned>(utc.wDay) % 100u);
  return text;
}

}  // namespace

// The descriptions of the signer certificate's policies, each on its own indented line; a
// qualified policy reads as "not qualified" when an algorithm of the signature was unsuitable
// at its signing time. 0xE100F000 when the OID name file cannot be read.
static DWORD AppendDescriptions(const CqemXmlSignature& record, CqemCertificate& signer, CqemString& out) {
  if (signer.m_trustAttributes.GetCount() == 0) return QEM_S_OK;
  OidFile names;
  if (!names.Open()) return QEM_E_FAILURE;
  const bool weak = record.hashAlgSuitable == -1 || record.signatureAlgSuitable == -1;
  const std::string signedOn = CatalogueDate(record);
  const std::string since(record.unsuitableSince.GetText(), record.unsuitableSince.GetLength());
  const bool stillSuitable = !since.empty() && !signedOn.empty() && signedOn < since;
  for (DWORD a = 0; a < signer.m_trustAttributes.GetCount(); ++a) {
    CqemString* element = nullptr;
    CqemString dotted;
    if (signer.m_trustAttributes.GetAt(a, &element) != QEM_S_OK || !element ||
        CqemOidToText(*element, dotted) != QEM_S_OK || dotted.IsEmpty())
      continue;
    CqemString description;
    if (!names.Description(dotted, description)) continue;
    if (IsQualifiedPolicy(dotted) && weak && !stillSuitable) {
      description = CqemKernelTextOr(
          5505, "Die Signatur ist wegen schwacher Algorithmen nicht qualifiziert.");
    }
    out.Append("\r\n        ");
    out.AppendString(description);
  }
  return QEM_S_OK;
}

// The certificates a record's chain is searched among: its own, then the anchors.
static void CandidatesOf(CqemXmlSignature& record, CqemCertList* anchors, CqemCertList& out) {
  for (CqemCertList* list : {&record.candidates, anchors})
    for (DWORD i = 0; list && i < list->GetCount(); ++i)
      if (const CqemCertificate* certificate = list->GetAt(i)) static_cast<void>(out.AddCopyUnique(*certificate));
}

DWORD CqemXmlVerifyResult::Parse(const CqemString& records) {
  m_der = records;
  return m_records.Read(m_der);
}

DWORD CqemXmlVerifyResult::Verify(CqemCertList* anchors) {
  m_dwCertificateSummary = 0;
  m_dwStatus = 0;
  m_lSignatureSummary = 0;
  m_lReferenceSummary = 0;
  const DWORD count = m_records.GetCount();
  CqemCertList installed;
  if (count && !anchors) {
    static_cast<void>(CqemInitTrustAnchors(installed, 0));
    anchors = &installed;
  }
  DWORD certificates = 0;
  DWORD chains = 0;  // the signer certificates' own codes, without the signature checks
  bool noAnchor = false;
  CqemCryptoProvider& crypto = CqemCryptoProvider::Instance();
  for (DWORD n = 0; n < count; ++n) {
    CqemXmlSignature& record = *m_records.GetAt(n);
    // The references, digested again from the octets the component handed over.
    const LONG references = record.CheckReferences();
    if (references == -1) {
      bool unknown = false;
      for (DWORD r = 0; r < record.references.GetCount(); ++r)
        if (!KnownDigestMethod(record.references.GetAt(r)->digestMethod)) unknown = true;
      m_lReferenceSummary = unknown ? -2 : -1;
    } else if (references == 1 && m_lReferenceSummary == 0) {
      m_lReferenceSummary = 1;
    }
    // The signature value: the first candidate whose key verifies the canonical SignedInfo.
    const LONG algorithm = ValueAlgorithm(record.signatureMethod);
    record.signatureResult = 0;
    record.signerIndex = -1;
    for (DWORD c = 0; c < record.candidates.GetCount() && algorithm > 0; ++c) {
      const CqemCertificate* candidate = record.candidates.GetAt(c);
      if (!candidate) continue;
      bool verified = false;
      try {
        verified = crypto.VerifySignature(static_cast<DWORD>(algorithm), record.signedInfo, record.signatureValue,
                                          candidate->m_subjectPublicKeyInfo, &record.schemeKind,
                                          record.verifyDetail) == QEM_S_OK;
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        qem::NoteCaught(__func__);
        verified = false;  // a candidate the service refuses verifies nothing
      }
      if (verified) {
        record.signatureResult = 1;
        record.signerIndex = static_cast<LONG>(c);
        break;
      }
    }
    if (record.signatureResult == 1) {
      if (m_lSignatureSummary == 0) m_lSignatureSummary = 1;
    } else {
      m_lSignatureSummary = -2;
    }
    // The signer certificate at the verification time or the signature's signing time.
    CqemCertificate* signer = record.GetSignerCertificate();
    if (!signer) {
      certificates = kFailedSummary;
      continue;
    }
    CqemCertList candidates;
    CandidatesOf(record, anchors, candidates);
    CqemTime at = m_time;
    if (at.GetKind() != 0) static_cast<void>(record.GetSigningTime(at));
    const DWORD word = qem::validation::VerifyCertificate(
        *signer, at.GetKind() == 0 ? &at : nullptr, &candidates, anchors, 0, nullptr, kSignerRole);
    record.certificateStatus = word;
    record.trustLevel = (word & kNoAnchor) ? 0 : signer->m_bTrustLevel;
    static_cast<void>(record.CheckAlgorithms());
    const DWORD code = record.GetStatus();
    certificates = certificates == 0 ? code : CqemWorseStatusCode(certificates, code);
    const DWORD chain = signer->GetStatusCode();
    chains = chains == 0 ? chain : CqemWorseStatusCode(chains, chain);
    if (word & kNoAnchor) noAnchor = true;
  }

  if (count == 0) {
    m_dwStatus = QEM_E_VERIFY_NO_SIGNER;
  } else if (m_lReferenceSummary == -1) {
    m_dwStatus = QEM_E_VERIFY_DIGEST_FAILED;
    m_dwCertificateSummary = kFailedSummary;
  }
  // A failed or reserved certificate check (class 11 or 10) is the summary's unless a digest
  // already failed; a missing anchor is carried along.
  if (m_dwCertificateSummary == 0 && certificates >= kFailedSummary) m_dwCertificateSummary = certificates;
  if (m_dwCertificateSummary == 0 && CqemIsErrorCode(chains)) m_dwCertificateSummary = chains;
  if (noAnchor) m_dwCertificateSummary |= kNoAnchor;
  if (m_dwCertificateSummary == 0) m_dwCertificateSummary = 1;
  if (m_dwStatus == 0) m_dwStatus = certificates;
  m_lAlgorithmSuitability = count ? 1 : 0;
  for (DWORD n = 0; n < count; ++n) {
    const CqemXmlSignature& record = *m_records.GetAt(n);
    if (record.hashAlgSuitable != 1 || record.signatureAlgSuitable != 1) m_lAlgorithmSuitability = -1;
  }
  if (m_dwStatus == QEM_S_VERIFY_VALID && m_lAlgorithmSuitability != 1)
    m_dwStatus = QEM_W_VERIFY_ALGORITHM_UNSUITABLE;
  const auto acceptedAsValid = [](DWORD status) {
    return status == 0 || status == QEM_S_VERIFY_VALID || status == QEM_S_VERIFY_VALID_NOTE ||
           status == QEM_W_VERIFY_NOT_ESTABLISHED || status == QEM_W_VERIFY_ALGORITHM_UNSUITABLE;
  };
  if (m_lReferenceSummary == -2 || m_lSignatureSummary == -2) {
    if (acceptedAsValid(m_dwStatus)) m_dwStatus = QEM_E_VERIFY_NOT_VALID;
    m_dwCertificateSummary = kFailedSummary;
    if (m_lReferenceSummary == -2) m_lReferenceSummary = -1;
    if (m_lSignatureSummary == -2) m_lSignatureSummary = -1;
  }
  // Nothing decided must never read as class 00, "valid".
  if (m_dwStatus == 0) m_dwStatus = QEM_E_VERIFY_NOT_VALID;
  // The further passes: carried OCSP answers and the validity lines; their results decide
  // nothing here.
  for (DWORD n = 0; n < count; ++n) {
    CqemXmlSignature& record = *m_records.GetAt(n);
    CqemCertList candidates;
    CandidatesOf(record, anchors, candidates);
    static_cast<void>(record.CheckOcspResponses(&candidates, anchors, nullptr));
    static_cast<void>(record.BuildTimeStampValidityText(&candidates, anchors));
    static_cast<void>(record.BuildNowValidityText(&candidates, anchors));
  }
  return m_dwStatus;
}

namespace {

bool KnownSignatureMethod(const CqemString& uri) { return CqemXmlDsigUriToAlgId(uri) > 0; }

bool AnyUnknownDigest(const CqemXmlSignature& record) {
  for (DWORD r = 0; r < record.references.GetCount(); ++r)
    if (!KnownDigestMethod(record.references.GetAt(r)->digestMethod)) return true;
  return false;
}

// A record whose reference or signature value failed although its algorithms are known: its
// failure is the document's, not the catalogue's.
bool FailedWithKnownAlgorithms(const CqemXmlSignature& record) {
  return (record.digestResult == -1 && !AnyUnknownDigest(record)) ||
         (record.signatureResult != 1 && KnownSignatureMethod(record.signatureMethod));
}

// The signer certificate restricts the signature by an extension, or the signature carries
// attribute certificates (XAdES certified roles) that may.
bool CarriesRestrictions(CqemXmlSignature& record, CqemCertificate& signer) {
  // FindExtension answers the number of extensions with the id.
  return record.GetCertifiedRoles().GetCount() > 0 ||
         signer.m_extensions.FindExtension(kQemIdRestriction, nullptr) > 0 ||
         signer.m_extensions.FindExtension(kQemIdAdditionalInformation, nullptr) > 0;
}

void AppendTimeText(CqemString& out, const CqemTime& time) {
  CqemString when;
  if (CqemSucceeded(time.Format(when, ""))) out.AppendString(when);
}

}  // namespace

DWORD CqemXmlVerifyResult::GetText(DWORD index, CqemString& out) {
  out.Free();
  return index == 0 ? Summary(out) : Details(index - 1, out);
}

DWORD CqemXmlVerifyResult::Summary(CqemString& out) {
  const DWORD count = m_records.GetCount();
  if (count == 0) {
    Line(out, 4098);
    return QEM_S_OK;
  }
  const DWORD summary = m_dwCertificateSummary;
  const bool finding = (summary & kNoAnchor) != 0;
  // In an error-class summary the signatures that failed are not described.
  std::vector<bool> failed(count, false);
  // 1 and a success word with a note (level 0 or 1) are valid results: the same verdict line;
  // 0 is no result and gets none.
  if (summary != 0 && (summary >> 30) < 2) {
    if (m_lAlgorithmSuitability == 1) {
      out.AppendString(CqemKernelText(4099));
    } else {
      out.AppendString(CqemKernelText(4103));
      out.AppendString(CqemKernelText(5454));
    }
  } else {
    if (finding) out.AppendString(CqemKernelText(4101));
    const DWORD level = summary >> 30;
    if (level == 3) {
      bool any = false;
      for (DWORD n = 0; n < count; ++n) {
        const CqemXmlSignature& record = *m_records.GetAt(n);
        if (record.certificateStatus >= kFailedSummary || !record.GetSignerCertificate() ||
            FailedWithKnownAlgorithms(record))
          failed[n] = any = true;
      }
      out.AppendString(CqemKernelText(any ? 4102 : 5502));
    } else if (level == 2) {
      if (!finding) out.AppendString(CqemKernelText(4103));
      out.AppendString(CqemKernelText(4104));
    }
  }
  out.Append("\r\n");
  Line(out, count == 1 ? 4105 : 4106, "");
  for (DWORD n = 0; n < count; ++n) {
    CqemXmlSignature& record = *m_records.GetAt(n);
    CqemCertificate* signer = record.GetSignerCertificate();
    out.Append("\r\n    ");
    CqemString subject;
    if (!signer) {
      out.AppendString(CqemKernelText(5506));
      continue;
    }
    if (CqemSucceeded(signer->BuildStatusText(102, subject))) out.AppendString(subject);
    CqemTime time;
    if (CqemSucceeded(record.GetSigningTime(time))) {
      out.Append("\r\n        ");
      AppendTimeText(out, time);
    }
    if (!failed[n] && AppendDescriptions(record, *signer, out) != QEM_S_OK) return QEM_E_FAILURE;
    if (CarriesRestrictions(record, *signer)) {
      out.Append("\r\n        ");
      out.AppendString(CqemKernelText(5493));
    }
  }
  return QEM_S_OK;
}

DWORD CqemXmlVerifyResult::Details(DWORD n, CqemString& out) {
  CqemXmlSignature* record = m_records.GetAt(n);
  if (!record) return 0;
  CqemCertificate* signer = record->GetSignerCertificate();
  // One check's line: 0 not checked, 1 passed (with the catalogue's finding), -1 failed (an
  // unknown algorithm named as such), anything else unexpected.
  const auto result = [&](UINT heading, LONG value, bool unsuitable, UINT unsuitableText, bool unknown,
                          UINT unknownText) {
    out.AppendString(CqemKernelText(heading));
    out.Append(":\r\n\t");
    if (value == 0) {
      out.AppendString(CqemKernelText(4152));
    } else if (value == 1) {
      out.AppendString(CqemKernelText(4153));
      if (unsuitable) {
        out.Append("\r\n\t");
        out.AppendString(CqemKernelText(unsuitableText));
      }
    } else if (value == -1) {
      out.AppendString(CqemKernelText(unknown ? unknownText : 4154));
    } else {
      out.AppendString(CqemKernelText(845));
    }
    out.Append("\r\n");
  };
  result(4151, record->digestResult, record->hashAlgSuitable == -1, 5450, AnyUnknownDigest(*record), 5503);
  // Each reference by its URI with its own digest's result, so the changed or missing part
  // can be found; a single one that holds is told by the line above.
  const bool eachReference = record->references.GetCount() > 1 || record->digestResult == -1;
  for (DWORD r = 0; eachReference && r < record->references.GetCount(); ++r) {
    const CqemXmlReference* reference = record->references.GetAt(r);
    if (!reference) continue;
    CqemString label = CqemKernelText(5509);
    if (label.IsEqual(CqemString("Text 5509"))) label.SetText("Referenz");
    out.Append("\t");
    out.AppendString(label);
    out.Append(" \"");
    out.AppendString(reference->uri);
    out.Append("\": ");
    out.AppendString(CqemKernelText(reference->digestResult == 1    ? 4153
                                    : reference->digestResult == -1 ? 4154
                                                                    : 4152));
    out.Append("\r\n");
  }
  // A signature value no candidate verified counts as failed, as its result item says.
  result(4155, record->signatureResult == 1 ? 1 : -1, record->signatureAlgSuitable == -1, 5451,
         !KnownSignatureMethod(record->signatureMethod), 5504);
  if (record->certificateStatus & kNoAnchor) {
    out.Append("\t");
    Line(out, 4156);
  }
  out.AppendString(CqemKernelText(4157));
  out.Append(":\r\n\t");
  CqemTime time;
  if (CqemSucceeded(record->GetSigningTime(time)))
    AppendTimeText(out, time);
  else
    out.AppendString(CqemKernelText(4158));
  out.Append("\r\n");
  if (signer && record->trustLevel != 0) {
    // The policies the chain grants by their short names; the catalogue that judged the
    // algorithms in place of the CMS signer's two algorithm texts.
    CqemTrustBasisLines lines;
    lines.level = record->trustLevel;
    lines.attributes = &signer->m_trustAttributes;
    lines.nameForm = kQemNameShort;
    lines.catalogueDescription = record->catalogueDescription;
    lines.catalogueVersion = record->catalogueVersion;
    lines.suitableUntil = record->unsuitableSince;
    CqemAppendTrustBasis(out, lines, CqemKernelText);
  }
  if (signer) {
    CqemString status;
    if (CqemSucceeded(signer->BuildStatusText(112, status))) out.AppendString(status);
  }
  return QEM_S_OK;
}

DWORD CqemXmlVerifyResult::WriteResults(CqemWrapIqemJob& job) {
  // Some forty items: one call to the job object instead of one each.
  CqemJobWriteBatch batch(job);
  const DWORD count = m_records.GetCount();
  static_cast<void>(job.SetNumber(kQemReportSignatureCount, static_cast<LONG>(count)));
  CqemString text;
  if (GetText(0, text) == QEM_S_OK) WriteText(job, QEMJOB_NP_VERIFY_OVERALL_TEXT, text);
  static_cast<void>(job.SetNumber(kQemReportOverallStatus, static_cast<LONG>(m_dwStatus)));
  for (DWORD n = 0; n < count && n < kMaxWritten; ++n) {
    CqemXmlSignature& record = *m_records.GetAt(n);
    if (GetText(n + 1, text) == QEM_S_OK) {
      CqemAppendTimeStampLines(text, record.timeStampValidityText);
      WriteText(job, kQemSigVerificationText + n, text);
    }
    DWORD status = record.GetStatus();
    if (status == 0) status = QEM_E_VERIFY_NOT_VALID;
    if (status == QEM_E_VERIFY_DIGEST_FAILED)
      for (DWORD r = 0; r < record.references.GetCount(); ++r)
        if (!KnownDigestMethod(record.references.GetAt(r)->digestMethod))
          status = QEM_E_VERIFY_NOT_VALID;
    if (status == QEM_E_VERIFY_SIGNATURE_FAILED &&
        CqemXmlDsigUriToAlgId(record.signatureMethod) <= 0)
      status = QEM_E_VERIFY_NOT_VALID;
    if (record.signatureResult != 1 &&
        (status == QEM_S_VERIFY_VALID || status == QEM_W_VERIFY_ALGORITHM_UNSUITABLE))
      status = QEM_E_VERIFY_NOT_VALID;
    static_cast<void>(job.SetNumber(kQemSigStatus + n, static_cast<LONG>(status)));
    static_cast<void>(job.SetNumber(kQemSigDigestResult + n, record.digestResult));
    static_cast<void>(
        job.SetNumber(kQemSigSignatureResult + n, record.signatureResult == 1 ? 1 : -1));
    static_cast<void>(
        job.SetNumber(kQemSigClassFlags + n, static_cast<LONG>(record.GetSummaryFlags())));
    static_cast<void>(job.SetNumber(kQemSigSignatureBits + n,
                                    static_cast<LONG>(record.signatureValue.GetLength() * 8)));
    WriteText(job, kQemSigDigestAlgorithm + n, record.catalogueDescription);
    WriteText(job, kQemSigSignatureAlgorithm + n, record.catalogueVersion);
    WriteText(job, kQemSigSuitableUntil + n, record.unsuitableSince);
    static_cast<void>(job.SetNumber(kQemSigDigestSuitability + n, record.hashAlgSuitable));
    static_cast<void>(job.SetNumber(kQemSigSignatureSuitability + n, record.signatureAlgSuitable));
    CqemTime time;
    CqemString when;
    if (CqemSucceeded(record.GetSigningTime(time)) && CqemSucceeded(time.Format(when, "")))
      WriteText(job, kQemSigSigningTime + n, when);
    const LONG algorithm = CqemXmlDsigUriToAlgId(record.signatureMethod);
    CqemString oid;
    if (algorithm > 0 && CqemAlgIdToOid(algorithm, oid) == QEM_S_OK)
      WriteText(job, kQemSigSignatureOid + n, oid);
    if (CqemCertificate* signer = record.GetSignerCertificate())
      static_cast<void>(CqemWriteCertificateData(job, signer, n));
    CqemWriteTimeStampData(job, record.FirstTimeStamp(), n);
  }
  return QEM_S_OK;
}
