// The cover-sheet key read from the settings in the test program's private registry.
#include <gtest/gtest.h>

#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "tender/signer/lib/certdlg/soft_key_settings.h"

namespace {

using namespace tenmark;

TEST(SoftKeySettings, ReadsTheImageAndPasswordFromTheSettings) {
  const std::string p12 = qem::testing::TempPath("soft_key.p12");
  const auto made = qem::testing::RunCommand(
      {"openssl", "pkcs12", "-export", "-legacy", "-inkey", qem::testing::PkiFile(qem::testing::kSignerKey), "-in",
       qem::testing::PkiFile(qem::testing::kSignerCert), "-passout", "pass:731905", "-out", p12});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const QString hex = QString::fromLatin1(QByteArray::fromStdString(qem::testing::ReadWholeFile(p12)).toHex());
  const VSettings settings("pelmoware", "ten-mark", 1);
  SoftKey key;
  int error = -1;
  EXPECT_FALSE(readSoftKeyFromSettings(key, settings, &error));  // no built-in key
  EXPECT_EQ(error, SoftKey::kNoPfx);
  ASSERT_TRUE(settings.writeEntry(kSoftKeySetting, hex));
  EXPECT_FALSE(readSoftKeyFromSettings(key, settings, &error));  // no password yet
  ASSERT_TRUE(settings.writeEntry(kSoftKeyPasswordSetting, "731905"));
  EXPECT_TRUE(readSoftKeyFromSettings(key, settings, &error));
  EXPECT_EQ(error, 0);
  EXPECT_NE(key.certificate().object, nullptr);
  ASSERT_TRUE(settings.writeEntry(kSoftKeyPasswordSetting, "000000"));
  EXPECT_FALSE(readSoftKeyFromSettings(key, settings, &error));
  EXPECT_EQ(error, SoftKey::kKeyUnreadable);
  ASSERT_TRUE(settings.writeEntry(kSoftKeySetting, "not hex"));
  EXPECT_FALSE(readSoftKeyFromSettings(key, settings, &error));
  EXPECT_EQ(error, SoftKey::kNoPfx);
  EXPECT_EQ(key.certificate().object, nullptr);
}

}  // namespace
