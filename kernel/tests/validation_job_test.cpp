// Kernel jobs 0x2021 and 0x2012 through sem_DoJob in this process with the test front modules:
// the interactive OCSP job starts at 2 seconds and doubles on each Retry, Abort and Ignore end it
// as cancelled without a closing message, a time-out of 31 starts at 30; without an OCSP front
// 0xE100FFF3, without a time-stamp front 0 (no time stamp, no error).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/testing/sign_job_fixture.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace kernel_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

constexpr LONG kGetTspJob = 0x2012, kGetOcspJob = 0x2021;
constexpr LONG kInteractive = 0x20000000;
constexpr DWORD kItemCert = 0x80000010u, kItemIssuerCert = 0x80000040u, kItemWait = 0x80000400u,
                kItemDigest = 0x800010C0u;
constexpr DWORD kCancelled = 0xE100FFF5u;

DialogStep Answer(const char* button) {
  DialogStep step;
  step.button = button;
  return step;
}

class ValidationJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpSignJobSuite(); }
  void SetUp() override {
    const fs::path base = std::getenv("QEM_TEST_TMP");
    m_files = base / "validation_job";
    fs::remove_all(m_files);
    fs::create_directories(m_files / "ocsp");
    m_calls = (m_files / "calls.log").string();
    CqemKernelLog().SetFileName((base / "kernel.log").string().c_str());
    setenv("QEM_FIXTURE_LOG", m_calls.c_str(), 1);
    setenv("QEM_FIXTURE_ANSWERS_qem4OCSP0", (m_files / "ocsp").c_str(), 1);
    // The front fails every fetch: each attempt asks the user.
    setenv("QEM_FIXTURE_DOJOB_qem4OCSP0", "false", 1);
    ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().OcspFront().Load(
        (std::string(QEM_TEST_FRONT_MODULES) + "/qem4OCSP0.so").c_str())));
  }
  void TearDown() override {
    CqemKernelFixedModules().OcspFront().Unload();
    for (const char* name : {"QEM_FIXTURE_LOG", "QEM_FIXTURE_ANSWERS_qem4OCSP0", "QEM_FIXTURE_DOJOB_qem4OCSP0"})
      unsetenv(name);
  }
  // The time-outs the front was given, in order.
  std::vector<std::string> Waits() {
    std::vector<std::string> waits;
    std::ifstream in(m_calls);
    for (std::string line; std::getline(in, line);)
      if (line.find("SetData 0x80000400") != std::string::npos) waits.push_back(line.substr(line.rfind(' ') + 1));
    return waits;
  }
  static Job Erika() {
    Job job(kGetOcspJob);
    job.Text(kItemCert, Base64(qem::testing::ReadWholeFile(qem::testing::PkiFile(qem::testing::kSignerCertDer))))
        .Text(kItemIssuerCert,
              Base64(qem::testing::ReadWholeFile(qem::testing::PkiFile(qem::testing::kIntermediateCertDer))));
    return job;
  }
  fs::path m_files;
  std::string m_calls;
};

TEST_F(ValidationJobTest, InteractiveRetriesDoubleTheWaitFromTwoSeconds) {
  DialogScript::Activate(DialogScript({Answer("IDRETRY"), Answer("IDRETRY"), Answer("IDABORT")}));
  EXPECT_EQ(Erika().Run(kInteractive), kCancelled);
  EXPECT_EQ(Waits(), (std::vector<std::string>{"2", "4", "8"}));
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "Abort shows no closing message";
  EXPECT_TRUE(DialogScript::Failures().empty());

  fs::remove(m_calls);
  DialogScript::Activate(DialogScript({Answer("IDIGNORE")}));
  EXPECT_EQ(Erika().Number(kItemWait, 31).Run(kInteractive), kCancelled);
  EXPECT_EQ(Waits(), std::vector<std::string>{"30"}) << "31 rounds down to an even 30";
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

TEST_F(ValidationJobTest, NotInteractiveOneAttemptAndTheMissingFronts) {
  EXPECT_EQ(Erika().Run(), QEM_E_EXCEPTION);
  EXPECT_EQ(Waits(), std::vector<std::string>{"30"});

  CqemKernelFixedModules().OcspFront().Unload();
  EXPECT_EQ(Erika().Run(), 0xE100FFF3u) << "no OCSP front";
  CqemKernelFixedModules().TimeStampFront().Unload();
  Job stamp(kGetTspJob);
  stamp.Text(kItemDigest, Base64(std::string(32, '\x5A')));
  EXPECT_EQ(stamp.Run(), 0u) << "no time-stamp front: no time stamp and no error";
}

}  // namespace
