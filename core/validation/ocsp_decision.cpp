// The decision on a checked OCSP answer.
#include "core/validation/ocsp_decision.h"

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "core/der/time_value.h"
#include "core/ocsp/ocsp_response.h"
#include "core/revocation/status_code.h"
#include "platform/contract/verify_codes.h"
#include "platform/os/time.h"

namespace {

// Answers state whole seconds (fractions of a GeneralizedTime are not read), while a check
// time of "now" carries milliseconds: an answer produced in the very second of the check time
// is not older than it, so the check time is compared at the answers' precision.
CqemTime WholeSecond(const CqemTime& time) noexcept {
  SYSTEMTIME utc{};
  // 12:00:05.700 becomes 12:00:05.000. A time that does not convert, or is already whole, comes
  // back unchanged.
  if (time.GetUniversalTime(utc) != QEM_S_OK || utc.wMilliseconds == 0) return time;
  utc.wMilliseconds = 0;
  FILETIME fileTime;
  CqemTime whole;
  if (!SystemTimeToFileTime(&utc, &fileTime) || whole.SetFileTime(fileTime) != QEM_S_OK)
    return time;
  return whole;
}

}  // namespace

bool CqemOcspGoodWindow(const CqemOcspResponse& response, DWORD maxAgeMinutes, CqemTime& from,
                        CqemTime& until) noexcept {
  from = CqemTime();
  until = CqemTime();
  if (response.m_thisUpdate.IsEmpty() || from.ReadDer(response.m_thisUpdate) != QEM_S_OK)
    return false;
  // The age limit replaces only an absent nextUpdate; one that is present but unreadable gives no
  // window.
  if (!response.m_nextUpdate.IsEmpty()) {
    if (until.ReadDer(response.m_nextUpdate) == QEM_S_OK) return true;
  } else if (maxAgeMinutes != 0 && maxAgeMinutes <= 0x7FFFFFFFu) {
    // With thisUpdate 10:00 and 90 minutes the window ends at 11:30. The bound above keeps the
    // cast to LONG from turning negative.
    until = from;
    if (until.AddTime(0, static_cast<LONG>(maxAgeMinutes), 0, 0) == QEM_S_OK) return true;
  }
  // from may already hold thisUpdate; clearing both keeps a caller from seeing half a window.
  from = CqemTime();
  until = CqemTime();
  return false;
}

DWORD CqemOcspMaxAgeMinutes() noexcept {
  DWORD minutes = 0;
  if (!CqemSucceeded(CqemGetOptionsClient().GetDword(0x65, minutes))) minutes = 0;
  return minutes;
}

// Tries "revoked" first, then "good" under stricter conditions; whatever meets neither is left to
// the revocation list through open.
DWORD CqemDecideOcspAnswerAt(const CqemTime* revocationTime, const CqemTime& producedAt,
                             const CqemTime& givenCheckTime, DWORD f, DWORD a, DWORD pending,
                             const CqemTime* windowFrom, const CqemTime* windowUntil) noexcept {
  if (pending >= 0xC0000000u) return pending;
  const CqemTime checkTime = WholeSecond(givenCheckTime);
  // Not final: the revocation list still runs, whatever the module thought of the answer.
  const DWORD open = pending == QEM_S_VERIFY_VALID ? QEM_W_VERIFY_NOT_ESTABLISHED : pending;
  const DWORD s = (f >> 24) & 0xF;
  // Half open: a check time equal to windowUntil is outside. The kind tests reject the empty times
  // that CqemDecideOcspAnswer passes when there is no window.
  const bool inWindow = windowFrom && windowUntil && windowFrom->GetKind() == 0 &&
                        windowUntil->GetKind() == 0 && windowFrom->IsNotLater(checkTime) &&
                        checkTime.IsEarlier(*windowUntil);
  const bool fresh = producedAt.IsNotEarlier(checkTime) != FALSE || inWindow;
  // Bit 0x800 blocks only together with 0x20 or 0x40, while any bit of 0x16 blocks alone.
  // "Revoked" needs no freshness; a "good" answer that passes goes on to the stricter test below.
  if ((!(f & 0x800) || !(f & 0x60)) && !(f & 0x16) && (s == 0 || s == 1) && (s == 1 || fresh)) {
    if (!(f & 0x1)) return open;
    if (s == 1) {
#ifdef QEM_CONNECTOR_BUILD
      return QEM_E_VERIFY_CERTIFICATE_FAILED;
#else
      // Revoked at 14:00 but checked as of 13:00 leaves the decision open; without a valid
      // revocation time the certificate counts as revoked.
      if (!revocationTime || revocationTime->GetKind() != 0 ||
          revocationTime->IsNotLater(checkTime))
        return QEM_E_VERIFY_CERTIFICATE_FAILED;
      return open;
#endif
    }
  }
  // Works out to 0x8001: of 0x4A001, the bits 0x2000 and 0x40000 are taken away again.
  constexpr DWORD kAllowedStatus = 0x4A001u & ~kQemOcspResponderUntrusted;
  // The responder word must have bit 0 and may otherwise carry only bits of 0x008B0081, the
  // complement of the mask.
  if (!(f & 0x1) || (f & ~kAllowedStatus) || !(a & 0x1) || (a & 0xFF74FF7Eu) || s != 0 || !fresh)
    return open;
  // Only these three pending values turn into "valid"; another one passes through unchanged, even
  // with a good answer.
  if (pending == QEM_S_VERIFY_VALID || pending == QEM_S_VERIFY_VALID_NOTE ||
      pending == QEM_W_VERIFY_NOT_ESTABLISHED)
    return QEM_S_VERIFY_VALID;
  return pending;
}

DWORD CqemDecideOcspAnswer(const CqemOcspResponse* response, const CqemTime* producedAt,
                           const CqemTime* checkTime, DWORD ocspFlags, DWORD responderFlags,
                           DWORD pending, bool withWindow) noexcept {
  const CqemTime empty;
  CqemTime from, until;
  // The result can be ignored: without a window both times stay empty, and freshness then rests on
  // producedAt alone.
  if (response && withWindow)
    (void)CqemOcspGoodWindow(*response, CqemOcspMaxAgeMinutes(), from, until);
  return CqemDecideOcspAnswerAt(response ? &response->m_revocationTime : nullptr,
                                producedAt ? *producedAt : empty, checkTime ? *checkTime : empty,
                                ocspFlags, responderFlags, pending, &from, &until);
}
