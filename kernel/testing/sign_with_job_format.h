// A signature as the file and data roads make it, for tests and benches that drive CqemSigner
// without a road: the format word the job gives (else option 0x00010001, else 0) and the key the
// signer's card finds for its container, with the shown document the job names.
#pragma once

#include "core/base/result_codes.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/signer.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/signing_ids.h"

namespace qem::testing {

// CqemSigner::Sign's answer with that key and format, or the look-up's failure.
inline DWORD SignWithJobFormat(CqemSigner& signer) {
  DWORD format = 0;
  LONG given = 0;
  if (signer.m_pJob && CqemSucceeded(signer.m_pJob->GetNumber(QEMJOB_NP_SIGNATUREFORMAT, given)))
    format = static_cast<DWORD>(given);
  else if (DWORD option = 0;
           signer.m_readOption && signer.m_readOption(kQemOptionSignatureFormat, option))
    format = option;
  CqemSignChoice choice;
  choice.format = format;
  choice.container = signer.m_strContainer;
  if (signer.m_pJob) CqemReadShownDocument(*signer.m_pJob, choice);
  choice.found = signer.m_pCard->FindKey(signer.m_strContainer, choice.key);
  return CqemSucceeded(choice.found) ? signer.Sign(choice) : choice.found;
}

}  // namespace qem::testing
