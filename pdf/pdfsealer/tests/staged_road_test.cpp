// pdfsealer on the staged road (job server, kernel host, soft token erika.p12, dialogs answered
// by the dialog script): the plain exports prepare a document, the kernel's SignFile (0x2000,
// detached) signs the data file as the connector runs it, encodeDocuments embeds the signature:
// valid in pdfsig. A module job prepared and embedded through the module binder, its data file
// signed by the kernel with the certificate the kernel's choice took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connector/tests/staged_road.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/sanitizer_runtime.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::TempFolder;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kSignFile = 0x2000, kInput = 0x80001030u, kOutput = 0x80001040u, kFormat = 0x80001090u,
                kContainer = 0x80001310u;
// Option 3 lets the kernel's certificate choice take a single certificate without showing it.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;
constexpr LONG kDetached = 1;

class PdfSealerStaged : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"),
                                          (qem::testing::TestTempDir() / "road").string(),
                                          std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}},
                                          std::vector<qem::testing::PcscReaderLine>{}, "[dialog537]\nshow=5378\nbutton=IDOK\n");
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
  }
  void SetUp() override { ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared"; }

  static inline std::unique_ptr<StagedRoad> s_road;
  static inline std::string s_container;
};

template <class F>
F Bound(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

TEST_F(PdfSealerStaged, PlainExportsWithTheKernelsSignFile) {
  HMODULE sealer = LoadLibraryA((std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so").c_str());
  ASSERT_NE(sealer, nullptr);
  const auto setIn = Bound<BYTE (*)(const char*)>(sealer, "setInputFileDir");
  const auto setTemp = Bound<BYTE (*)(const char*)>(sealer, "setTempFileDir");
  const auto setOut = Bound<BYTE (*)(const char*)>(sealer, "setOutputFileDir");
  const auto setVariable = Bound<BYTE (*)(const char*, const char*)>(sealer, "setSignatureVariable");
  const auto prepare = Bound<BYTE (*)(const char*, const char*)>(sealer, "prepareDocuments");
  const auto encode = Bound<BYTE (*)(const char*)>(sealer, "encodeDocuments");
  const auto reset = Bound<void (*)()>(sealer, "reset");
  ASSERT_TRUE(setIn && setTemp && setOut && setVariable && prepare && encode && reset);
  TempFolder in("staged-in"), temp("staged-temp"), out("staged-out");
  qem::testing::WriteWholeFile(in.File("a.pdf"), qem::testing::OnePagePdf());
  reset();
  setIn(in.path().c_str());
  setTemp(temp.path().c_str());
  setOut(out.path().c_str());
  setVariable("SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE");
  setVariable("SIG_TEMPLATE_FILE", temp.File("none.cfg").c_str());
  setVariable("SIGNERNAME", "Erika Mustermann");
  ASSERT_EQ(prepare("a.pdf", nullptr), 1);
  const std::string data = temp.File("a.pdf.tmp");
  ASSERT_EQ(s_road->Run(kSignFile, {{kInput, data}, {kContainer, s_container}, {kFormat, kDetached}}), kOk);
  ASSERT_TRUE(fs::exists(data + ".p7s")) << "the kernel's detached signature beside the data file";
  ASSERT_EQ(encode("a.pdf"), 1);
  const auto verified = RunCommand({"pdfsig", out.File("a.pdf")});
  EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << verified.output;
  EXPECT_NE(verified.output.find("Total document signed"), std::string::npos) << verified.output;
  reset();
}

// The viewer's road through the module binder: a signature job, its prepare step (the kernel's
// certificate choice takes the soft token's one signing certificate), the data file signed by
// the kernel's SignFile (detached) with the container the job chose, the embed step: the
// document itself is signed, valid in pdfsig and whole in qpdf.
TEST_F(PdfSealerStaged, ModuleJobPreparedSignedByTheKernelAndEmbedded) {
  CqemModule module;
  ASSERT_EQ(module.Load((std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so").c_str()), kOk);
  TempFolder folder("staged-module");
  const std::string input = folder.File("doc.pdf");
  qem::testing::WriteWholeFile(input, qem::testing::OnePagePdf());
  LONG job = 0, result = 0;
  ASSERT_EQ(module.SetJob(platform::OwnedVariant(static_cast<LONG>(QEMJOB_JOB_PDFSIGNATURE)).Release(), 0, &job,
                          &result),
            kOk);
  const auto text = [](const std::string& utf8) {
    platform::OwnedVariant value;
    const std::u16string wide = platform::Utf8ToUtf16(utf8);
    value.Ptr()->vt = VT_BSTR;
    value.Ptr()->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return value;
  };
  const auto item = [&](DWORD id) {
    platform::OwnedVariant key(static_cast<LONG>(id)), value;
    if (module.GetData(job, *key.Ptr(), 0, value.Ptr(), &result) != kOk || value.Ptr()->vt != VT_BSTR)
      return std::string();
    return platform::Utf16ToUtf8(std::u16string_view(value.Ptr()->bstrVal, SysStringLen(value.Ptr()->bstrVal)));
  };
  const auto step = [&](DWORD which) {
    platform::OwnedVariant parameter(static_cast<LONG>(which));
    return module.DoJob(job, *parameter.Ptr(), 0, &result);
  };
  platform::OwnedVariant key(static_cast<LONG>(kInput));
  ASSERT_EQ(module.SetData(job, *key.Ptr(), *text(input).Ptr(), 0, &result), kOk);
  // A mode that attaches no signature leaves nothing to sign: refused, no data file. A second
  // prepare of that job finds its container taken and is refused too.
  ASSERT_EQ(module.SetData(job, *text("SIG_CREATION_MODE").Ptr(), *text("SIGNCREATION_NONE").Ptr(), 0, &result), kOk);
  EXPECT_EQ(step(QEMJOB_JOB_PREPAREPDF), 0xE100FFFFu);
  EXPECT_EQ(item(kOutput), "");
  EXPECT_EQ(module.CloseJob(job, 0, &result), kOk);
  ASSERT_EQ(module.SetJob(platform::OwnedVariant(static_cast<LONG>(QEMJOB_JOB_PDFSIGNATURE)).Release(), 0, &job,
                          &result),
            kOk);
  ASSERT_EQ(module.SetData(job, *key.Ptr(), *text(input).Ptr(), 0, &result), kOk);
  ASSERT_EQ(module.SetData(job, *text("SIG_CREATION_MODE").Ptr(), *text(kPdfModeCreateInvisible).Ptr(), 0, &result),
            kOk);
  ASSERT_EQ(step(QEMJOB_JOB_PREPAREPDF), kOk);
  const std::string container = item(kContainer);
  EXPECT_EQ(container, s_container) << "the kernel's choice names the soft token's key";
  const std::string data = item(kOutput);
  ASSERT_TRUE(fs::exists(data)) << data;
  EXPECT_EQ(qem::testing::ReadWholeFile(data).substr(0, qem::testing::OnePagePdf().size()), qem::testing::OnePagePdf()) << "the document leads";
  ASSERT_EQ(s_road->Run(kSignFile, {{kInput, data}, {kContainer, container}, {kFormat, kDetached}}), kOk);
  ASSERT_TRUE(fs::exists(data + ".p7s"));
  ASSERT_EQ(step(QEMJOB_JOB_ENCODEPDF), kOk);
  EXPECT_EQ(item(kOutput), input) << "the signed document replaced the input";
  const auto verified = RunCommand({"pdfsig", input});
  EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << verified.output;
  EXPECT_NE(verified.output.find("Total document signed"), std::string::npos) << verified.output;
  const auto check = RunCommand({"qpdf", "--check", input});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(module.CloseJob(job, 0, &result), kOk);
  EXPECT_FALSE(fs::exists(data)) << "the job's own folder goes with it";
  EXPECT_FALSE(fs::exists(fs::path(data).parent_path())) << "with the signature written beside the data file";
}

// A Java batch application on the road: the natives choose the soft token's key, prepare three
// documents, have their data files signed by the kernel's batch job (startSignature over a list
// of the data files and their digests, detached) and embed them: three documents valid in pdfsig.
// The kernel's batch request lists the documents by their own names, not their data files.
TEST_F(PdfSealerStaged, JavaBatchSignedThroughTheKernelsBatchJob) {
  TempFolder in("staged-java-in"), temp("staged-java-temp"), out("staged-java-out");
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) qem::testing::WriteWholeFile(in.File(name), qem::testing::OnePagePdf());
  std::vector<std::string> command = {
      "java", "-cp", std::string(QEM_JAVA_CLASSES),
      std::string("-Dqem.pdfsealer=") + std::getenv("QEM_STAGE_DIR") + "/pdfsealer.so",
      "qem.batch.core.StagedBatchRun", in.path().string(), temp.path().string(), out.path().string()};
  command = qem::testing::WithSanitizerRuntime(std::move(command), true);
  const auto run = RunCommand(command);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string& o = run.output;
  EXPECT_EQ(o.find("unexpected"), std::string::npos) << o;
  EXPECT_NE(o.find("token [" + s_container + "]\n"), std::string::npos) << o;
  EXPECT_NE(o.find("prepare true []\n"), std::string::npos) << o;
  EXPECT_NE(o.find("sign 21000001\n"), std::string::npos) << o;
  EXPECT_NE(o.find("encode true []\n"), std::string::npos) << o;
  const std::vector<std::string> listed = s_road->ShownInDialogs("dialog537", "5378");
  ASSERT_EQ(listed.size(), 1u) << "one request for the batch";
  EXPECT_EQ(listed.front(), "a.pdf | b.pdf | c.pdf");
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    const auto verified = RunCommand({"pdfsig", out.File(name)});
    EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << name << verified.output;
    EXPECT_NE(verified.output.find("Total document signed"), std::string::npos) << name << verified.output;
  }
}

}  // namespace
