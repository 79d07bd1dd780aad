// CqemCrlJob: one revocation lookup of qem4CRL0, kept in the handle table while it is open.
#pragma once

#include "core/base/byte_string.h"
#include "modules/crl_module/crl_module_ids.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

class CqemCrlJob final : public platform::HandleObject {
 public:
  DWORD m_dwJobType = 0;
  DWORD m_dwRunFlags = 0;
  DWORD m_dwHostInterface = 0;  // module token of the host job interface (CqemFindModule)
  DWORD m_dwParentWindow = 0;
  CqemString m_checkTime;
  CqemString m_certificate;
  CqemString m_issuerCertificate;
  ULONGLONG m_qwCheckFlags = 0;
  CqemString m_crlFile;
  CqemString m_ocspResponse;  // Base64 text of the DER response
  LONG m_lOcspSignerStatus = 0;
  // The responder the OCSP request went to (empty when none was asked) and, when its answer
  // was not taken, what it did (item 0x80000112's values).
  CqemString m_ocspResponder;
  LONG m_lOcspResponderStatus = kQemOcspNoAnswer;
  BYTE m_bIssuerSelfSigned = 0;
  BYTE m_bIssuerInTrustList = 0;
  BYTE m_bSelfSignedIssuerSettles = 0;  // a self-signed issuer under check flag 0x40
  // The settings left no online check (OCSP or download) for the job's level, or its flags
  // suppressed them: GetData 0x80001030 stores 0x21000004 instead of 0x21000001.
  BYTE m_bLocalOnly = 0;
  DWORD m_dwTimeout = 0xFFFFFFFFu;
  platform::ComPtr<IDispatch> m_jobObject;
};
