// The data files judged by the real module signature checker, and the checker missing.
#include "core/config/signed_data_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/registry.h"
#include "platform/suite/modsig/module_signature.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

class SignedDataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = qem::testing::TestTempDir() / "signed";
    fs::create_directories(m_dir);
    const std::string key = qem::testing::PkiFile(qem::testing::kRootRsaKey);
    Shell("openssl pkey -in '" + key + "' -pubout -out '" + (m_dir / "install.pem").string() + "'");
    HKEY settings = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kModSigSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &settings, nullptr),
              ERROR_SUCCESS);
    const std::string pem = (m_dir / "install.pem").string();
    RegSetValueExA(settings, kModSigKeyValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pem.c_str()),
                   static_cast<DWORD>(pem.size() + 1));
    RegCloseKey(settings);
    for (const char* name : {"qemOID.ini", "qemCertCRL.ini"}) {
      std::ofstream(m_dir / name) << "[2.5.4.3]\nengNN=commonName\n";
      Shell("openssl dgst -sha256 -sign '" + key + "' -out '" + (m_dir / name).string() +
            ".sig' '" + (m_dir / name).string() + "'");
    }
    std::ofstream(m_dir / "qemCertCRL.ini", std::ios::app) << "[added]\n";
  }

  fs::path m_dir;
};

TEST_F(SignedDataFiles, TheCheckersVerdictDecides) {
  CqemSignedDataFiles files;
  EXPECT_TRUE(files.MayRead((m_dir / "qemOID.ini").c_str()));
  EXPECT_FALSE(files.MayRead((m_dir / "qemCertCRL.ini").c_str())) << "changed after signing";
  EXPECT_FALSE(files.MayRead((m_dir / "missing.ini").c_str()));

  CqemString withZero;
  const std::string good = (m_dir / "qemOID.ini").string();
  ASSERT_EQ(withZero.SetBytes((good + std::string("\0.evil", 6)).data(),
                              static_cast<DWORD>(good.size() + 6)),
            1u);
  EXPECT_FALSE(files.MayRead(withZero)) << "the checker must see the path the reader opens";

  CqemString view;
  view.SetView(good.data(), static_cast<DWORD>(good.size()));
  EXPECT_TRUE(files.MayRead(view));
}

// Ends a death test's child process (a fresh run of this program under the threadsafe style,
// with its own temporary root), removing that root as the test main would have.
[[noreturn]] void ExitChild(bool ok) {
  std::error_code ignored;
  fs::remove_all(qem::testing::TestTempDir(), ignored);
  std::exit(ok ? 0 : 1);
}

// A checker library that cannot be found refuses every file, for the rest of the process: an
// instance looking in the default folder afterwards finds no checker either.
[[noreturn]] void CheckWithoutChecker(const std::string& folder, const std::string& file) {
  const CqemSignedDataFiles elsewhere(folder.c_str());
  const CqemSignedDataFiles installed;
  ExitChild(!elsewhere.MayRead(file.c_str()) && !installed.MayRead(file.c_str()));
}

TEST_F(SignedDataFiles, MissingCheckerRefusesEverything) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string folder = (m_dir / "nolib").string() + "/";
  fs::create_directories(folder);
  EXPECT_EXIT(CheckWithoutChecker(folder, (m_dir / "qemOID.ini").string()),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
