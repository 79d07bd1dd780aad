// The OCSP decision: good only from a validated, trusted responder with a fresh answer.
#include <gtest/gtest.h>

#include "core/der/time_value.h"
#include "core/validation/ocsp_decision.h"
#include "platform/os/time.h"

namespace {

constexpr DWORD kGood = 0x21002FFFu;
constexpr DWORD kRevoked = 0xE1002004u;
constexpr DWORD kPending = 0xA1002005u;

TEST(OcspDecision, GoodNeedsATrustedResponder) {
  CqemTime check, before, after, revokedEarly, revokedLate;
  check.SetText("20250601000000Z");
  before.SetText("20250501000000Z");
  after.SetText("20250602000000Z");
  revokedEarly.SetText("20240101000000Z");
  revokedLate.SetText("20260101000000Z");
  const CqemTime empty;
  struct Case {
    const char* name;
    const CqemTime* revocation;
    const CqemTime* produced;
    DWORD f, a, pending, expected;
  } cases[] = {
      {"good, fresh, clean responder", &empty, &after, 0x1, 0x1, kPending, kGood},
      {"good with the module's no-check", &empty, &after, 0x1, 0x1, kGood, kGood},
      {"good, stale answer", &empty, &before, 0x1, 0x1, kPending, kPending},
      {"good, responder not checked", &empty, &after, 0x1, 0x0, kPending, kPending},
      {"good, responder lacks its list", &empty, &after, 0x1, 0x10001, kPending, kGood},
      {"good, responder revoked", &empty, &after, 0x1, 0x40001, kPending, kPending},
      {"unknown", &empty, &after, 0x02000001, 0x1, kPending, kPending},
      {"not checked", &empty, &after, 0x0, 0x1, kPending, kPending},
      {"revoked before the check time", &revokedEarly, &after, 0x01000001, 0x1, kPending, kRevoked},
      {"revoked without a time", &empty, &before, 0x01000001, 0x1, kPending, kRevoked},
      // untrusted or unvalidated responders never give a final good, even when the module
      // had said no check is needed
      {"responder not validated", &empty, &after, 0x2001, 0x1, kGood, kPending},
      {"responder not trustworthy", &empty, &after, 0x4001, 0x1, kGood, kPending},
      {"responder untrusted self-signed", &empty, &after, 0x40001, 0x1, kGood, kPending},
      {"failure stays", &empty, &after, 0x1, 0x1, 0xC0000000u, 0xC0000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CqemDecideOcspAnswerAt(c.revocation, *c.produced, check, c.f, c.a, c.pending),
              c.expected);
  }
#ifndef QEM_CONNECTOR_BUILD
  // The kernel build lets a revocation after the check time pass to the list.
  EXPECT_EQ(CqemDecideOcspAnswerAt(&revokedLate, after, check, 0x01000001, 0x1, kPending),
            kPending);
#endif
}

// A good answer produced before the check time counts for the check times of its window
// (thisUpdate up to, not including, nextUpdate); a revocation counts from its time on.
TEST(OcspDecision, AKeptAnswerServesItsWindow) {
  CqemTime check, thisUpdate, produced, nextUpdate, later, revoked;
  check.SetText("20250601120000Z");
  thisUpdate.SetText("20250601110000Z");
  produced.SetText("20250601110000Z");
  nextUpdate.SetText("20250601130000Z");
  later.SetText("20250601130000Z");
  revoked.SetText("20250601100000Z");
  const CqemTime empty;
  struct Case {
    const char* name;
    const CqemTime* revocation;
    const CqemTime& at;
    const CqemTime* from;
    const CqemTime* until;
    DWORD f, expected;
  } const cases[] = {
      {"good, inside the window", &empty, check, &thisUpdate, &nextUpdate, 0x1, kGood},
      {"good, at nextUpdate", &empty, later, &thisUpdate, &nextUpdate, 0x1, kPending},
      {"good, before thisUpdate", &empty, revoked, &thisUpdate, &nextUpdate, 0x1, kGood},
      {"good, no window", &empty, check, nullptr, nullptr, 0x1, kPending},
      {"good, window without an end", &empty, check, &thisUpdate, &empty, 0x1, kPending},
      {"revoked, after its revocation", &revoked, later, &empty, &empty, 0x01000001, kRevoked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        CqemDecideOcspAnswerAt(c.revocation, produced, c.at, c.f, 0x1, kPending, c.from, c.until),
        c.expected);
  }
}

// A check time of "now" carries milliseconds, an answer only whole seconds: an answer produced in
// the check time's own second is fresh, one a second before it is not.
TEST(OcspDecision, AnAnswerOfTheCheckTimesOwnSecondIsFresh) {
  const SYSTEMTIME utc{2025, 6, 0, 1, 12, 30, 15, 999};  // 1 June 2025, 12:30:15.999 UTC
  FILETIME fileTime;
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &fileTime));
  CqemTime check, sameSecond, secondBefore, revokedSameSecond;
  ASSERT_EQ(check.SetFileTime(fileTime), 0x21000001u);
  sameSecond.SetText("20250601123015Z");
  secondBefore.SetText("20250601123014Z");
  revokedSameSecond.SetText("20250601123015Z");
  ASSERT_TRUE(sameSecond.IsEarlier(check)) << "the check time keeps its milliseconds";
  const CqemTime empty;
  struct Case {
    const char* name;
    const CqemTime* revocation;
    const CqemTime* produced;
    DWORD f, expected;
  } cases[] = {
      {"good, produced in the same second", &empty, &sameSecond, 0x1, kGood},
      {"good, produced a second before", &empty, &secondBefore, 0x1, kPending},
      {"revoked in the same second", &revokedSameSecond, &sameSecond, 0x01000001, kRevoked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CqemDecideOcspAnswerAt(c.revocation, *c.produced, check, c.f, 0x1, kPending),
              c.expected);
  }
}

}  // namespace
