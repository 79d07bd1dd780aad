// Folder options, CqemEnsureFolder and the registry key helpers.
#include "core/config/options_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/options_client.h"
#include "core/config/options_reg_key.h"
#include "core/config/tests/options_test_env.h"
#include "platform/os/path.h"
#include "platform/os/registry.h"

using options_test::Mode;
using options_test::OptionsTest;

namespace {

namespace fs = std::filesystem;

// Checks that the client's folder getters return a path ending in a separator and create the
// folder, in both file and server mode, and exercises CqemEnsureFolder and the registry key class
// directly. The parameterised fixture appends its own folder sections to the common store.
// Connected then puts the whole text into a script or into the registry, and the getters read it
// back through the client. The other tests use the plain fixture, since they need no mode. They
// all work below m_root and rely on SetUp having emptied the registry and the folders.
class FolderOptionsTest : public OptionsTest, public testing::WithParamInterface<Mode> {
 protected:
  // Folders as absolute paths without their separator, or empty. The script's reader takes the
  // first of two sections, the registry import the last: 0x30 changes in the registry only.
  std::string Extra() const {
    // The 0x30 section needs no "Type": importing merges it into the key the common store already
    // made, so the type 8 given there stays.
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000030]\n\"Value\"=\"" + m_root +
           "crl\"\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000031]\n\"Type\"=dword:"
           "00000008\n"
           "\"Value\"=\"" +
           m_root +
           "pkd\"\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000032]\n\"Type\"=dword:"
           "00000008\n"
           "\"Value\"=\"\"\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000033]\n\"Type\"=dword:"
           "00000008\n"
           "\"Value\"=\"\"\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000035]\n\"Type\"=dword:"
           "00000008\n"
           "\"Value\"=\"" +
           m_root + "protocols\"\n\n";
  }
};

// Expected paths may hold backslashes, as "Data\\CRLs\\" does, so they are converted before the
// file system sees them. A missing folder gives false.
bool IsFolder(const std::string& path) {
  return fs::is_directory(platform::NormalizeSeparators(path));
}

}  // namespace

TEST_P(FolderOptionsTest, FoldersExistAndEndInASeparator) {
  const bool file = GetParam() == Mode::File;
  auto client = Connected(GetParam(), {}, Extra());
  // Shared by the getters below, so each must replace what the one before it left.
  CqemString path;

  EXPECT_EQ(client->GetCrlFolder(path), QEM_S_OK);
#ifndef QEM_CONNECTOR_BUILD
  // File mode reads the common store's "%INSTALLDIR%Data\\CRLs\\", which becomes m_library +
  // "Data\CRLs\". It already ends in a separator, so none is added; the registry's "crl" gets its
  // "/".
  const std::string crl = file ? m_library + "Data\\CRLs\\" : m_root + "crl/";
#else
  // In file mode the connector answers a folder below the temporary one, whatever option 0x30
  // holds.
  const std::string crl = file ? m_temp + "qemData/CRLs/" : m_root + "crl/";
#endif
  EXPECT_STREQ(path.GetText(), crl.c_str());
  // SetUp makes only lib/, app/ and tmp/, so the getter itself must have created this folder.
  EXPECT_TRUE(IsFolder(crl));

  EXPECT_EQ(client->GetPkdFolder(path), QEM_S_OK);
  // Section 0x31 appears once in the store, so both modes give the same path.
  EXPECT_STREQ(path.GetText(), (m_root + "pkd/").c_str());
  EXPECT_TRUE(IsFolder(m_root + "pkd"));

  // An empty folder option: the script's reader finds nothing; the object answers an empty
  // text, which names no folder.
  EXPECT_EQ(client->GetTrustListFolder(path), file ? 0u : QEM_E_INVALID_PARAMETER);
  EXPECT_STREQ(path.GetText(), "/");

#ifndef QEM_CONNECTOR_BUILD
  // 51: empty or missing falls back to the documents folder, created only after a good read.
  EXPECT_EQ(client->GetAttributeCertificateFolder(path), file ? 0u : QEM_S_OK);
  EXPECT_STREQ(path.GetText(), (m_documents + "/AttributeCertificates/").c_str());
  // In file mode the path is still filled in, but the folder must not appear on disk.
  EXPECT_EQ(IsFolder(m_documents + "/AttributeCertificates"), !file);
  EXPECT_EQ(client->GetVerificationProtocolFolder(path), QEM_S_OK);
  EXPECT_STREQ(path.GetText(), (m_root + "protocols/").c_str());
  EXPECT_TRUE(IsFolder(m_root + "protocols"));
#endif
}

// The mode name ends the test's name after a '/', which SetUp turns into '_', so the two modes get
// separate folders.
INSTANTIATE_TEST_SUITE_P(Modes, FolderOptionsTest, testing::Values(Mode::File, Mode::Server),
                         options_test::ModeName);

TEST_F(OptionsTest, UnreadableFolderOptionsLeaveTheSeparator) {
#ifdef QEM_CONNECTOR_BUILD
  SetInstallDir(m_library);  // server mode: the connector's file mode always has a CRL folder
#endif
  CqemOptionsClient client(Places());  // no script, no object: nothing can be read
  // Starts with a text so that the test shows a failed read replaces it and does not leave it
  // standing.
  CqemString path("stale");
  EXPECT_EQ(client.GetCrlFolder(path), 0u);
  EXPECT_STREQ(path.GetText(), "/");
  EXPECT_EQ(client.GetPkdFolder(path), 0u);
  EXPECT_STREQ(path.GetText(), "/");
  EXPECT_EQ(client.GetTrustListFolder(path), 0u);
  EXPECT_STREQ(path.GetText(), "/");
}

TEST_F(OptionsTest, EnsureFolder) {
  // The temporary stream closes at the end of this statement, so the file exists before the first
  // case runs.
  std::ofstream(m_root + "plain") << "x";
  struct Case {
    const char* name;
    std::string path;
    DWORD rc;
    std::string created;  // checked when not empty
  };
  // The order matters: "already there" relies on a/b from the first case. The 0xEFFF codes carry a
  // Windows error in their low 16 bits: 0xB7 is 183, already exists, and 3 is path not found.
  const Case kCases[] = {
      {"three missing levels", m_root + "a/b/c/", QEM_S_OK, m_root + "a/b/c"},
      {"backslashes separate too", m_root + "x\\y\\z\\", QEM_S_OK, m_root + "x/y/z"},
      {"already there", m_root + "a/b", QEM_S_OK, m_root + "a/b"},
      {"a file in the way", m_root + "plain", 0xEFFF00B7u, ""},
      {"below a file", m_root + "plain/sub/", 0xEFFF0003u, ""},
      {"empty", "", QEM_E_INVALID_PARAMETER, ""},
      {"only a separator", "/", QEM_E_INVALID_PARAMETER, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CqemEnsureFolder(CqemString(c.path.c_str())), c.rc);
    if (!c.created.empty()) {
      EXPECT_TRUE(IsFolder(c.created));
    }
  }
}

TEST_F(OptionsTest, RegistryKeys) {
  ImportStore(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Probe]\n"
      "\"n\"=dword:0000002a\n\"t\"=\"text\"\n\"b\"=hex:01,02,03\n"
      "\"m\"=hex(7):61,00,00,00,00,00\n\"q\"=hex(b):01,00,00,00,00,00,00,00\n\n");
  CqemRegKey key;
  // Root 1 is HKEY_LOCAL_MACHINE, where the import above wrote; root 2, used further down, is
  // HKEY_CURRENT_USER.
  EXPECT_EQ(key.OpenRoot(1, "SOFTWARE\\Quillbox\\Probe"), QEM_S_OK);
  struct Case {
    const char* name;
    bool read;
    int kind;
    DWORD size;
  };
  // Sizes are in bytes and count terminators: "text" is 4 + 1 = 5. The multi-text is "a" and two
  // terminators, 3 in single-byte characters. A 64-bit number has no kind of its own and shares
  // kOther with a missing value, so only IsRead tells them apart.
  const Case kCases[] = {
      {"n", true, CqemRegValue::kNumber, 4}, {"t", true, CqemRegValue::kText, 5},
      {"b", true, CqemRegValue::kBinary, 3}, {"m", true, CqemRegValue::kMultiText, 3},
      {"q", true, CqemRegValue::kOther, 8},  {"missing", false, CqemRegValue::kOther, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CqemRegValue value = key.QueryValue(c.name);
    EXPECT_EQ(value.IsRead(), c.read);
    EXPECT_EQ(value.GetKind(), c.kind);
    EXPECT_EQ(value.GetSize(), c.size);
  }
  EXPECT_EQ(key.QueryValue("n").GetNumber(), 42u);
  EXPECT_STREQ(key.QueryValue("t").GetText().GetText(), "text");
  const CqemRegValue copy = key.QueryValue("b");
  const CqemRegValue copied(copy);
  // IsEqual answers with a result code, so equality is QEM_S_OK and not true.
  EXPECT_EQ(copied.GetData().IsEqual(copy.GetData()), QEM_S_OK);

  struct OpenCase {
    const char* name;
    int root;
    const char* path;
    DWORD rc;
  };
  // Again Windows errors in the low bits: 2 is file not found and 6 an invalid handle.
  const OpenCase kOpenCases[] = {
      {"unknown root", 5, "SOFTWARE", QEM_E_INVALID_PARAMETER},
      {"missing key", 1, "SOFTWARE\\Nobody", 0xEFFF0002u},
      {"a root the registry lacks", 4, "x", 0xEFFF0006u},
      {"a root itself", 2, "", QEM_S_OK},
  };
  for (const auto& c : kOpenCases) {
    SCOPED_TRACE(c.name);
    CqemRegKey other;
    EXPECT_EQ(other.OpenRoot(c.root, c.path), c.rc);
    // Close answers 0 even where OpenRoot failed and there was nothing to close.
    EXPECT_EQ(other.Close(), 0);
    EXPECT_EQ(other.Close(), 0);  // nothing open any more
  }

  // The manager's reset: HKCU\Software\Quillbox with everything below it.
  ImportStore(
      "Windows Registry Editor Version "
      "5.00\n\n[HKEY_CURRENT_USER\\Software\\Quillbox\\Options]\n\"0x00000002\"=\"eng\"\n");
  CqemRegKey software;
  // Comes before Open on purpose: without an open key the call is refused with a handle error.
  EXPECT_EQ(software.DeleteSubKey("Quillbox"), QEM_E_BAD_HANDLE);
  EXPECT_EQ(software.Open(2, CqemString("Software")), QEM_S_OK);
  EXPECT_EQ(software.DeleteSubKey(nullptr), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(software.DeleteSubKey("Quillbox"), QEM_S_OK);
  // The first deletion took the key and its Options subkey, so a second finds nothing.
  EXPECT_EQ(software.DeleteSubKey("Quillbox"), 0xEFFF0002u);
  HKEY gone = nullptr;
  // Asks the registry directly, so the check does not depend on the class under test.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillbox", 0, KEY_READ, &gone),
            ERROR_FILE_NOT_FOUND);
}
