// The kit's security entries: opening files encrypted by qpdf with the right, the owner's and
// wrong passwords, files that are no PDF, unknown objects, and the count of live objects.
#include "platform/pdfkit/pdf_secure.h"

#include <gtest/gtest.h>

#include "platform/os/library.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

class PdfSecure : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = LoadLibraryA("PdfSecureAPI.dll");
    ASSERT_NE(m_library, nullptr);
    create = reinterpret_cast<PdfSecureCreateObjectFn>(GetProcAddress(m_library, "_PdfSecureCreateObject@0"));
    open = reinterpret_cast<PdfSecureOpenAFn>(GetProcAddress(m_library, "_PdfSecureOpenA@12"));
    close = reinterpret_cast<PdfSecureCloseFn>(GetProcAddress(m_library, "_PdfSecureClose@4"));
    destroy = reinterpret_cast<PdfSecureDestroyObjectFn>(GetProcAddress(m_library, "_PdfSecureDestroyObject@4"));
    count = reinterpret_cast<PdfSecureObjectCountFn>(GetProcAddress(m_library, "PdfSecureObjectCount"));
    ASSERT_TRUE(create && open && close && destroy && count);
    m_before = count();
  }
  void TearDown() override {
    if (count) {
      EXPECT_EQ(count(), m_before) << "a kit object was left behind";
    }
    if (m_library) FreeLibrary(m_library);
  }

  // A one-page PDF written by hand, encrypted by qpdf with the user password and the key.
  static std::string Encrypted(const std::string& name, const std::string& user, const std::string& key) {
    static const std::string plain = [] {
      const std::string path = qem::testing::TempPath("plain.pdf");
      const std::string body =
          "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
          "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
      const std::string xref = "xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n";
      qem::testing::WriteWholeFile(path, body + xref + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" +
                                             std::to_string(body.size()) + "\n%%EOF\n");
      return path;
    }();
    const std::string path = qem::testing::TempPath(name);
    std::vector<std::string> args = {"qpdf", "--allow-weak-crypto", "--encrypt", user, "owner-secret", key};
    if (key == "128") args.push_back("--use-aes=n");
    for (const char* tail : {"--", plain.c_str(), path.c_str()}) args.push_back(tail);
    const auto made = qem::testing::RunCommand(args);
    EXPECT_TRUE(made.exitCode == 0 || made.exitCode == 3) << made.output;
    return path;
  }

  PdfSecureCreateObjectFn create = nullptr;
  PdfSecureOpenAFn open = nullptr;
  PdfSecureCloseFn close = nullptr;
  PdfSecureDestroyObjectFn destroy = nullptr;
  PdfSecureObjectCountFn count = nullptr;

 private:
  HMODULE m_library = nullptr;
  DWORD m_before = 0;
};

TEST_F(PdfSecure, OpensWithTheRightPasswordsOnly) {
  const std::string rc4 = Encrypted("rc4.pdf", "", "128");
  const std::string aes = Encrypted("aes.pdf", "user-secret", "256");
  const std::string noPdf = qem::testing::TempPath("note.txt");
  qem::testing::WriteWholeFile(noPdf, "just text\n");
  struct Case {
    const char* name;
    std::string path;
    const char* password;
    BOOL opened;
  };
  const Case kCases[] = {
      {"RC4, empty user password", rc4, "", TRUE},
      {"RC4, null password", rc4, nullptr, TRUE},
      {"AES-256, user password", aes, "user-secret", TRUE},
      {"AES-256, owner password", aes, "owner-secret", TRUE},
      {"AES-256, wrong password", aes, "wrong", FALSE},
      {"AES-256, no password", aes, "", FALSE},
      {"not a PDF", noPdf, "", FALSE},
      {"missing file", qem::testing::TempPath("missing.pdf"), "", FALSE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const DWORD object = create();
    ASSERT_NE(object, 0u);
    EXPECT_EQ(open(object, c.path.c_str(), c.password), c.opened);
    EXPECT_TRUE(close(object));
    destroy(object);
  }
}

TEST_F(PdfSecure, UnknownObjectsAreRefusedAndCounted) {
  const DWORD before = count();
  const DWORD a = create();
  const DWORD b = create();
  EXPECT_NE(a, b);
  EXPECT_EQ(count(), before + 2);
  destroy(a);
  EXPECT_EQ(count(), before + 1);
  EXPECT_FALSE(open(a, "x.pdf", "")) << "a destroyed object";
  EXPECT_FALSE(close(a));
  EXPECT_FALSE(open(b, nullptr, ""));
  EXPECT_FALSE(open(0, "x.pdf", ""));
  destroy(0);
  destroy(b);
  EXPECT_EQ(count(), before);
}

TEST_F(PdfSecure, ObjectKeysTurnBytesBackAndForth) {
  auto* library = LoadLibraryA("PdfSecureAPI.dll");
  ASSERT_NE(library, nullptr);
  const auto select = reinterpret_cast<PdfSecureSetObjectFn>(GetProcAddress(library, "PdfSecureSetObject"));
  const auto encrypt = reinterpret_cast<PdfSecureEncryptFn>(GetProcAddress(library, "PdfSecureEncrypt"));
  const auto decrypt = reinterpret_cast<PdfSecureDecryptFn>(GetProcAddress(library, "PdfSecureDecrypt"));
  ASSERT_TRUE(select && encrypt && decrypt);
  const std::string plainText = "plain bytes of object 7";
  EXPECT_FALSE(select(0, 7, 0)) << "an unknown object";
  {
    // RC4: the same call both ways, and the key depends on the object.
    const DWORD object = create();
    ASSERT_TRUE(open(object, Encrypted("rc4-keys.pdf", "", "128").c_str(), ""));
    EXPECT_FALSE(select(object, 0, 0)) << "no object 0";
    ASSERT_TRUE(select(object, 7, 0));
    std::string bytes = plainText;
    ASSERT_TRUE(encrypt(object, bytes.data(), static_cast<DWORD>(bytes.size())));
    EXPECT_NE(bytes, plainText);
    std::string other = plainText;
    ASSERT_TRUE(select(object, 8, 0));
    ASSERT_TRUE(encrypt(object, other.data(), static_cast<DWORD>(other.size())));
    EXPECT_NE(other, bytes);
    ASSERT_TRUE(select(object, 7, 0));
    DWORD length = static_cast<DWORD>(bytes.size());
    ASSERT_TRUE(decrypt(object, bytes.data(), &length, FALSE));
    EXPECT_EQ(bytes, plainText);
    destroy(object);
  }
  {
    // AES cannot work in place; decryption of a block shorter than IV and one block is refused.
    const DWORD object = create();
    ASSERT_TRUE(open(object, Encrypted("aes-keys.pdf", "", "256").c_str(), ""));
    ASSERT_TRUE(select(object, 7, 0));
    std::string bytes = plainText;
    EXPECT_FALSE(encrypt(object, bytes.data(), static_cast<DWORD>(bytes.size())));
    DWORD length = 20;
    EXPECT_FALSE(decrypt(object, bytes.data(), &length, TRUE));
    EXPECT_EQ(bytes, plainText);
    destroy(object);
  }
  FreeLibrary(library);
}

}  // namespace
