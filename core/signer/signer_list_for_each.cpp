// CqemSignerInfoList: the per-signer checks run over every signer with the same arguments.
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cms/signer_info.h"
#include "core/cms/signer_info_list.h"

namespace {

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

DWORD CqemSignerInfoList::CheckOcspResponses(CqemCertList* candidates, CqemCertList* anchors) {
  return ForEachSigner(*this, [&](CqemSignerInfo& signer) {
    CqemCertList responders;
    return signer.CheckOcspResponses(candidates, anchors, &responders);
  });
}

DWORD CqemSignerInfoList::BuildTimeStampValidityTexts(CqemCertList* candidates,
                                                      CqemCertList* anchors) {
  return ForEachSigner(*this, [&](CqemSignerInfo& signer) {
    return signer.BuildTimeStampValidityText(candidates, anchors);
  });
}

DWORD CqemSignerInfoList::BuildNowValidityTexts(CqemCertList* candidates, CqemCertList* anchors) {
  return ForEachSigner(*this, [&](CqemSignerInfo& signer) {
    return signer.BuildNowValidityText(candidates, anchors);
  });
}
