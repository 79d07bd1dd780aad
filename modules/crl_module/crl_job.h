// CqemCrlJob: one revocation lookup of qem4CRL0, kept in the handle table while it is open.
#pragma once

#include "core/base/byte_string.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

// The only job type.
inline constexpr LONG QEMJOB_JOB_CRLCHECK = 0;

// Data ids of the module.
inline constexpr DWORD QEMJOB_NP_HOST_INTERFACE = 0xF0010001u;
inline constexpr DWORD QEMJOB_NP_HOST_CERTMODULE = 0xF0010006u;
inline constexpr DWORD QEMJOB_NP_CRLFLAGS = 1u;
inline constexpr DWORD QEMJOB_NP_TIMEOUT = 2u;
inline constexpr DWORD QEMJOB_NP_TIMEOUT_OCSP = 0x80000400u;
inline constexpr DWORD QEMJOB_NP_CERT = 0x80000010u;
inline constexpr DWORD QEMJOB_NP_ISSUERCERT = 0x80000040u;
inline constexpr DWORD QEMJOB_NP_CHECKTIME = 0x80000250u;
inline constexpr DWORD QEMJOB_NP_WNDPARENT = 0x80001020u;
inline constexpr DWORD QEMJOB_NP_JOB_RESULT = 0xC0000006u;
inline constexpr DWORD QEMJOB_NP_OCSPRESPONSE = 0x80000110u;
inline constexpr DWORD QEMJOB_NP_INPUTFILENAME = 0x80001030u;
inline constexpr DWORD QEMJOB_NP_MODULE_NAME = 0xC0000002u;

// The kernel's OCSP job, run through the host job interface.
inline constexpr LONG QEMJOB_JOB_GETOCSP = 0x2021;

// The status GetData 0x80000110 stores when no revocation-list check is needed.
inline constexpr DWORD QEM_S_CRL_NOT_NEEDED = 0x21002FFFu;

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
  BYTE m_bIssuerSelfSigned = 0;
  BYTE m_bIssuerInTrustList = 0;
  BYTE m_bSelfSignedWithFlag40 = 0;
  DWORD m_dwTimeout = 0xFFFFFFFFu;
  platform::ComPtr<IDispatch> m_jobObject;
};
