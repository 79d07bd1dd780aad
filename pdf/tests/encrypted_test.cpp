// Encrypted documents opened through the PDF kit: empty and set user passwords with RC4 and AES,
// wrong passwords and unreadable headers leave no kit object, and nothing opens without the kit.
#include <gtest/gtest.h>

#include "pdf/document.h"
#include "pdf/secure_api.h"
#include "pdf/tests/pdf_test_support.h"
#include "platform/pdfkit/pdf_secure.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::pdf::test::FixturePath;

class PdfEncrypted : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CqemSecureApi::Instance().Load()); }
  static DWORD LiveKitObjects() {
    const auto count = reinterpret_cast<PdfSecureObjectCountFn>(CqemSecureApi::Instance().Lookup("PdfSecureObjectCount"));
    return count ? count() : 0xFFFFFFFFu;
  }
  // The header version qpdf reports.
  static double QpdfVersion(const std::string& path, const std::string& password) {
    const auto r = qem::testing::RunCommand({"qpdf", "--no-warn", "--password=" + password, "--json=2",
                                             "--json-key=qpdf", path});
    const auto at = r.output.find("\"pdfversion\": \"");
    return at == std::string::npos ? 0 : std::stod(r.output.substr(at + 15, 3));
  }
};

TEST_F(PdfEncrypted, OpensWithTheUserPassword) {
  struct Case {
    const char* file;
    const char* password;
  };
  const Case kCases[] = {{"enc-rc4-40.pdf", ""},  {"enc-rc4-128.pdf", ""},          {"enc-aes-128.pdf", ""},
                         {"enc-aes-256.pdf", ""}, {"enc-rc4-128-user.pdf", "user-secret"},
                         {"enc-aes-256-user.pdf", "user-secret"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string path = FixturePath(c.file);
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenEncrypted(path.c_str(), c.password, 0));
    EXPECT_TRUE(doc.IsEncrypted());
    EXPECT_DOUBLE_EQ(doc.GetHeaderVersion(), QpdfVersion(path, c.password));
    EXPECT_EQ(doc.GetOpenedPath(), path);
    EXPECT_NE(doc.GetSecurityHandle(), 0u);
    EXPECT_EQ(doc.GetPageCount(), 3) << "the structure is read without decrypting";
    EXPECT_EQ(LiveKitObjects(), 1u);
    doc.Close();
    EXPECT_EQ(LiveKitObjects(), 0u);
    EXPECT_EQ(doc.GetSecurityHandle(), 0u);
  }
  CPDFDoc plain;
  ASSERT_TRUE(plain.OpenEncrypted(FixturePath("classic.pdf").c_str(), "", 0));
  EXPECT_FALSE(plain.IsEncrypted());
}

TEST_F(PdfEncrypted, RefusalsLeaveNoKitObject) {
  const std::string junk = qem::testing::TempPath("junk-before-header.pdf");
  qem::testing::WriteWholeFile(junk, "junk\n" + qem::testing::ReadWholeFile(FixturePath("classic.pdf")));
  struct Case {
    const char* name;
    std::string path;
    const char* password;
  };
  const Case kCases[] = {
      {"wrong password", FixturePath("enc-aes-256-user.pdf"), "wrong"},
      {"password needed", FixturePath("enc-rc4-128-user.pdf"), ""},
      {"header the kit reads but we do not", junk, ""},
      {"version 2.0", FixturePath("header-2.0.pdf"), ""},
      {"missing file", FixturePath("missing.pdf"), ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CPDFDoc doc;
    EXPECT_FALSE(doc.OpenEncrypted(c.path.c_str(), c.password, 0));
    EXPECT_EQ(doc.GetSecurityHandle(), 0u);
    EXPECT_EQ(LiveKitObjects(), 0u);
    EXPECT_EQ(doc.GetOpenedPath(), "");
  }
  {
    CPDFDoc doc;
    ASSERT_TRUE(doc.OpenEncrypted(FixturePath("enc-aes-128.pdf").c_str(), "", 0));
    EXPECT_EQ(LiveKitObjects(), 1u);
  }
  EXPECT_EQ(LiveKitObjects(), 0u) << "the document's destructor releases its kit object";
}

TEST_F(PdfEncrypted, NothingOpensWithoutTheKit) {
  CqemSecureApi::Instance().Unload();
  CPDFDoc doc;
  EXPECT_FALSE(doc.OpenEncrypted(FixturePath("enc-aes-128.pdf").c_str(), "", 0));
  EXPECT_EQ(doc.GetSecurityHandle(), 0u);
  EXPECT_FALSE(CqemSecureApi::Instance().Load("NoSuchKit.dll"));
  EXPECT_TRUE(CqemSecureApi::Instance().Load());
}

}  // namespace
