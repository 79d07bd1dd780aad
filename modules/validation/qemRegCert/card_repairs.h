// The card-specific repairs of the registration pass on the parts of the card record they
// change: the health-professional cards' names and PIN limits, the tax advisers' card names,
// the postal-service card's signature entries.
#pragma once

#include <string>
#include <vector>

#include "modules/validation/qemRegCert/netkey_preparation.h"
#include "modules/validation/qemRegCert/reg_cert_entry.h"

struct CqemRepairPin {
  std::string name;
  LONG limits[3] = {0, 0, 0};  // two signature-count limits and a third usage limit
};

// Health-professional cards: the signature-count limit of the card's record (tag 9F22 inside
// 7B; 1 when a command fails or the tag is absent), the card's name by its serial's start, the
// PIN entries renamed ("QES-PIN" to "Signatur-PIN", "PIN" to "Karten-PIN") and the signature
// PINs' two signature-count limits set to the limit when it is not 1. Returns the limit.
LONG CqemRepairHealthCard(CqemRegCertCard& card, const std::string& serial, std::string& cardName,
                          std::vector<CqemRepairPin>& pins);

// Tax advisers' cards: "DATEV MCard" (last record byte 0xFF) or "DATEV MCard 100" (100) for the
// card named "Signaturkarte  (Datev eG)"; other cards and answers keep the name.
void CqemRepairTaxAdvisersCard(CqemRegCertCard& card, std::string& cardName);

// The postal-service card: each signature entry (usage bit 0, digitalSignature) whose
// security-environment text does not begin with 002241A405840380 gets key reference "88", key
// kind 2 and that MSE with the old text's characters 35 and 36 and "00". True when one changed.
bool CqemRepairPostalCard(std::vector<CqemRegCertEntry>& entries);

// CardOS cards: "TC QSign unlimited" lifts the limits of PIN entry 0, "BA PKCS#15 Mass-Signature
// Card" those of PIN entry 3; on other cards each entry (with a certificate, usage flags and a
// container) whose issuer names "QuoVadis" gets "01;" for an empty or ";" reference list, and
// PIN entry 0 loses its limits. True when something changed.
bool CqemRepairCardOsCard(const std::string& cardName, std::vector<CqemRegCertEntry>& entries,
                          std::vector<CqemRepairPin>& pins);

// Medical-service cards: "MDK-Karte" when the first entry whose container names the NKS
// application has a subject whose first organizational unit begins (any case) with `domain`.
void CqemNameMedicalServiceCard(const std::vector<CqemRegCertEntry>& entries,
                                const std::string& domain, std::string& cardName);
