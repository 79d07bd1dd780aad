// The batch signature request's contents and its viewer rules.
#include "kernel/dialogs/batch_request.h"

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "core/trust/trust_anchors.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/signer.h"
#include "kernel/jobs/viewer_start.h"
#include "platform/contract/signing_ids.h"

// Gathers what the batch request dialog shows and decides, without any widget. Load comes first:
// it copies the entries and takes the signature format, subject flag and key digest from the job,
// steps it skips when the job is null. EntryOf then finds an entry by its path, PreviewInput joins
// it with the signer's data for the XML preview, and the free functions check a file for the
// viewer.
void CqemBatchRequest::Load(CqemWrapIqemJob* job, const std::vector<CqemBatchFile>& entries,
                            const CqemSignRequestSources& sources) {
  m_entries.clear();
  for (const CqemBatchFile& entry : entries) {
    CqemBatchFile copy;
    for (int i = 0; i < 7; ++i) copy.text[i].Assign(entry.text[i]);
    m_entries.push_back(std::move(copy));
  }
  m_request.Load(job, sources);
  if (!job) return;
  LONG number = 0;
  m_dwFormat = CqemSucceeded(job->GetNumber(QEMJOB_NP_SIGNATUREFORMAT, number)) ? static_cast<DWORD>(number) : 0;
  m_bWithSubject = CqemSucceeded(job->GetNumber(QEMJOB_NP_XML_WITHSUBJECT, number)) && number != 0;
  // The request has looked the key up already.
  m_lKeyDefaultDigest = static_cast<LONG>(m_request.m_dwKeyDefaultDigest);
}

// The pointer leads into m_entries, so the next Load makes it invalid. Of two entries with the
// same path, the second is never returned.
const CqemBatchFile* CqemBatchRequest::EntryOf(const CqemString& path) const {
  for (const CqemBatchFile& entry : m_entries)
    if (CqemSucceeded(entry.text[0].IsEqual(path))) return &entry;
  return nullptr;
}

// The result points at the entry and at this object's certificate, so both must outlive its use.
// Without a certificate the signer stays null, and CqemXmlPreviewItems answers that with no items.
CqemXmlPreviewInput CqemBatchRequest::PreviewInput(const CqemBatchFile& entry) {
  CqemXmlPreviewInput input;
  input.entry = &entry;
  input.format = static_cast<LONG>(m_dwFormat);
  input.keyDefaultDigest = m_lKeyDefaultDigest;
  input.withSubject = m_bWithSubject;
  if (!m_request.m_bHasCertificate) return input;
  input.signer = &m_request.m_certificate;
  // The signer is the same for each entry, so its lists are gathered on the first call and reused.
  // The flag is set before the lookups, so one that finds nothing is not repeated.
  if (!m_bChainRead) {
    m_bChainRead = true;
    CqemCertificate& signer = m_request.m_certificate;
    CqemCertList attributes;
    static_cast<void>(signer.FindAttributeCertificates(&attributes));
    for (DWORD i = 0; i < attributes.GetCount(); ++i) m_attributeCertificates.push_back(attributes.GetAt(i)->m_der);
    CqemCertList anchors, chain;
    static_cast<void>(CqemInitTrustAnchors(anchors, 0));
    static_cast<void>(signer.FindIssuers(&anchors));
    static_cast<void>(signer.CollectIssuers(chain, 0));
    for (DWORD i = 0; i < chain.GetCount(); ++i) m_issuers.push_back(chain.GetAt(i)->m_der);
  }
  input.attributeCertificates = m_attributeCertificates;
  input.issuers = m_issuers;
  return input;
}

CqemViewerPreCheck CqemPreCheckBatchFile(const CqemString& file, bool xml) {
  // An XML batch is shown by its preview, not by the viewer.
  return CqemPreCheckViewerFile(file, xml, CqemViewerPass::Positive);
}

bool CqemBatchShownFileMatches(const CqemString& digestInfoBase64, const CqemString& file) {
  return CqemCheckShownFile(digestInfoBase64, file) == CqemShownDigest::Matches;
}
