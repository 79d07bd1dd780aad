// CqemTime::FormatPdfDate under three zones, in winter and in summer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"

namespace {

// Puts the process into one time zone for a scope and restores the earlier TZ, or its absence, at
// the end.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    // Copied because the setenv below may invalidate the pointer from getenv.
    if (old) m_old = old;
    setenv("TZ", zone, 1);
    // Makes the C library take over the changed TZ.
    tzset();
  }
  ~ZoneScope() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool m_had = false;
  std::string m_old;
};

struct DateCase {
  const char* zone;
  const char* utc;  // the instant, as GeneralizedTime
  const char* expected;
};

// In Berlin 08:55:01 UTC is 09:55:01 in January (+01) and 10:55:01 in July (+02), so the offset
// must follow the date, not the day of the run. A zero offset is written with a minus sign.
const DateCase kDateCases[] = {
    {"Europe/Berlin", "20140103085501Z", "20140103095501+01'00'"},
    {"Europe/Berlin", "20140703085501Z", "20140703105501+02'00'"},
    {"America/New_York", "20140103145501Z", "20140103095501-05'00'"},
    {"America/New_York", "20140703135501Z", "20140703095501-04'00'"},
    {"UTC", "20140103095501Z", "20140103095501-00'00'"},
};

TEST(PdfDate, LocalTimeWithTheOffsetOfTheInstant) {
  for (const DateCase& c : kDateCases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
    ZoneScope zone(c.zone);
    CqemTime time;
    ASSERT_TRUE(CqemSucceeded(time.SetText(c.utc)));
    CqemString out;
    // Text already present must survive, since the date is appended.
    out.SetText("M:");
    EXPECT_EQ(time.FormatPdfDate(out, nullptr), QEM_S_OK);
    EXPECT_EQ(std::string(out.GetText(), out.GetLength()), std::string("M:") + c.expected);
  }
}

TEST(PdfDate, AnEmptyTimeOrAPatternAppendsNothing) {
  CqemString out;
  out.SetText("x");
  CqemTime empty;
  EXPECT_EQ(empty.FormatPdfDate(out, nullptr), QEM_E_INVALID_PARAMETER);
  CqemTime time;
  ASSERT_TRUE(CqemSucceeded(time.SetText("20140103095501Z")));
  // A pattern succeeds yet leaves the output as it was, unlike the empty time above, which is an
  // error.
  EXPECT_EQ(time.FormatPdfDate(out, "%d"), QEM_S_OK);
  EXPECT_EQ(std::string(out.GetText(), out.GetLength()), "x");
}

}  // namespace
