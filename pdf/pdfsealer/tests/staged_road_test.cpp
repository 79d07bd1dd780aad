// pdfsealer on the staged road (job server, kernel host, soft token erika.p12, dialogs answered
// by the dialog script): the plain exports prepare a document, the kernel's SignFile (0x2000,
// detached) signs the data file as the connector runs it, encodeDocuments embeds the signature:
// valid in pdfsig. A module job's signer choice reaches the kernel's certificate choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "connector/tests/staged_road.h"
#include "core/base/result_codes.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::TempFolder;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kSignFile = 0x2000, kInput = 0x80001030u, kFormat = 0x80001090u, kContainer = 0x80001310u;
constexpr LONG kDetached = 1;

class PdfSealerStaged : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"),
                                          (qem::testing::TestTempDir() / "road").string());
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

std::string OnePage() {
  std::string pdf = "%PDF-1.4\n";
  std::size_t offsets[3];
  const char* bodies[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  for (int i = 0; i < 3; ++i) {
    offsets[i] = pdf.size();
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  return pdf + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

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
  qem::testing::WriteWholeFile(in.File("a.pdf"), OnePage());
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

// The kernel's certificate choice, answered by the dialog script, yields no certificate of the
// staged soft token (its card application marks no key for signing): the prepare step answers
// the choice's result before any kit work, and no token is taken.
TEST_F(PdfSealerStaged, ModuleSignerChoiceReachesTheKernel) {
  CqemModule module;
  ASSERT_EQ(module.Load((std::string(std::getenv("QEM_STAGE_DIR")) + "/pdfsealer.so").c_str()), kOk);
  TempFolder folder("staged-module");
  qem::testing::WriteWholeFile(folder.File("doc.pdf"), OnePage());
  LONG job = 0, result = 0;
  VARIANT type;
  VariantInit(&type);
  type.vt = VT_I4;
  type.lVal = static_cast<LONG>(0x80010000u);
  ASSERT_EQ(module.SetJob(type, 0, &job, &result), kOk);
  platform::OwnedVariant key(static_cast<LONG>(kInput));
  platform::OwnedVariant name;
  const std::u16string wide = platform::Utf8ToUtf16(folder.File("doc.pdf"));
  name.Ptr()->vt = VT_BSTR;
  name.Ptr()->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  ASSERT_EQ(module.SetData(job, *key.Ptr(), *name.Ptr(), 0, &result), kOk);
  platform::OwnedVariant step(static_cast<LONG>(0x80010001u));
  const DWORD prepared = module.DoJob(job, *step.Ptr(), 0, &result);
  EXPECT_FALSE(CqemSucceeded(prepared)) << std::hex << prepared;
  EXPECT_NE(prepared, 0xE100FFFFu) << "the job server was reached";
  EXPECT_NE(prepared, static_cast<DWORD>(-10034)) << "the choice comes before the kit";
  platform::OwnedVariant container;
  platform::OwnedVariant containerId(static_cast<LONG>(kContainer));
  EXPECT_EQ(module.GetData(job, *containerId.Ptr(), 0, container.Ptr(), &result), 0u);
  EXPECT_EQ(module.CloseJob(job, 0, &result), kOk);
}

}  // namespace
