// CqemTspFrontJob: one job of the time-stamp fronts (qem4TSP0, qem4TSP1), kept in the handle table.
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

class CqemTspFrontJob final : public platform::HandleObject {
 public:
  DWORD m_dwJobId = 0;
  DWORD m_dwFlags = 0;          // DoJob's lFlags; stored, not read
  DWORD m_dwHostInterface = 0;  // item 0xF0010001 on the job; passed on
  DWORD m_dwParentWindow = 0;   // item 0x80001020; passed on
  CqemString m_url;             // item 0x80000080, or what the resolution finds
  CqemString m_signatureData;   // item 0x800000C0: a PKCS#7 whose signer can choose the TSA
  CqemString m_tokenContainer;  // item 0x80001310
  CqemString m_certificate;     // item 0x80000010: a certificate that can choose the TSA
  CqemString m_inputData;       // item 0x800010C0
  CqemString m_inputFile;       // item 0x80001030
  LONG m_lTsaSelect = -1;       // item 0x800010E0: 1 chooses the section "Telesec PKS"
  LONG m_lTimeoutSeconds = -1;  // items 2 and 0x80000400
  CqemString m_token;           // what the time-stamp module answered
  DWORD m_dwResult = 0;
  platform::ComPtr<IDispatch> m_dispatch;  // item 0xC0000006; held until CloseJob, not passed on
};
