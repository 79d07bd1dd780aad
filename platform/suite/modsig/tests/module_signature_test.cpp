// qemModSig: a data file is accepted only with a detached signature by the installation's key.
#include "platform/suite/modsig/module_signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// ASSERT_EQ leaves only this function on failure; the calling test carries on with its next
// statement.
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Writes the signature to the file's path plus ".sig", where the checker looks for it, replacing
// an earlier one.
void Sign(const std::string& key, const fs::path& file) {
  Shell("openssl dgst -sha256 -sign '" + key + "' -out '" + file.string() + ".sig' '" +
        file.string() + "'");
}

// Stores the path with its terminating null, hence the size plus one. An empty path is stored with
// size 1, which KeyPath treats like a missing value, so it selects the default key file. The
// setting outlasts the test that made it.
void SetKeySetting(const std::string& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kModSigSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // EXPECT rather than ASSERT, so that the registry key is closed even when setting the value
  // fails.
  EXPECT_EQ(
      RegSetValueExA(key, kModSigKeyValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1)),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

class ModuleSignature : public ::testing::Test {
 protected:
  // Prepares the key files once for all tests, which must therefore leave install.pem, weak.key
  // and weak.pem unchanged.
  static void SetUpTestSuite() {
    s_dir = qem::testing::TestTempDir() / "modsig";
    fs::create_directories(s_dir);
    s_installKey = qem::testing::PkiFile(qem::testing::kRootRsaKey);
    s_otherKey = qem::testing::PkiFile(qem::testing::kSignerKey);
    Shell("openssl pkey -in '" + s_installKey + "' -pubout -out '" +
          (s_dir / "install.pem").string() + "'");
    // A well-formed RSA key whose only flaw is its size: 1024 bits against the required 2048.
    Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out '" +
          (s_dir / "weak.key").string() + "' 2>/dev/null");
    Shell("openssl pkey -in '" + (s_dir / "weak.key").string() + "' -pubout -out '" +
          (s_dir / "weak.pem").string() + "'");
  }

  void SetUp() override {
    m_library = LoadLibraryA("qemModSig.dll");
    ASSERT_TRUE(m_library);
    // The export is found by name and comes back untyped, so the alias in the header must match
    // its real signature.
    m_check =
        reinterpret_cast<QemModSigCheckFileFn>(GetProcAddress(m_library, "QemModSigCheckFile"));
    ASSERT_TRUE(m_check);
    // Set again before each test, because tests point the setting at other keys and do not all
    // restore it.
    SetKeySetting((s_dir / "install.pem").string());
  }
  void TearDown() override { FreeLibrary(m_library); }

  // Creates the file or replaces its content, and closes it before returning. A ".sig" file
  // already beside it stays as it is.
  fs::path DataFile(const std::string& name, const std::string& content) const {
    const fs::path path = s_dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static inline fs::path s_dir;
  static inline std::string s_installKey;
  static inline std::string s_otherKey;
  HMODULE m_library = nullptr;
  QemModSigCheckFileFn m_check = nullptr;
};

TEST_F(ModuleSignature, AcceptsOnlyAFileSignedByTheInstallationKey) {
  const fs::path signedFile = DataFile("qemOID.ini", "[2.5.4.3]\nengNN=commonName\n");
  Sign(s_installKey, signedFile);
  EXPECT_TRUE(m_check(signedFile.c_str()));
  // The checker turns backslashes into slashes before it appends ".sig", so both the file and its
  // signature are found.
  std::string windowsPath = signedFile.string();
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  EXPECT_TRUE(m_check(windowsPath.c_str())) << "backslashes separate folders";

  const fs::path modified = DataFile("modified.ini", "[2.5.4.3]\nengNN=commonName\n");
  Sign(s_installKey, modified);
  std::ofstream(modified, std::ios::app) << "engLN=extra\n";
  const fs::path unsignedFile = DataFile("unsigned.ini", "[a]\n");
  const fs::path otherKey = DataFile("other.ini", "[a]\n");
  Sign(s_otherKey, otherKey);
  const fs::path truncatedSig = DataFile("truncated.ini", "[a]\n");
  Sign(s_installKey, truncatedSig);
  // 100 bytes are neither empty nor over the size limit, so the cut signature is read and fails
  // only in the verification itself.
  fs::resize_file(truncatedSig.string() + ".sig", 100);
  const fs::path emptySig = DataFile("empty.ini", "[a]\n");
  // An empty signature is refused while it is being read, before the key is loaded.
  DataFile("empty.ini.sig", "");

  struct Case {
    const char* name;
    fs::path file;
    DWORD error;
  };
  // The folder case relies on the check for a regular file: on Linux a folder can be opened for
  // reading, so opening it does not fail. For "no .sig" the data file opens and the error comes
  // from opening its signature.
  const Case kCases[] = {
      {"modified after signing", modified, ERROR_INVALID_DATA},
      {"no .sig", unsignedFile, ERROR_FILE_NOT_FOUND},
      {"signed by another key", otherKey, ERROR_INVALID_DATA},
      {"signature cut", truncatedSig, ERROR_INVALID_DATA},
      {"signature empty", emptySig, ERROR_INVALID_DATA},
      {"file missing", s_dir / "missing.ini", ERROR_FILE_NOT_FOUND},
      {"a folder", s_dir, ERROR_INVALID_DATA},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cleared so that an error left by the case before cannot pass for this one's.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(m_check(c.file.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(m_check(""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The key is read again for every check: a key file rewritten in place, or another one named,
// counts at the next check, though the key it held before was just used.
TEST_F(ModuleSignature, AChangedKeyFileCountsAtTheNextCheck) {
  const fs::path file = DataFile("qemAlgCat.ini", "[General]\nVersion=2\n");
  Sign(s_installKey, file);
  // A copy, so that rewriting it leaves install.pem intact for the other tests.
  const fs::path key = s_dir / "rewritten.pem";
  Shell("cp '" + (s_dir / "install.pem").string() + "' '" + key.string() + "'");
  SetKeySetting(key.string());
  ASSERT_TRUE(m_check(file.c_str()));
  // The path stays the same and only the text changes. The checker compares the text it reads with
  // the cached one, parses the new key, and the earlier acceptance no longer applies because it
  // was tied to the old key object.
  Shell("openssl pkey -in '" + s_otherKey + "' -pubout -out '" + key.string() + "'");
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(m_check(file.c_str())) << "the key the file held before";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // The PEM frame is intact but its content is no public key, so parsing yields none and the
  // format error follows before any signature is verified.
  DataFile("rewritten.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  EXPECT_FALSE(m_check(file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
  // The file was forgotten when the other key failed, so this success comes from a full
  // verification.
  SetKeySetting((s_dir / "install.pem").string());
  EXPECT_TRUE(m_check(file.c_str()));
}

// An accepted file is remembered: a change of the file (in place, same size), of its signature or
// its replacement by another file still counts at the next check.
TEST_F(ModuleSignature, AChangedFileOrSignatureCountsAtTheNextCheck) {
  const fs::path file = DataFile("qemCertCRL.ini", "[General]\nVersion=1\n");
  Sign(s_installKey, file);
  ASSERT_TRUE(m_check(file.c_str()));
  // The first check records the acceptance; the second can be answered from that record. Both must
  // succeed before the changes below mean anything.
  ASSERT_TRUE(m_check(file.c_str()));
  {
    std::fstream inPlace(file, std::ios::in | std::ios::out | std::ios::binary);
    // Two bytes before the end is the "1" in front of the newline, so one byte changes and the
    // size does not. The block closes the stream before the next check.
    inPlace.seekp(-2, std::ios::end);
    inPlace << "2";
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(m_check(file.c_str())) << "rewritten in place, same size";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  Sign(s_installKey, file);
  EXPECT_TRUE(m_check(file.c_str())) << "signed again";
  // Only the signature changes here. The data file's stamp still fits the record, so the
  // comparison of the signature's bytes has to notice it.
  Sign(s_otherKey, file);
  EXPECT_FALSE(m_check(file.c_str())) << "a signature by another key";
  Sign(s_installKey, file);
  ASSERT_TRUE(m_check(file.c_str()));
  // The same length as the content it replaces. After the rename the path still has its own
  // ".sig", made for the old content, so verification fails.
  const fs::path other = DataFile("replacement.ini", "[General]\nVersion=9\n");
  fs::copy_file(file.string() + ".sig", other.string() + ".sig");
  fs::rename(other, file);
  EXPECT_FALSE(m_check(file.c_str())) << "another file renamed over it";
}

TEST_F(ModuleSignature, RefusesEverythingWithoutAUsableKey) {
  const fs::path file = DataFile("qemAlgCat.ini", "[General]\nVersion=1\n");
  Sign(s_installKey, file);
  const fs::path weakSigned = DataFile("weak.ini", "[General]\n");
  // Signed with the weak key itself, so the signature matches weak.pem and only the key's size can
  // cause the refusal.
  Sign((s_dir / "weak.key").string(), weakSigned);
  struct Case {
    const char* name;
    std::string keySetting;
    fs::path file;
    DWORD error;
  };
  // The private key file is readable PEM but holds no public key block, hence a format error and
  // not a missing file. The empty setting leads to the default key file in the installation
  // folder.
  const Case kCases[] = {
      {"key file missing", (s_dir / "missing.pem").string(), file, ERROR_FILE_NOT_FOUND},
      {"a private key, not a public one", s_installKey, file, ERROR_BAD_FORMAT},
      {"RSA key of 1024 bits", (s_dir / "weak.pem").string(), weakSigned, ERROR_BAD_FORMAT},
      {"the default key, not installed", "", file, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetKeySetting(c.keySetting);
    SetLastError(ERROR_SUCCESS);
    // The key is loaded before remembered acceptances are consulted, so a file accepted earlier is
    // refused too.
    EXPECT_FALSE(m_check(c.file.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
