// pdfsealer's natives driven by a Java batch program (built by javac in the test build): three
// documents prepared, signed and embedded are valid in pdfsig; a missing prepared document
// reaches the Java listener as signalError(3, ...) with false; a version mismatch throws
// java.lang.Exception; no other native leaves a Java exception pending.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/classic_pdf.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/sanitizer_runtime.h"

namespace {

using qem::testing::RunCommand;
using qem::testing::TempFolder;

TEST(PdfSealerJava, BatchOfThreeThroughTheNatives) {
  TempFolder in("java-in"), temp("java-temp"), out("java-out");
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) qem::testing::WriteWholeFile(in.File(name), qem::testing::OnePagePdf());
  std::vector<std::string> command = {
      "java", "-cp", QEM_JAVA_CLASSES,
      std::string("-Dqem.pdfsealer=") + std::getenv("QEM_STAGE_DIR") + "/pdfsealer.so",
      "qem.batch.core.BatchRun", in.path().string(), temp.path().string(), out.path().string(),
      qem::testing::PkiFile(qem::testing::kSignerCert), qem::testing::PkiFile(qem::testing::kSignerKey)};
  command = qem::testing::WithSanitizerRuntime(std::move(command), true);
  const auto run = RunCommand(command);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string& o = run.output;
  EXPECT_EQ(o.find("unexpected"), std::string::npos) << o;
  EXPECT_NE(o.find("initialize 100\n"), std::string::npos) << o;
  EXPECT_NE(o.find("mismatch java.lang.Exception: qemPDF JNI version mismatch, Java class: 99, DLL: 100\n"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("verify true\n"), std::string::npos) << o;
  EXPECT_NE(o.find("prepare true []\n"), std::string::npos) << "the names end at the null element: " << o;
  EXPECT_NE(o.find("encode true []\n"), std::string::npos) << o;
  EXPECT_NE(o.find("missing false [3:gone.pdf]\n"), std::string::npos) << o;
  EXPECT_NE(o.find("one missing false\n"), std::string::npos) << o;
  EXPECT_NE(o.find("hex true true\n"), std::string::npos) << o;
  EXPECT_NE(o.find("token []\n"), std::string::npos) << "no job server: no token" << o;
  EXPECT_NE(o.find("sign 0 0\n"), std::string::npos) << "no job server: the signing job is not made" << o;
  EXPECT_NE(o.find("adobe null\n"), std::string::npos) << o;
  EXPECT_NE(o.find("fresh done\n"), std::string::npos) << o;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    const auto verified = RunCommand({"pdfsig", out.File(name)});
    EXPECT_NE(verified.output.find("Signature is Valid."), std::string::npos) << name << verified.output;
  }
  EXPECT_FALSE(std::filesystem::exists(out.File("never.pdf"))) << "behind the null element";
}

}  // namespace
