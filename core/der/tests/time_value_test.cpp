// CqemTime: UTCTime and GeneralizedTime texts in Berlin time, order across daylight-saving
// changes, texts, and the dates of a certificate against openssl.
#include "core/der/time_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/der_cursor.h"
#include "core/base/language_texts.h"
#include "core/der/tests/openssl_fixtures.h"
#include "core/der/tests/test_bytes.h"

namespace {

using qem::der::test::Bytes;
using qem::der::test::Hex;

// Runs a test in the zone Europe/Berlin (CET, CEST from the last Sunday of March to the last
// Sunday of October) and puts the previous zone back.
class TimeValue : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    m_hadZone = tz != nullptr;
    if (tz) m_oldZone = tz;
    setenv("TZ", "Europe/Berlin", 1);
  }
  void TearDown() override {
    if (m_hadZone)
      setenv("TZ", m_oldZone.c_str(), 1);
    else
      unsetenv("TZ");
  }

 private:
  bool m_hadZone = false;
  std::string m_oldZone;
};

// "YYYYMMDDhhmmss" of the UTC and of the local fields.
std::string UtcText(const CqemTime& t) {
  SYSTEMTIME u;
  if (t.GetUniversalTime(u) != QEM_S_OK) return "none";
  char text[64];
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", u.wYear, u.wMonth, u.wDay, u.wHour,
                u.wMinute, u.wSecond);
  return text;
}
std::string LocalText(const CqemTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", t.GetYear(), t.GetMonth(),
                t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond());
  return text;
}

TEST_F(TimeValue, ParsesUtcTimeAndGeneralizedTimeTexts) {
  struct Case {
    const char* text;
    DWORD result;
    const char* utc;    // expected UTC, or "none"
    const char* local;  // expected Berlin time
  } const kCases[] = {
      // UTCTime: the century switches above 49.
      {"991231235959Z", QEM_S_OK, "19991231235959", "20000101005959"},
      {"491231235959Z", QEM_S_OK, "20491231235959", "20500101005959"},
      {"500101000000Z", QEM_S_OK, "19500101000000", "19500101010000"},
      {"2401011200Z", QEM_S_OK, "20240101120000", "20240101130000"},  // 10 digits
      {"2407011200Z", QEM_S_OK, "20240701120000", "20240701140000"},  // summer
      {"240101120000+0100", QEM_S_OK, "20240101110000", "20240101120000"},
      // GeneralizedTime: winter and summer dates, zones and fractions.
      {"20240115093000Z", QEM_S_OK, "20240115093000", "20240115103000"},
      {"20510715120000Z", QEM_S_OK, "20510715120000", "20510715140000"},
      {"20240101120000", QEM_S_OK, "20240101110000", "20240101120000"},  // local time
      {"20240701120000", QEM_S_OK, "20240701100000", "20240701120000"},
      {"20240101120000+0100", QEM_S_OK, "20240101110000", "20240101120000"},
      {"20240101120000-0130", QEM_S_OK, "20240101133000", "20240101143000"},
      {"20240715120000+0200", QEM_S_OK, "20240715100000", "20240715120000"},
      {"20240101120000.5Z", QEM_S_OK, "20240101120000", "20240101130000"},
      {"20240715120000,123Z", QEM_S_OK, "20240715120000", "20240715140000"},
      {"20240101120000.25", QEM_S_OK, "20240101110000", "20240101120000"},
      {"20240229120000Z", QEM_S_OK, "20240229120000", "20240229130000"},
      {"20240101120000Zanything", QEM_S_OK, "20240101120000", "20240101130000"},
      // Around the changes: the last second of summer time and the first of winter time.
      {"20241027005959Z", QEM_S_OK, "20241027005959", "20241027025959"},
      {"20241027010000Z", QEM_S_OK, "20241027010000", "20241027020000"},
      {"20240331010000Z", QEM_S_OK, "20240331010000", "20240331030000"},
      // Not times: 0.
      {"", 0, "none", "00000000000000"},
      {"12", 0, "none", "00000000000000"},
      {"2401011200000", 0, "none", "00000000000000"},  // 13 digits
      {"202401011200000Z", 0, "none", "00000000000000"},
      {"2024-01-01", 0, "none", "00000000000000"},
      {"20240101120000+01x0", 0, "none", "00000000000000"},
      {"20240101120000.5.5Z", 0, "none", "00000000000000"},
      {"20240101 120000Z", 0, "none", "00000000000000"},
      // Dates and offsets that do not exist: 0xE100FFFC.
      {"20230229120000Z", QEM_E_INVALID_PARAMETER, "none", "00000000000000"},
      {"20240101120000+2400", QEM_E_INVALID_PARAMETER, "none", "00000000000000"},
      {"20241301120000Z", QEM_E_INVALID_PARAMETER, "none", "00000000000000"},
      {"240000000000Z", QEM_E_INVALID_PARAMETER, "none", "00000000000000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CqemTime t;
    EXPECT_EQ(t.SetText(c.text), c.result);
    EXPECT_EQ(t.GetKind(), c.result == QEM_S_OK ? 0 : 1);
    EXPECT_EQ(UtcText(t), c.utc);
    EXPECT_EQ(LocalText(t), c.local);
  }
  CqemTime none;
  EXPECT_EQ(none.GetKind(), 2);
  EXPECT_EQ(none.SetText(nullptr), 0u);
  EXPECT_EQ(none.GetKind(), 1);
}

TEST_F(TimeValue, OrderFollowsTheInstantsAcrossDaylightSavingChanges) {
  // 02:59:59 summer time comes before 02:00:00 winter time of the same night.
  CqemTime summer, winter;
  ASSERT_EQ(summer.SetText("20241027005959Z"), QEM_S_OK);
  ASSERT_EQ(winter.SetText("20241027010000Z"), QEM_S_OK);
  EXPECT_GT(LocalText(summer), LocalText(winter));  // the clock reads later
  EXPECT_EQ(summer.Compare(winter), -1);
  EXPECT_EQ(winter.Compare(summer), 1);
  EXPECT_TRUE(summer.IsEarlier(winter));
  EXPECT_TRUE(winter.IsLater(summer));
  EXPECT_TRUE(summer.IsNotLater(summer));
  EXPECT_TRUE(summer.IsNotEarlier(summer));
  EXPECT_FALSE(summer.IsLater(winter));

  // A zone offset and the same instant in Z are equal.
  CqemTime offset;
  ASSERT_EQ(offset.SetText("20241027025959+0200"), QEM_S_OK);
  EXPECT_EQ(offset.Compare(summer), 0);

  CqemTime empty, failed, otherEmpty;
  failed.SetText("nonsense");
  EXPECT_EQ(empty.Compare(summer), -1);
  EXPECT_EQ(summer.Compare(failed), 1);
  EXPECT_EQ(empty.Compare(failed), 0);
  EXPECT_EQ(empty.Compare(otherEmpty), 0);
}

TEST_F(TimeValue, Formats) {
  SYSTEMTIME local{};
  local.wYear = 2024;
  local.wMonth = 3;
  local.wDay = 5;
  local.wHour = 8;
  local.wMinute = 7;
  local.wSecond = 6;
  CqemTime t;
  ASSERT_EQ(t.SetSystemTime(local), QEM_S_OK);
  CqemString out("x ");
  EXPECT_EQ(t.Format(out, "%d.%m.%Y %H:%M:%S"), QEM_S_OK);
  EXPECT_STREQ(out.GetText(), "x 5.3.2024 08:07:06");
  out.SetText("");
  EXPECT_EQ(t.Format(out, nullptr), QEM_S_OK);
  EXPECT_STREQ(out.GetText(), "20240305070706Z");
  out.SetText("");
  EXPECT_EQ(t.Format(out, ""), QEM_S_OK);
  EXPECT_STREQ(out.GetText(), "5.3.2024 08:07:06 (UTC: 5.3.2024 07:07:06)");
  out.SetText("");
  EXPECT_EQ(t.Format(out, "%Y"), QEM_S_OK);
  EXPECT_STREQ(out.GetText(), "");

  ASSERT_EQ(t.SetText("20240715120000Z"), QEM_S_OK);
  EXPECT_EQ(t.Format(out, ""), QEM_S_OK);
  EXPECT_STREQ(out.GetText(), "15.7.2024 14:00:00 (UTC: 15.7.2024 12:00:00)");

  // The zone label comes from the language modules when they have text 5439.
  struct ZoneLabel final : CqemLanguageTexts {
    DWORD FindText(DWORD number, CqemString& text) const noexcept override {
      if (number != 5439) return 0;
      text.SetText("Weltzeit");
      return QEM_S_OK;
    }
    DWORD GetLanguageCode(CqemString&) const noexcept override { return 0; }
  } label;
  CqemSetLanguageTexts(&label);
  out.SetText("");
  EXPECT_EQ(t.Format(out, ""), QEM_S_OK);
  CqemSetLanguageTexts(nullptr);
  EXPECT_STREQ(out.GetText(), "15.7.2024 14:00:00 (Weltzeit: 15.7.2024 12:00:00)");

  CqemTime empty;
  out.SetText("kept");
  EXPECT_EQ(empty.Format(out, nullptr), QEM_E_INVALID_PARAMETER);
  EXPECT_STREQ(out.GetText(), "kept");

  SYSTEMTIME bad = local;
  bad.wMonth = 13;
  EXPECT_EQ(t.SetSystemTime(bad), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(t.GetKind(), 1);
}

TEST_F(TimeValue, FileTimesDaysAndNow) {
  CqemTime t;
  ASSERT_EQ(t.SetText("20240330120000Z"), QEM_S_OK);
  EXPECT_EQ(t.AddDays(1), QEM_S_OK);  // 24 hours, across the change to summer time
  EXPECT_EQ(UtcText(t), "20240331120000");
  EXPECT_EQ(LocalText(t), "20240331140000");
  EXPECT_EQ(t.AddDays(-366), QEM_S_OK);
  EXPECT_EQ(UtcText(t), "20230331120000");
  CqemTime empty;
  EXPECT_EQ(empty.AddDays(1), QEM_E_INVALID_PARAMETER);

  // 2024-01-01 00:00:00 UTC as a FILETIME.
  const ULONGLONG ticks = 133485408000000000ULL;
  const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  EXPECT_EQ(t.SetFileTime(ft), QEM_S_OK);
  EXPECT_EQ(UtcText(t), "20240101000000");
  EXPECT_EQ(LocalText(t), "20240101010000");
  const FILETIME tooLarge{0, 0x80000000};
  EXPECT_EQ(t.SetFileTime(tooLarge), 0u);
  EXPECT_EQ(t.GetKind(), 1);

  const CqemTime now = CqemTime::GetCurrentLocalTime();
  EXPECT_EQ(now.GetKind(), 0);
  CqemTime certified;
  ASSERT_EQ(certified.SetText("20240115093000Z"), QEM_S_OK);
  EXPECT_TRUE(now.IsLater(certified));
}

TEST_F(TimeValue, ReadsDerElements) {
  // Validity ::= SEQUENCE { UTCTime 240115093000Z, GeneralizedTime 20510715120000Z }
  const CqemString validity =
      Bytes(Hex("30 20 17 0D") + "240115093000Z" + Hex("18 0F") + "20510715120000Z");
  CqemTime first(validity);  // a SEQUENCE: its first element
  EXPECT_EQ(UtcText(first), "20240115093000");

  CqemDerCursor c;
  ASSERT_EQ(validity.ReadTlv(c), 0x30);
  CqemTime t;
  EXPECT_EQ(t.ReadDer(validity, &c), QEM_S_OK);  // the element inside the SEQUENCE
  EXPECT_EQ(UtcText(t), "20240115093000");
  CqemDerCursor inner;
  inner.SetToElement(c);
  ASSERT_EQ(validity.ReadTlv(inner), 23);
  ASSERT_EQ(validity.ReadTlv(inner), 24);
  CqemString notAfter;
  ASSERT_EQ(validity.GetTlv(notAfter, inner), 1u);
  EXPECT_EQ(t.ReadDer(notAfter), QEM_S_OK);
  EXPECT_EQ(LocalText(t), "20510715140000");

  // A SEQUENCE that does not start with a time.
  EXPECT_EQ(t.ReadDer(Bytes(Hex("30 03 02 01 05"))), 0u);
  EXPECT_EQ(t.GetKind(), 1);

  // Another element: its content under the cursor is read as text ([0] IMPLICIT time).
  const CqemString tagged = Bytes(Hex("80 0F") + "20240101120000Z");
  CqemDerCursor tc;
  ASSERT_EQ(tagged.ReadTlv(tc), 0x80);
  EXPECT_EQ(t.ReadDer(tagged, &tc), QEM_S_OK);
  EXPECT_EQ(UtcText(t), "20240101120000");
  // Without a cursor the whole string is the text.
  EXPECT_EQ(t.ReadDer(Bytes("20240101120000Z")), QEM_S_OK);
  EXPECT_EQ(UtcText(t), "20240101120000");
  // A cut element.
  EXPECT_EQ(t.ReadDer(Bytes(Hex("17 0D") + "2401")), 0u);
}

// notBefore and notAfter of the test certificate against `openssl x509 -dates`, and their
// Berlin times against `date`.
TEST_F(TimeValue, CertificateDatesMatchOpenssl) {
  using qem::der::test::GetFixtures;
  using qem::der::test::RunCommand;
  using qem::der::test::ShellQuote;
  const CqemString der = Bytes(qem::testing::ReadWholeFile(GetFixtures().certificate));

  // Certificate { tbsCertificate { [0] version, serial, signature, issuer, validity, ... } }
  CqemDerCursor certificate;
  ASSERT_EQ(der.ReadTlv(certificate), 0x30);
  CqemDerCursor tbs;
  tbs.SetToElement(certificate);
  ASSERT_EQ(der.ReadTlv(tbs), 0x30);
  CqemDerCursor field;
  field.SetToElement(tbs);
  for (LONG expected : {0xA0, 0x02, 0x30, 0x30}) ASSERT_EQ(der.ReadTlv(field), expected);
  ASSERT_EQ(der.ReadTlv(field), 0x30);  // validity
  CqemDerCursor validity;
  validity.SetToElement(field);
  CqemTime notBefore, notAfter;
  ASSERT_EQ(der.ReadTlv(validity), 23);
  CqemString element;
  ASSERT_EQ(der.GetTlv(element, validity), 1u);
  ASSERT_EQ(notBefore.ReadDer(element), QEM_S_OK);
  ASSERT_EQ(der.ReadTlv(validity), 24);
  ASSERT_EQ(der.GetTlv(element, validity), 1u);
  ASSERT_EQ(notAfter.ReadDer(element), QEM_S_OK);

  int status = 0;
  const std::string dates = RunCommand(
      "openssl x509 -noout -dates -in " + ShellQuote(GetFixtures().certificatePem), &status);
  ASSERT_EQ(status, 0);
  for (const auto& [name, time] : {std::pair{"notBefore=", &notBefore}, {"notAfter=", &notAfter}}) {
    SCOPED_TRACE(name);
    const auto start = dates.find(name);
    ASSERT_NE(start, std::string::npos);
    const std::string text = dates.substr(start + std::strlen(name),
                                          dates.find('\n', start) - start - std::strlen(name));
    const std::string utc = RunCommand("TZ=UTC date -d " + ShellQuote(text) + " +%Y%m%d%H%M%S");
    const std::string berlin =
        RunCommand("TZ=Europe/Berlin date -d " + ShellQuote(text) + " +%Y%m%d%H%M%S");
    EXPECT_EQ(UtcText(*time) + "\n", utc);
    EXPECT_EQ(LocalText(*time) + "\n", berlin);
  }
  EXPECT_EQ(LocalText(notBefore), "20240115103000");  // winter
  EXPECT_EQ(LocalText(notAfter), "20510715140000");   // summer
}

}  // namespace
