// The ignore list and the expiry warning of the registration pass.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "modules/validation/qemRegCert/card_preparation.h"
#include "platform/os/profile.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

// Exercises the ignore list, the expiry limits and the expiry warning with certificates from the
// test PKI and files under the test's temporary path. Expected values are derived from the
// certificates themselves, their SHA-1 thumbprints and end dates, so renewed test certificates
// need no change here. The warning test replays scripted dialog answers and reads the settings
// file after each step, so its calls depend on their order.
std::string PkiBytes(std::string_view name) {
  const auto bytes = qem::testing::ReadPkiFile(name);
  return {bytes.begin(), bytes.end()};
}

// notAfter of a DER certificate as seconds since the epoch.
std::time_t NotAfter(const std::string& der) {
  // d2i_X509 moves the pointer it is given past the parsed bytes, hence a separate variable.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())),
                                                &X509_free);
  std::tm tm{};
  EXPECT_EQ(ASN1_TIME_to_tm(X509_get0_notAfter(x.get()), &tm), 1);
  // The broken-down time is in UTC; mktime would read it as local time and shift the limits by the
  // zone's offset.
  return timegm(&tm);
}

std::string CertNotAfter(const std::string& file) {
  // Room for the longest value expected, "check"; a missing key or file reads as an empty text.
  char value[16] = {};
  (void)GetPrivateProfileStringA("WARNINGS", "CERTNOTAFTER", "", value, sizeof value, file.c_str());
  return value;
}

TEST(RegCertPreparation, IgnoreDropsOnlyTheExactValue) {
  // The values after the container are usage flags, key kind and registration flags. The third
  // certificate gets no line in the list, so it shows that unlisted ones stay.
  std::vector<CqemRegCertEntry> card{{PkiBytes(qem::testing::kCardCertDer), "R;1;SIG", 2, 2, 0},
                                     {PkiBytes(qem::testing::kSignerCertDer), "R;1;AUT", 2, 2, 0},
                                     {PkiBytes(qem::testing::kEncryptionCertDer), "R;1;ENC", 2, 1, 0}};
  const std::string ini = qem::testing::TempPath("qemSO.ini");
  // openssl's thumbprints of the first two: one "ignore", one "Ignore".
  const auto thumbprint = [](const std::string& der) {
    unsigned char digest[20];
    unsigned int size = 0;
    EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha1(), nullptr);
    // Forty digits and the terminator. Each snprintf writes two digits and a terminator that the
    // next one overwrites; the last starts at 38 and ends at index 40.
    char hex[41] = {};
    for (int i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex);
  };
  qem::testing::WriteWholeFile(ini, "[Certificates]\n" + thumbprint(card[0].der) + "=ignore\n" +
                                        thumbprint(card[1].der) + "=Ignore\n");
  // Copied beforehand, because dropping the first entry moves the others forward.
  const std::string kept = card[1].der;
  CqemDropIgnoredCertificates(card, ini);
  // Of three entries only the one with "ignore" goes. The former second, listed with a capital
  // "Ignore", is now at the front.
  ASSERT_EQ(card.size(), 2u);
  EXPECT_EQ(card[0].der, kept);
}

// 14 days and one second before the end is not "expiring", one second less is; after the end
// it has expired.
TEST(RegCertPreparation, ExpiryBoundaries) {
  const std::string der = PkiBytes(qem::testing::kCardCertDer);
  const std::vector<CqemRegCertEntry> card{{der, "R;1;SIG", 2, 2, 0}};
  // The times below are counted from this end date and passed in, so the test does not depend on
  // the clock.
  const std::time_t end = NotAfter(der);
  constexpr std::time_t kFourteenDays = 14 * 24 * 3600;
  struct ExpiryCase {
    const char* name;
    std::time_t now;
    bool expired, expiring;
  };
  // The moment of exactly 14 days and the end second itself are not covered; the cases lie one
  // second to either side.
  const ExpiryCase kCases[] = {
      {"14 days + 1 s left", end - kFourteenDays - 1, false, false},
      {"14 days - 1 s left", end - kFourteenDays + 1, false, true},
      {"1 s past the end", end + 1, true, false},
  };
  for (const auto& c : kCases) {
    // Names the case in the output when one of the checks fails.
    SCOPED_TRACE(c.name);
    const auto findings = CqemFindExpiry(card, c.now);
    EXPECT_EQ(findings.expired, c.expired);
    EXPECT_EQ(findings.expiring, c.expiring);
  }
}

// The warning is asked, its answer written; "no" stays silent until a pass finds nothing, which
// writes "check" again.
TEST(RegCertPreparation, WarningAnswersAreKeptPerCard) {
  const std::string file =
      CqemCardSettingsFile(qem::testing::TempPath("base"), "89490172300000000012");
  EXPECT_NE(file.find("/SmartCards/89490172300000000012/89490172300000000012.sc"),
            std::string::npos);
  std::string error;
  // Two steps, one for each time the question is expected: first yes, then no.
  auto script = platform::ui::DialogScript::Parse(
      "[Varentek Quillbox]\nbutton=IDYES\n[Varentek Quillbox]\nbutton=IDNO\n", error);
  // Stops here when the script does not parse, since the next line dereferences it.
  ASSERT_TRUE(script) << error;
  platform::ui::DialogScript::Activate(*script);
  CqemExpiryFindings soon;
  soon.expiring = true;
  CqemExpiryWarning(soon, file);
  EXPECT_EQ(CertNotAfter(file), "yes");
  // The stored "yes" lets the question come up again, which uses the second step.
  CqemExpiryWarning(soon, file);
  EXPECT_EQ(CertNotAfter(file), "no");
  CqemExpiryWarning(soon, file);  // "no": not asked again
  // Both answers are used up by the first two calls, and no failure may be recorded after the
  // third.
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
  // Findings with neither flag set stand for a card whose certificates are all in order.
  CqemExpiryWarning(CqemExpiryFindings{}, file);
  EXPECT_EQ(CertNotAfter(file), "check");
  // The script was activated for the whole process, so it is taken out again before other tests
  // run.
  platform::ui::DialogScript::Deactivate();
}

}  // namespace
