// The per-signer checks run over every signer of a list with the same arguments, and over a
// document's signers with its own certificates as candidates.
#include "core/signer/signer_checks.h"

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/cms/signer_info_list.h"

namespace qem::signer {

namespace {

// Runs check on each signer in list order and does not stop at a failure. The comparison is
// unsigned and starts from QEM_S_OK, so an empty list succeeds and a smaller result, such as 0 for
// a signer without certificate, does not show: 0, then 0xE100FFFF, then 0x21000001 gives
// 0xE100FFFF.
template <typename Check>
DWORD ForEachSigner(const CqemSignerInfoList& list, Check check) {
  DWORD result = QEM_S_OK;
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    CqemSignerInfo* signer = list.GetSigner(i);
    const DWORD r = signer ? check(*signer) : QEM_E_EXCEPTION;
    if (r > result) result = r;
  }
  return result;
}

}  // namespace

DWORD CheckOcspResponses(CqemSignerInfoList& signers, CqemCertList* candidates,
                         CqemCertList* anchors) {
  return ForEachSigner(signers, [&](CqemSignerInfo& signer) {
    // Lives for one signer's check only, so responders gathered for one signer are not seen by the
    // next. The four arguments select the overload for a single signer.
    CqemCertList responders;
    return CheckOcspResponses(signer, candidates, anchors, &responders);
  });
}

DWORD BuildTimeStampValidityTexts(CqemSignerInfoList& signers, CqemCertList* candidates,
                                  CqemCertList* anchors) {
  // The lambda captures by reference, which is sound because it runs only within this call.
  return ForEachSigner(signers, [&](CqemSignerInfo& signer) {
    return BuildTimeStampValidityText(signer, candidates, anchors);
  });
}

DWORD BuildNowValidityTexts(CqemSignerInfoList& signers, CqemCertList* candidates,
                            CqemCertList* anchors) {
  return ForEachSigner(signers, [&](CqemSignerInfo& signer) {
    return BuildNowValidityText(signer, candidates, anchors);
  });
}

// The document's own lists are passed, not copies: certificates found for the signers are stored
// in its signer records, and their trust levels and flags are set there.
DWORD CheckSignerCertificates(CqemSignedData& document, CqemCertList* trustAnchors) {
  return CheckSignerCertificates(document.m_signerInfos, &document.m_certificates, trustAnchors);
}

DWORD CheckOcspResponses(CqemSignedData& document, CqemCertList* trustAnchors) {
  return CheckOcspResponses(document.m_signerInfos, &document.m_certificates, trustAnchors);
}

DWORD BuildTimeStampValidityTexts(CqemSignedData& document, CqemCertList* trustAnchors) {
  return BuildTimeStampValidityTexts(document.m_signerInfos, &document.m_certificates,
                                     trustAnchors);
}

// The lines for the current time are replaced on every call, so this may be repeated to refresh
// them.
DWORD BuildNowValidityTexts(CqemSignedData& document, CqemCertList* trustAnchors) {
  return BuildNowValidityTexts(document.m_signerInfos, &document.m_certificates, trustAnchors);
}

}  // namespace qem::signer
