// The verdict of one signature: the status code and the summary flag word that CMS signers and
// XML signatures both report, built from their check results and the signer certificate.
#pragma once

#include "platform/os/types.h"

class CqemCertificate;

namespace qem::cms {

// What one signature's checks left. Results and suitabilities: 0 not judged, 1 good, -1 bad;
// any other value counts as bad too.
struct SignatureChecks {
  LONG digestResult = 0;  // the content digest (CMS) or all reference digests (XML)
  LONG signatureResult = 0;
  LONG digestSuitability = 0;     // the digest algorithms against the algorithm catalogue
  LONG signatureSuitability = 0;  // the signature algorithm against the catalogue
  BYTE trustLevel = 0;            // of the trust anchor the signer certificate chains to
};

// The status code, first match wins: digestResult <= 0 gives 0xE1002002; signatureResult <= 0
// 0xE1002003; no signer certificate (null) 0. Else R, the certificate's result code: trust level
// 0 with R > 0 gives 0xE1002000 (the summary calls such a signature failed, so the status must
// not read as valid); R = 0x21002FFF with not both suitabilities 1 gives 0xA1002006; else R.
[[nodiscard]] DWORD SignatureStatus(const SignatureChecks& checks,
                                    const CqemCertificate* signer) noexcept;

// The summary flag word; 0 without a signer certificate. S is the certificate's detail flags.
//   bits 30-31  from the status: 0x21002FFF 0; 0x61002FF0 or 0xA1002006 1; 0xA1002005 2; else
//               3; always 3 with trust level 0
//   bits 28-29  digest: 0 not judged; 1 good; 2 good with an unsuitable algorithm; 3 bad
//   bits 26-27  signature, the same way
//   bits 24-25  certificate result code: 0x21002FFF 1; 0x61002FF0 or 0xA1002005 2; else 3
//   bits 22-23  from S: 3 with 0x40000; else 2 with 0x80 or any of 0x930000; else 1 with
//               0x80000; else 0
//   bits 0-7    trust level
// When bit 0 of S is clear (the certificate checks left no findings) bits 22-29 stay 0; the
// verdict in bits 30-31 is kept, so a failed signature never reads as a positive word.
[[nodiscard]] DWORD SignatureSummaryFlags(const SignatureChecks& checks,
                                          const CqemCertificate* signer) noexcept;

}  // namespace qem::cms
