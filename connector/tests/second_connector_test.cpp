// The second connector: qemCnnMSign (the stand-in, with erika.p12 as its token) beside a copy of
// the connector in a folder of its own. 0x2901 switches the mode on and hands over the token; a
// file signed in the mode is a SignedData that openssl cms verifies, with SHA-256 by default and
// the signed attributes in DER order; jobs outside the mode's list are refused; 0x2902 ends the
// mode. Without qemCnnMSign every forward answers 0xE100FFFF.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/variants.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::I4;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

constexpr LONG kOk = 0x21000001;
constexpr LONG kBadParameter = static_cast<LONG>(0xE100FFFCu);
constexpr LONG kException = static_cast<LONG>(0xE100FFFFu);

struct SecondCalls {
  HMODULE module = nullptr;
  LONG (*initialize)(const char*) = nullptr;
  LONG (*setJob)(VARIANT, LONG, LONG*) = nullptr;
  LONG (*setData)(VARIANT, VARIANT, LONG, LONG*) = nullptr;
  LONG (*doJob)(VARIANT, LONG, LONG*) = nullptr;
  LONG (*getData)(VARIANT, LONG, VARIANT*, LONG*) = nullptr;
  LONG (*closeJob)(LONG, LONG*) = nullptr;

  // A copy of the connector in its own folder, with the stand-in beside it when asked.
  explicit SecondCalls(const std::string& name, bool withSecond) {
    const fs::path folder = qem::testing::TestTempDir() / name;
    fs::create_directories(folder);
    fs::copy_file(QEM_CONNECTOR_PATH, folder / "qemCnn.so", fs::copy_options::overwrite_existing);
    if (withSecond) {
      fs::copy_file(QEM_MSIGN_PATH, folder / "qemCnnMSign.so", fs::copy_options::overwrite_existing);
      qem::testing::WriteWholeFile(folder / "qemCnnMSign.ini",
                                   "File=" + PkiFile(qem::testing::kSignerP12) + "\nPassword=" +
                                       qem::testing::TestPin() + "\nReader=MSign-Reader\n");
    }
    module = LoadLibraryA((folder / "qemCnn.so").string().c_str());
    initialize = reinterpret_cast<decltype(initialize)>(GetProcAddress(module, "KAVR_InitializeAPI"));
    setJob = reinterpret_cast<decltype(setJob)>(GetProcAddress(module, "KAVR_SetJob"));
    setData = reinterpret_cast<decltype(setData)>(GetProcAddress(module, "KAVR_SetData"));
    doJob = reinterpret_cast<decltype(doJob)>(GetProcAddress(module, "KAVR_DoJob"));
    getData = reinterpret_cast<decltype(getData)>(GetProcAddress(module, "KAVR_GetData"));
    closeJob = reinterpret_cast<decltype(closeJob)>(GetProcAddress(module, "KAVR_CloseJob"));
  }
  ~SecondCalls() {
    if (module) FreeLibrary(module);
  }
  LONG SetJob(DWORD job) {
    LONG r = 0;
    setJob(I4(job), 0, &r);
    return r;
  }
  LONG Set(DWORD id, VARIANT value) {
    LONG r = 0;
    setData(I4(id), value, 0, &r);
    VariantClear(&value);
    return r;
  }
  // DoJob's return and stored result.
  std::pair<LONG, LONG> Do() {
    VARIANT none;
    VariantInit(&none);
    LONG r = 0;
    const LONG returned = doJob(none, 0, &r);
    return {returned, r};
  }
  std::string Text(DWORD id, LONG* stored = nullptr) {
    VARIANT value;
    VariantInit(&value);
    LONG r = 0;
    getData(I4(id), 0, &value, &r);
    if (stored) *stored = r;
    std::string out;
    if (value.vt == VT_BSTR && value.bstrVal)
      out = platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    VariantClear(&value);
    return out;
  }
};

VARIANT TextVariant(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(platform::Utf8ToUtf16(text).c_str());
  return v;
}

TEST(SecondConnector, SignsAFileInTheModeThatOpensslVerifies) {
  SecondCalls c("second-with", true);
  ASSERT_TRUE(c.module && c.initialize && c.setJob && c.doJob);
  EXPECT_EQ(c.initialize("caller"), kOk);

  ASSERT_EQ(c.SetJob(0x2901), kOk);
  EXPECT_EQ(c.Do(), std::make_pair(kOk, kOk));
  EXPECT_EQ(c.Text(0x80001110), "MSign-Reader");
  // In the mode only 0x2000, 0x2001 and 0x1100 are taken.
  EXPECT_EQ(c.SetJob(0x2100), kBadParameter);

  const std::string document = qem::testing::TempPath("second-document.pdf");
  qem::testing::WriteWholeFile(document, "Angebot, signed through the second connector.\n");
  ASSERT_EQ(c.SetJob(0x2000), kOk);
  EXPECT_EQ(c.Set(0x80001030, TextVariant(document)), kOk);
  EXPECT_EQ(c.Set(0x80001090, I4(1)), kOk);
  EXPECT_EQ(c.Set(0x80008282, I4(1)), kBadParameter);
  EXPECT_EQ(c.Do(), std::make_pair(0, kOk));
  // The signature lies beside the document under its full name + ".p7s".
  const std::string signature = document + ".p7s";
  ASSERT_TRUE(fs::exists(signature));
  const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signature,
                                    "-content", document, "-CAfile", PkiFile(qem::testing::kRsaChain),
                                    "-purpose", "any", "-out", "/dev/null"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  const auto printed = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signature});
  EXPECT_NE(printed.output.find("algorithm: sha256 ("), std::string::npos) << printed.output;
  EXPECT_NE(printed.output.find("sha256WithRSAEncryption"), std::string::npos) << printed.output;
  // The five attributes, sorted by their encodings.
  const std::size_t own = printed.output.find("1.3.6.1.4.1.32473.1"),
                    type = printed.output.find("contentType"),
                    digest = printed.output.find("messageDigest"),
                    time = printed.output.find("signingTime"),
                    certificate = printed.output.find("id-smime-aa-signingCertificate");
  EXPECT_TRUE(own != std::string::npos && type != std::string::npos && digest != std::string::npos &&
              time != std::string::npos && certificate != std::string::npos)
      << printed.output;
  // DER order: the shorter encodings first where the lengths differ.
  EXPECT_LT(type, time);
  EXPECT_LT(time, digest);
  // The signature VARIANT is handed over once.
  LONG stored = 0;
  EXPECT_FALSE(c.Text(0x800010D0, &stored).empty());
  EXPECT_EQ(stored, kOk);
  EXPECT_TRUE(c.Text(0x800010D0).empty());

  ASSERT_EQ(c.SetJob(0x2902), kOk);
  EXPECT_EQ(c.Do(), std::make_pair(kOk, 0));
  EXPECT_NE(c.SetJob(0x2100), kBadParameter) << "the mode is off";
}

TEST(SecondConnector, WithoutItEveryForwardAnswersAFailure) {
  SecondCalls c("second-without", false);
  ASSERT_TRUE(c.module && c.initialize);
  EXPECT_EQ(c.initialize("caller"), kOk);
  EXPECT_EQ(c.SetJob(0x2901), kException);
  EXPECT_NE(c.SetJob(0x2100), kBadParameter) << "no mode";
}

}  // namespace
