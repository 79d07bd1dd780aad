// The signature-policy steps of the registration pass: the usage mask for secondary signature
// certificates (option 0x08), the signature policy (option 0x09: "NR" or "EUQC") and the digest
// algorithm for signatures (option 0x50, from the card's keys or option 0x56).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "modules/validation/qemRegCert/reg_cert_entry.h"

// The value option 0x50 gets, or none: with option 0x56 not 0 and entries on the card, the
// digest id of the last entry with a certificate, usage bit 1, a container, nonRepudiation and a
// digest id; without such an entry option 0x56's value.
std::optional<DWORD> CqemSignatureDigest(const std::vector<CqemRegCertEntry>& entries,
                                         DWORD option56);

// Narrows the usage flags of the entries with a certificate, usage flags and a container, from
// the last to the first: the mask's bits leave a signature key proper (bit 1) whose certificate
// lacks nonRepudiation (a mask is dropped when no entry has a certificate with bit 1 and
// nonRepudiation); "NR" clears bits 0 and 1 of a certificate without nonRepudiation, "EUQC" of
// one with neither the policy 1.3.36.8.1.1 nor the QC statement QcCompliance. True when a flag
// changed.
bool CqemNarrowSignatureUsages(std::vector<CqemRegCertEntry>& entries, DWORD mask,
                               const std::string& policy);
