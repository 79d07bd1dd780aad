// The chain and shell validity models, the revocation-failure policy, StatusAt.
#include "core/validation/chain_validation.h"

#include <cstdio>
#include <new>
#include <string>

#include "core/base/debug_log.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/config/policy_file.h"
#include "core/base/der_cursor.h"
#include "core/ident/suite_ids.h"
#include "core/der/der_tags.h"

namespace {

constexpr char kPolicySection[] = "/Verification/FailOnRevocation";

bool IsValid(const CqemTime* time) { return time && time->GetKind() == 0; }

void LogPolicyFailure(const char* key, DWORD rc) {
  char message[160];
  std::snprintf(message, sizeof message, "Could not read policy '%s' '%s', rv = 0x%08X",
                kPolicySection, key, static_cast<unsigned>(rc));
  CqemString line;
  (void)CqemDebugLog(line, __FILE__, __LINE__, message);
}

// n appears in the comma-separated list: alone, first, last or between commas.
bool ListsReason(const std::string& list, LONG reason) {
  // The match is on plain text: with reason 1 the lists "1", "1,4", "4,1" and "4,1,6" match, while
  // "11,4" does not, and neither does "4, 1", because a blank stands between comma and number.
  const std::string n = std::to_string(reason);
  if (list == n) return true;
  if (list.compare(0, n.size() + 1, n + ",") == 0) return true;
  // The size test keeps the unsigned start position from wrapping below zero, for which compare
  // would throw.
  if (list.size() > n.size() &&
      list.compare(list.size() - n.size() - 1, n.size() + 1, "," + n) == 0)
    return true;
  return list.find("," + n + ",") != std::string::npos;
}

// Whether a recorded revocation leaves the certificate valid at time.
bool RevocationAllows(const CqemCertificate& certificate, const CqemTime& time) {
  if (certificate.m_revocationTime.GetKind() != 0) return true;
  const int atOrAfter = time.IsNotEarlier(certificate.m_revocationTime) ? 1 : 0;
  return CqemSucceeded(qem::validation::CheckRevocationPolicy(certificate, atOrAfter));
}

// Both ends of the period belong to it. A null time gives false here, and the models rely on that:
// they test this first and dereference time only in the second operand of the ||.
bool WithinValidity(const CqemCertificate& certificate, const CqemTime* time) {
  if (!IsValid(time) || certificate.m_notBefore.GetKind() != 0 ||
      certificate.m_notAfter.GetKind() != 0)
    return false;
  return !time->IsEarlier(certificate.m_notBefore) && !time->IsLater(certificate.m_notAfter);
}

}  // namespace

// A setting of 1 accepts the certificate for times before the revocation. A setting of 2 does so
// too, but the recorded reason must also be in ReasonsNonFail: with "1,4" and reason 4 an earlier
// time passes and a later one fails. Any other setting, or a policy that cannot be read, fails
// whatever the time.
DWORD qem::validation::CheckRevocationPolicy(const CqemCertificate& certificate,
                                             int atOrAfterRevocation) {
  const CqemIniTable& policy = CqemGetPolicyTable();
  LONG value = 0;
  const DWORD rc = policy.GetNumber(kPolicySection, "FailOnRevocation", value);
  if (rc != QEM_S_OK) {
    LogPolicyFailure("FailOnRevocation", rc);
    return QEM_E_EXCEPTION;
  }
  if (value == 1) return atOrAfterRevocation ? QEM_E_EXCEPTION : QEM_S_OK;
  if (value != 2 || atOrAfterRevocation) return QEM_E_EXCEPTION;
  CqemString reasons;
  const DWORD read = policy.GetString(kPolicySection, "ReasonsNonFail", reasons);
  if (read != QEM_S_OK) {
    LogPolicyFailure("ReasonsNonFail", read);
    return QEM_E_EXCEPTION;
  }
  return ListsReason(std::string(reasons.GetText(), reasons.GetLength()),
                     certificate.m_lRevocationReason)
             ? QEM_S_OK
             : QEM_E_EXCEPTION;
}

// The date extension wins if its value is an OCTET STRING whose content reads as a time. Otherwise
// a negative fallback yields notBefore with QEM_S_OK, while any other fallback leaves *out
// untouched and returns the failed read's code, or 0 if no read was tried.
DWORD qem::validation::GetIssuerCheckTime(const CqemCertificate& certificate, CqemTime* out,
                                          int fallback) {
  if (!out) return QEM_E_NULL_POINTER;
  DWORD rc = 0;
  CqemExtension* date = nullptr;
  if (certificate.m_extensions.FindExtension(kQemIdDateOfCertGen, &date) && date) {
    CqemDerCursor octets;
    if (octets.ReadNext(date->m_value) == kTagOctetString) {
      CqemString content;
      if (content.AssignContent(date->m_value, &octets) == 1) {
        CqemTime read;
        rc = read.ReadDer(content);
        if (rc == QEM_S_OK) {
          *out = read;
          return rc;
        }
      }
    }
  }
  if (fallback < 0) {
    *out = certificate.m_notBefore;
    return QEM_S_OK;
  }
  return rc;
}

// Each issuer is judged at the time its subject was issued, not at the caller's time. A
// certificate issued in 2020 and used in 2022 under an issuer valid until 2021 passes here but
// fails in the shell model. The recursion ends at a certificate without issuers, and one failing
// issuer fails the whole tree.
DWORD qem::validation::CheckValidityChainModel(CqemCertificate& certificate, const CqemTime* time) {
  if (!WithinValidity(certificate, time) || !RevocationAllows(certificate, *time))
    return QEM_E_EXCEPTION;
  if (certificate.m_issuers.GetCount() == 0) return QEM_S_OK;
  CqemTime issued;
  (void)GetIssuerCheckTime(certificate, &issued, static_cast<int>(0x80000000u));
  for (DWORD i = 0; i < certificate.m_issuers.GetCount(); ++i)
    if (qem::validation::CheckValidityChainModel(*certificate.m_issuers.GetAt(i), &issued) !=
        QEM_S_OK)
      return QEM_E_EXCEPTION;
  return QEM_S_OK;
}

DWORD qem::validation::CheckValidityShellModel(CqemCertificate& certificate, const CqemTime* time) {
  if (!WithinValidity(certificate, time) || !RevocationAllows(certificate, *time))
    return QEM_E_EXCEPTION;
  for (DWORD i = 0; i < certificate.m_issuers.GetCount(); ++i)
    if (qem::validation::CheckValidityShellModel(*certificate.m_issuers.GetAt(i), time) != QEM_S_OK)
      return QEM_E_EXCEPTION;
  return QEM_S_OK;
}

// This repeats the walk of the models without the revocation step, which lets StatusAt tell a
// failure by dates from one by revocation. A certificate not yet valid counts as expired too.
bool qem::validation::ExpiredInModel(const CqemCertificate& certificate, const CqemTime* time,
                                     bool chainModel) {
  if (!WithinValidity(certificate, time)) return true;
  CqemTime issued;
  if (chainModel) (void)GetIssuerCheckTime(certificate, &issued, static_cast<int>(0x80000000u));
  for (DWORD i = 0; i < certificate.m_issuers.GetCount(); ++i)
    if (ExpiredInModel(*certificate.m_issuers.GetAt(i), chainModel ? &issued : time, chainModel))
      return true;
  return false;
}

namespace {

// The revocation-list freshness of one certificate of the tree at time (self-issued ones skipped).
DWORD Freshness(const CqemCertificate& certificate, const CqemTime& time, DWORD& detail) {
  DWORD w = 0;
  if (!certificate.m_subjectName.IsEqual(certificate.m_issuerName)) {
    const CqemTime& thisUpdate = certificate.m_crlThisUpdate;
    const CqemTime& nextUpdate = certificate.m_crlNextUpdate;
    if (thisUpdate.GetKind() != 0 && nextUpdate.GetKind() != 0) {
      detail |= 0x10000;
      w |= 0x20000000u;
    } else if (nextUpdate.GetKind() == 0 && time.IsNotEarlier(nextUpdate)) {
      detail |= 0x20000;
      w |= 0x20000000u;
    } else if (thisUpdate.GetKind() == 0 && time.IsNotEarlier(thisUpdate)) {
      detail |= 0x80000;
      w |= 0x10000000u;
    }
  }
  // Findings of all levels are merged by OR, so the caller learns that some certificate has one,
  // but not which.
  for (DWORD i = 0; i < certificate.m_issuers.GetCount(); ++i)
    w |= Freshness(*certificate.m_issuers.GetAt(i), time, detail);
  return w;
}

}  // namespace

DWORD qem::validation::StatusAt(CqemCertificate& certificate, DWORD* detail, const CqemTime* time) {
  CqemTime at = IsValid(time) ? *time : CqemTime::GetCurrentLocalTime();
  // The mask lets 0x10000 and 0x20000 through from earlier findings, while 0x2, 0x4, 0x10, 0x20,
  // 0x40000 and 0x80000 start clear and are set below only as this time requires.
  DWORD d = (certificate.m_dwDetailFlags & 0x9301C8u) | 1;
  DWORD w = 0;
  if (CheckValidityShellModel(certificate, &at) != QEM_S_OK) {
    // If HasVendorPolicy succeeds, a shell model failure alone does not set the top bit; the date
    // and chain model tests below can still set it.
    if (!CqemSucceeded(certificate.HasVendorPolicy(1))) w = 0x80000000u;
    if (ExpiredInModel(certificate, &at, false)) d |= 0x20;
    if (at.IsEarlier(certificate.m_notBefore)) {
      w = 0x80000000u;
      d |= 0x2;
    } else if (at.IsLater(certificate.m_notAfter)) {
      w = 0x80000000u;
      d |= 0x4;
    }
    if (CheckValidityChainModel(certificate, &at) != QEM_S_OK) {
      w = 0x80000000u;
      if (ExpiredInModel(certificate, &at, true)) d |= 0x10;
    }
  }
  w |= Freshness(certificate, at, d);
  // The certificate's own revocation is tested again, apart from the models, to set its detail
  // bit; revoked issuers do not set that bit.
  if (certificate.m_revocationTime.GetKind() == 0 &&
      CheckRevocationPolicy(certificate, at.IsNotEarlier(certificate.m_revocationTime) ? 1 : 0) !=
          QEM_S_OK) {
    w |= 0x80000000u;
    d |= 0x40000;
  }
  if (certificate.m_dwStatusWord & 0x08000000u) w |= 0x20000000u;
  if (detail) *detail = d;
  DWORD status = 0;
  // The strongest finding decides: w of 0xA0000000 gives 0xC0000001, 0x30000000 gives 0x80000001,
  // and no finding gives 1. The low bit keeps the result from being 0.
  if (w & 0x80000000u)
    status = 0xC0000000u;
  else if (w & 0x20000000u)
    status = 0x80000000u;
  else if (w & 0x10000000u)
    status = 0x40000000u;
  return status | 1;
}
