// The signature-policy steps on the card's certificate entries.
#include "modules/validation/qemRegCert/signature_policy.h"

#include "modules/validation/qemRegCert/card_certificate_facts.h"
#include "modules/validation/qemRegCert/cert_store.h"

namespace {

// Works on the usage flags and digest ids of a card's entries, judging each by the facts parsed
// from its certificate. Both public functions share the test for a qualified signature key: a
// certificate, the signature-proper bit and nonRepudiation. Choosing the digest reads that bit and
// narrowing can clear it, so the digest has to be chosen before the flags are narrowed.
constexpr DWORD kSignatureBits = CqemRegCertEntry::kUsageSignature |
                                 CqemRegCertEntry::kUsageSignatureProper;
constexpr char kSignatureActPolicy[] = "1.3.36.8.1.1";

CqemCardCertificateFacts FactsOf(const CqemRegCertEntry& entry) {
  // The entry may hold a userCertificate value around the certificate, so the DER is taken out
  // before parsing.
  return CqemCardCertificateFacts::Of(CqemCardCertificateDer(entry.der));
}

bool QualifiedSignatureKey(const CqemRegCertEntry& entry) {
  return !entry.der.empty() && (entry.usageFlags & CqemRegCertEntry::kUsageSignatureProper) &&
         FactsOf(entry).NonRepudiation();
}

}  // namespace

std::optional<DWORD> CqemSignatureDigest(const std::vector<CqemRegCertEntry>& entries,
                                         DWORD option56) {
  // No value tells the caller to leave the option as it stands.
  if (option56 == 0 || entries.empty()) return std::nullopt;
  std::optional<DWORD> chosen;
  // There is no break, so later entries win: qualifying entries with digest ids 3, 0 and 5 give 5,
  // the 0 being passed over.
  for (const auto& entry : entries)
    if (!entry.container.empty() && entry.digestId != 0 && QualifiedSignatureKey(entry))
      chosen = entry.digestId;
  return chosen ? chosen : std::optional<DWORD>(option56);
}

bool CqemNarrowSignatureUsages(std::vector<CqemRegCertEntry>& entries, DWORD mask,
                               const std::string& policy) {
  if (mask != 0) {
    // Settled before the loop below changes flags, since clearing the signature-proper bit there
    // would alter the answer.
    bool any = false;
    for (const auto& entry : entries) any = any || QualifiedSignatureKey(entry);
    if (!any) mask = 0;
  }
  bool changed = false;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->der.empty() || it->usageFlags == 0 || it->container.empty()) continue;
    const auto facts = FactsOf(*it);
    const DWORD before = it->usageFlags;
    // With flags 0x1003, mask 0x1 and no nonRepudiation this leaves 0x1002; the policy "NR" below
    // then leaves 0x1000.
    if (mask != 0 && (it->usageFlags & CqemRegCertEntry::kUsageSignatureProper) &&
        !facts.NonRepudiation())
      it->usageFlags &= ~mask;
    if (it->usageFlags & kSignatureBits) {
      if (policy == "NR" && !facts.NonRepudiation()) it->usageFlags &= ~kSignatureBits;
      if (policy == "EUQC" && !facts.HasPolicy(kSignatureActPolicy) && !facts.qcCompliance)
        it->usageFlags &= ~kSignatureBits;
    }
    changed = changed || it->usageFlags != before;
  }
  return changed;
}
