// Data\qemCertCRL.ini look-ups over a written file, digests computed by openssl dgst.
#include "core/config/install_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/base/result_codes.h"
#include "core/ident/data_files.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

std::string Sha512Of(const std::string& path) {
  FILE* pipe = popen(("openssl dgst -sha512 -r '" + path + "'").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run openssl");
  char line[256] = {};
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  if (!read) throw std::runtime_error("no digest");
  std::string hex(line, 128);
  for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return hex;
}

CqemString FileBytes(const std::string& path) {
  const std::string bytes = qem::testing::ReadWholeFile(path);
  CqemString out;
  EXPECT_EQ(out.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  return out;
}

// Both certificates are looked up under one subject text, as two CAs of one name would be.
constexpr char kSubject[] = "C=DE\r\nO=Quillbox Test\r\nCN=Quillbox Test CA\r\n";
constexpr char kSection[] = "C=DE,O=Quillbox Test,CN=Quillbox Test CA";

class InstallFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = qem::testing::TempPath("install/");
    std::filesystem::create_directories(m_dir + "Data");
    m_erika = FileBytes(qem::testing::PkiFile(qem::testing::kSignerCertDer));
    m_max = FileBytes(qem::testing::PkiFile(qem::testing::kRevokedSignerCertDer));
    m_root = FileBytes(qem::testing::PkiFile(qem::testing::kRootRsaCertDer));
    const std::string erika = Sha512Of(qem::testing::PkiFile(qem::testing::kSignerCertDer));
    const std::string max = Sha512Of(qem::testing::PkiFile(qem::testing::kRevokedSignerCertDer));
    const std::string root = Sha512Of(qem::testing::PkiFile(qem::testing::kRootRsaCertDer));
    std::string grouped;  // the root's digest in groups of eight, as people write it
    for (size_t i = 0; i < root.size(); i += 8) grouped += root.substr(i, 8) + " ";
    std::string lower = max;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

    std::ofstream ini(m_dir + "Data/qemCertCRL.ini", std::ios::trunc);
    ini << "; installation settings of single CA certificates\r\n";
    // More section names than the first buffer holds, so the look-up has to grow it.
    for (int i = 0; i < 120; ++i)
      ini << "[C=DE,O=Filler,CN=Filler CA number " << i << "]\r\nFolder=filler\r\n";
    ini << "[#1 " << kSection << "]\r\nDigestSHA512=" << erika
        << "\r\nFolder=erika_crls\r\nXSigG=1\r\nXOCSP=\r\n"
        << "[#2 " << kSection << "]\r\nDigestSHA512=" << lower << "\r\nFolder=max_lower\r\n"
        << "[#3 " << kSection << "]\r\nDigestSHA512=" << max
        << "\r\nFolder=max_crls\r\nXOCSP=zz\r\n"
        << "[#4  " << kSection << "]\r\nDigestSHA512=" << erika << "\r\nXOCSP=3\r\n"
        << "[" << kSection << "]\r\nDigestSHA512=" << grouped
        << "\r\nFolder=root_crls\r\nXKeyUsage=0x1\r\n"
        << "[C=DE,O=Quillbox Test]\r\nDigestSHA512=" << root << "\r\nFolder=wrong_subject\r\n";
    m_files = std::make_unique<CqemFixedDataFiles>(true, m_dir.c_str());
    CqemSetDataFiles(m_files.get());
  }
  void TearDown() override { CqemSetDataFiles(nullptr); }

  std::string m_dir;
  std::unique_ptr<CqemFixedDataFiles> m_files;
  CqemString m_erika, m_max, m_root;
};

TEST_F(InstallFileTest, SectionsAreToldApartByTheirDigest) {
  struct Case {
    const char* name;
    const CqemString* image;
    const char* key;
    DWORD rc;
    const char* value;
  };
  const Case cases[] = {
      {"erika: #1 by its digest", &m_erika, "Folder", QEM_S_OK, "erika_crls"},
      {"max: #2 lower-case digest skipped, #3 matches", &m_max, "Folder", QEM_S_OK, "max_crls"},
      {"root: a digest in groups matches", &m_root, "Folder", QEM_S_OK, "root_crls"},
      {"empty in #1, found in #4", &m_erika, "XOCSP", QEM_S_OK, "3"},
      {"key in no matching section", &m_erika, "XKeyUsage", 0, nullptr},
      {"the subject must match too", &m_root, "Issuer2Hex", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemString out("untouched");
    EXPECT_EQ(CqemFindInstallFileValue(CqemString(kSubject), *c.image, c.key, out), c.rc);
    EXPECT_STREQ(out.GetText(), c.value ? c.value : "untouched");
  }
  // The section name comes from the rendered text with LF alone just as well.
  CqemString out;
  EXPECT_EQ(CqemFindInstallFileValue(CqemString("C=DE\nO=Quillbox Test\nCN=Quillbox Test CA\n"),
                                     m_root, "Folder", out),
            QEM_S_OK);
  // The root's image is under another subject text: no match.
  EXPECT_EQ(
      CqemFindInstallFileValue(CqemString("C=DE\r\nO=Quillbox Test\r\n"), m_erika, "Folder", out),
      0u);
}

TEST_F(InstallFileTest, NumbersReadAsHex) {
  DWORD number = 77;
  EXPECT_EQ(CqemFindInstallFileNumber(CqemString(kSubject), m_erika, "XSigG", &number), QEM_S_OK);
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(CqemFindInstallFileNumber(CqemString(kSubject), m_erika, "XOCSP", &number), QEM_S_OK);
  EXPECT_EQ(number, 3u);
  EXPECT_EQ(CqemFindInstallFileNumber(CqemString(kSubject), m_root, "XKeyUsage", &number),
            QEM_S_OK);
  EXPECT_EQ(number, 1u);
  number = 77;
  EXPECT_EQ(CqemFindInstallFileNumber(CqemString(kSubject), m_max, "XOCSP", &number), QEM_S_OK);
  EXPECT_EQ(number, 77u);  // "zz" is no number
  EXPECT_EQ(CqemFindInstallFileNumber(CqemString(kSubject), m_max, "XSigG", &number), 0u);
  EXPECT_EQ(number, 77u);
  EXPECT_EQ(CqemFindInstallFileNumber(CqemString(kSubject), m_erika, "XSigG", nullptr), QEM_S_OK);
}

TEST_F(InstallFileTest, RefusedOrMissingFileHasNoSections) {
  CqemString out;
  CqemFixedDataFiles refusing(false, m_dir.c_str());
  CqemSetDataFiles(&refusing);
  EXPECT_EQ(CqemFindInstallFileValue(CqemString(kSubject), m_erika, "Folder", out), 0u);
  CqemFixedDataFiles elsewhere(true, (m_dir + "nowhere/").c_str());
  CqemSetDataFiles(&elsewhere);
  EXPECT_EQ(CqemFindInstallFileValue(CqemString(kSubject), m_erika, "Folder", out), 0u);
  EXPECT_EQ(CqemFindInstallFileValue(CqemString(kSubject), m_erika, "", out),
            QEM_E_INVALID_PARAMETER);
}

}  // namespace
