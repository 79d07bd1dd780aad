// The provider's road to the kernel: jobs on job objects of the job server, each opened with
// the provider's caller challenge, and the card-certificate listing of a context.
#pragma once

#include <string>

#include "p11/challenge/challenged_job.h"

namespace csp {

class CqemCspContext;
class CqemCspCertificate;

// One job with the provider's challenge (p11/challenge/challenged_job.h).
class CqemCspJob final : public CqemChallengedJob {
 public:
  CqemCspJob();
  // A job on the caller's job object (which it keeps for its next job), so that the jobs of one
  // entry-point call share one road to the kernel host.
  explicit CqemCspJob(IqemJob* job);
  // An item that a Base64 text carries, decoded; false when it is missing or not Base64.
  bool GetBase64(DWORD id, std::string& bytes) noexcept;
};

// Rebuilds context.certificates from the kernel's card report: every reader (at most 16), the
// certificate and key container of each of its keys (at most 16), less the CA certificates
// (keyCertSign), which have no private key. The number listed; 0 when the kernel cannot be
// reached.
DWORD ListCardCertificates(CqemCspContext& context);
// The certificate the kernel's card report gives the container (CA certificates included);
// false when no card lists the container or the kernel cannot be reached.
bool KernelCertificateOf(const std::string& container, CqemCspCertificate& out);
// "#" + index + "; " + the subject's common name: the container names the listing offers.
std::string EnumeratedName(DWORD index, const std::string& commonName);

std::string Base64Encode(const std::string& bytes);
bool Base64Decode(const std::string& text, std::string& bytes);
std::string HexText(const std::string& bytes);

}  // namespace csp
