// A document time stamp on the staged road: a module job with the sub-filter "ETSI.RFC3161"
// prepared through the module binder (the kit writes the data file of the two signed ranges),
// the data file stamped by the kernel's time-stamp job (0x2011) through the job server against
// the loopback TSA, the answer embedded: `openssl ts -verify -data` passes over the two ranges,
// and the document, whole in qpdf, carries the stamp behind its original bytes; pdfsig names the
// TSA as its signer over the whole document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "connector/tests/staged_road.h"
#include "core/config/module.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::TsaServer;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kTimeStampFile = 0x2011, kInput = 0x80001030u, kOutput = 0x80001040u;

class PdfSealerStagedTimeStamp : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_tsa = std::make_unique<TsaServer>();
    const fs::path run = qem::testing::TestTempDir() / "stamp_road";
    fs::remove_all(run);
    // The user's own settings of the time-stamp front: the loopback TSA is the default one.
    const fs::path user = run / "config" / "quillbox";
    fs::create_directories(user);
    qem::testing::WriteWholeFile(user / "qem4TSP0.ini", "[Default]\nURL=" + s_tsa->url() + "\n[" + s_tsa->url() +
                                                            "]\nDigestAlgorithm=SHA256\n");
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"), run.string());
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_tsa.reset();
  }
  static inline std::unique_ptr<TsaServer> s_tsa;
  static inline std::unique_ptr<StagedRoad> s_road;
};

platform::OwnedVariant Text(const std::string& utf8) {
  platform::OwnedVariant value;
  const std::u16string wide = platform::Utf8ToUtf16(utf8);
  value.Ptr()->vt = VT_BSTR;
  value.Ptr()->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return value;
}

TEST_F(PdfSealerStagedTimeStamp, PreparedStampedByTheKernelsTsaJobAndEmbedded) {
  CqemModule module;
  ASSERT_EQ(module.Load((std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so").c_str()), kOk);
  qem::testing::TempFolder folder("staged-stamp");
  const std::string input = folder.File("doc.pdf");
  const std::string original = qem::testing::OnePagePdf();
  qem::testing::WriteWholeFile(input, original);
  LONG job = 0, result = 0;
  ASSERT_EQ(module.SetJob(platform::OwnedVariant(static_cast<LONG>(QEMJOB_JOB_PDFSIGNATURE)).Release(), 0, &job,
                          &result),
            kOk);
  platform::OwnedVariant inputKey(static_cast<LONG>(kInput));
  ASSERT_EQ(module.SetData(job, *inputKey.Ptr(), *Text(input).Ptr(), 0, &result), kOk);
  ASSERT_EQ(module.SetData(job, *Text("SUBFILTER").Ptr(), *Text("ETSI.RFC3161").Ptr(), 0, &result), kOk);
  const auto step = [&](DWORD which) {
    platform::OwnedVariant parameter(static_cast<LONG>(which));
    return module.DoJob(job, *parameter.Ptr(), 0, &result);
  };
  const auto output = [&] {
    platform::OwnedVariant key(static_cast<LONG>(kOutput)), value;
    if (module.GetData(job, *key.Ptr(), 0, value.Ptr(), &result) != kOk || value.Ptr()->vt != VT_BSTR)
      return std::string();
    return platform::Utf16ToUtf8(std::u16string_view(value.Ptr()->bstrVal, SysStringLen(value.Ptr()->bstrVal)));
  };
  ASSERT_EQ(step(QEMJOB_JOB_PREPAREPDF), kOk);
  const std::string data = output();
  ASSERT_TRUE(fs::exists(data)) << data;
  const std::size_t before = s_tsa->requests().size();
  ASSERT_EQ(s_road->Run(kTimeStampFile, {{kInput, data}}), kOk);
  EXPECT_EQ(s_tsa->requests().size(), before + 1) << "the kernel asked the loopback TSA";
  ASSERT_TRUE(fs::exists(data + ".tsr")) << "the kernel's answer beside the data file";
  ASSERT_EQ(step(QEMJOB_JOB_ENCODEPDF), kOk);
  EXPECT_EQ(output(), input) << "the stamped document replaced the input";

  const auto verified = RunCommand({"openssl", "ts", "-verify", "-data", data, "-in", data + ".tsr", "-token_in",
                                    "-CAfile", PkiFile(qem::testing::kRootRsaCert), "-untrusted",
                                    PkiFile(qem::testing::kIntermediateCert)});
  EXPECT_NE(verified.output.find("Verification: OK"), std::string::npos) << verified.output;
  const std::string stamped = qem::testing::ReadWholeFile(input);
  EXPECT_EQ(stamped.substr(0, original.size()), original);
  EXPECT_NE(stamped.find("/SubFilter /ETSI.RFC3161"), std::string::npos);
  const auto check = RunCommand({"qpdf", "--check", input});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto listed = RunCommand({"pdfsig", input});
  EXPECT_NE(listed.output.find("Common Name: Quillbox Test TSA"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("Total document signed"), std::string::npos) << listed.output;
  EXPECT_EQ(module.CloseJob(job, 0, &result), kOk);
  EXPECT_FALSE(fs::exists(data)) << "the job's own folder goes with it";
}

}  // namespace
