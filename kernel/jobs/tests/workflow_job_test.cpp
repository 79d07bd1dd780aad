// The workflow objects' frame with test workers behind the kinds: stopping, unknown kinds,
// throwing workers, the tray's information window, and the file workers' reading steps.
#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/tray_client.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/signing_ids.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/tests/peer_process.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace kernel_test;
namespace fs = std::filesystem;

// A file that does not exist gives an empty vector, because getline fails at once on a stream that
// never opened. The tests rely on this: they remove the tray log before a run and read "no calls"
// from its absence.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using Worker = std::function<DWORD(CqemFileJob&, CqemWrapIqemJob&)>;

// A file job whose worker the test gives.
class TestFileJob final : public CqemFileJob {
 public:
  // The worker is taken by value and moved into the member, so a temporary lambda lives as long as
  // the job object.
  TestFileJob(DWORD kind, CqemSEM& kernel, Worker worker)
      : CqemFileJob(kind, kernel), m_worker(std::move(worker)) {}

 protected:
  // Only the choice of worker is replaced here; the frame in the inherited Run is what the tests
  // exercise. The worker receives the job object itself, so a lambda can call its members, as the
  // abort test does with AbortKernel.
  DWORD RunKind(CqemWrapIqemJob& job) override { return m_worker(*this, job); }

 private:
  Worker m_worker;
};

// The BSTR stays owned by this helper and is released by VariantClear after AddItem. ASSERT_EQ
// needs a function returning void, and a failure leaves only the helper: the calling test goes on.
void AddText(CqemWrapIqemJob& job, DWORD id, const std::u16string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text.c_str());
  ASSERT_EQ(job.AddItem(id, v), QEM_S_OK);
  VariantClear(&v);
}

// A number in a VARIANT owns no memory, so no VariantClear is needed, unlike in AddText.
void AddNumber(CqemWrapIqemJob& job, DWORD id, LONG value) {
  VARIANT v = I4(value);
  ASSERT_EQ(job.AddItem(id, v), QEM_S_OK);
}

class WorkflowJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_log = std::string(std::getenv("QEM_TEST_TMP")) + "/workflow_tray.log";
    fs::remove(m_log);
    // The log path is put into the environment before the tray client is created and connected.
    setenv("QEM_TRAY_LOG", m_log.c_str(), 1);
    auto tray = std::make_unique<CqemTrayClient>(1, (std::string(QEM_TEST_TRAY) + "/complete/").c_str());
    ASSERT_EQ(tray->Connect(), QEM_S_OK);
    CqemSetKernelTray(std::move(tray));
    // Whatever connecting wrote to the log is dropped here, so that Calls begins with the first
    // job's own calls.
    fs::remove(m_log);
  }
  void TearDown() override {
    // The tray client and the document component are reached through kernel-wide functions and
    // outlive the fixture. Unloading the component matters to the tests that expect none, such as
    // the ReadFileType case whose kind stays 0.
    CqemSetKernelTray(nullptr);
    CqemKernelFixedModules().Document().Unload();
  }
  std::vector<std::string> Calls() const { return Lines(m_log); }

  std::string m_log;
  // Each test gets a new fixture and so a new kernel object: a test may set it stopping or mark it
  // as XML signing without setting it back.
  CqemSEM m_kernel;
  CqemWrapIqemJob m_job;
};

const Worker kAnswer = [](CqemFileJob&, CqemWrapIqemJob&) { return DWORD{0x21000007}; };

TEST_F(WorkflowJobTest, SignFileShowsTheInformationWindowAroundItsWorkerUnlessAnXmlJobRuns) {
  TestFileJob signFile(6, m_kernel, kAnswer);
  EXPECT_EQ(signFile.Run(&m_job), 0x21000007u) << "the worker's result unchanged";
  // The whole list is compared, so the order counts too: the window opens after the rotation
  // starts and is hidden before the rotation stops.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"qemStartSEMRotation", "qemShowInformation 5400",
                                               "qemHideInformation", "qemStopSEMRotation"}));
  fs::remove(m_log);
  m_kernel.m_bXmlSigning = 1;
  TestFileJob inside(6, m_kernel, kAnswer);
  EXPECT_EQ(inside.Run(&m_job), 0x21000007u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"qemStartSEMRotation", "qemStopSEMRotation"}));

  // The XML signing mark set above is still 1 while these cases run. It therefore suppresses the
  // window for kind 6 only: kinds 7 and 9 show theirs all the same, with texts 5400 and 5402, and
  // kind 2 has the rotation alone.
  struct Case { DWORD kind; std::vector<std::string> calls; };
  const Case kCases[] = {
      {7, {"qemStartSEMRotation", "qemShowInformation 5400", "qemHideInformation", "qemStopSEMRotation"}},
      {9, {"qemStartSEMRotation", "qemShowInformation 5402", "qemHideInformation", "qemStopSEMRotation"}},
      {2, {"qemStartSEMRotation", "qemStopSEMRotation"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    fs::remove(m_log);
    TestFileJob job(c.kind, m_kernel, kAnswer);
    EXPECT_EQ(job.Run(&m_job), 0x21000007u);
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(WorkflowJobTest, StoppingNullJobsUnknownKindsAndThrowingWorkers) {
  int ran = 0;
  // The comma expression counts the call and then returns QEM_S_OK. A count of 0 further down
  // proves that Run refused the job before reaching the worker, which the result code alone would
  // not show.
  const Worker counting = [&](CqemFileJob&, CqemWrapIqemJob&) { return ++ran, QEM_S_OK; };
  EXPECT_EQ(TestFileJob(6, m_kernel, counting).Run(nullptr), QEM_E_INVALID_PARAMETER);
  for (const DWORD kind : {10u, 16u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(TestFileJob(kind, m_kernel, counting).Run(&m_job), QEM_E_NOT_SUPPORTED);
  }
  // From here the real classes run with their own workers; kind 5 is unknown to the data job.
  EXPECT_EQ(CqemDataJob(5, m_kernel).Run(&m_job), QEM_E_NOT_SUPPORTED);
  EXPECT_EQ(CqemFileJob(7, m_kernel).Run(&m_job), QEM_E_INVALID_PARAMETER) << "the batch worker: no list file";
  EXPECT_EQ(ran, 0);

  fs::remove(m_log);
  // The return type must be written out: the body only throws, so it would be deduced as void and
  // the lambda would not fit Worker.
  TestFileJob throwing(6, m_kernel, [](CqemFileJob&, CqemWrapIqemJob&) -> DWORD {
    throw std::runtime_error("worker failed");
  });
  EXPECT_EQ(throwing.Run(&m_job), QEM_E_EXCEPTION);
  // Bit 0 of the state is the busy mark. Run turns the exception into a result code and still
  // clears the bit and stops the rotation.
  EXPECT_EQ(throwing.m_dwState & 1, 0u) << "the busy state is left";
  EXPECT_EQ(Calls(), (std::vector<std::string>{"qemStartSEMRotation", "qemShowInformation 5400",
                                               "qemStopSEMRotation"}))
      << "the window is not hidden on this path";

  // Kind 6 and data kind 1 are used because the refusal must come from the stopping state, not
  // from an unknown kind.
  m_kernel.SetStopping();
  fs::remove(m_log);
  EXPECT_EQ(TestFileJob(6, m_kernel, counting).Run(&m_job), QEM_E_FAILURE);
  EXPECT_EQ(CqemDataJob(1, m_kernel).Run(&m_job), QEM_E_FAILURE);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(Calls().empty()) << "no tray window, not even the rotation";
}

// The kernel's runner builds the workflow object of the row's class: a stopped kernel's file job
// answers 0xE100F000 through the dispatcher's road as well.
TEST_F(WorkflowJobTest, TheRunnerBuildsTheWorkflowObjects) {
  // The answers match those of the objects built directly in the test above: file kind 7 with an
  // empty job lacks its list file, and data kind 5 is not supported.
  EXPECT_EQ(CqemRunWorker(m_kernel, CqemWorkerClass::FileJob, 7, m_job, 0), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(CqemRunWorker(m_kernel, CqemWorkerClass::DataJob, 5, m_job, 0), QEM_E_NOT_SUPPORTED);
  m_kernel.SetStopping();
  EXPECT_EQ(CqemRunWorker(m_kernel, CqemWorkerClass::FileJob, 6, m_job, 0), QEM_E_FAILURE);
  EXPECT_EQ(CqemRunWorker(m_kernel, CqemWorkerClass::DataJob, 1, m_job, 0), QEM_E_FAILURE);
}

TEST_F(WorkflowJobTest, AbortKernelStopsWithTheAlertToAnotherProcess) {
  PeerProcess listener({"serve", "qemAlertListener"});
  // The listener must be ready before the job runs, or the alert could be sent before anyone waits
  // for it.
  ASSERT_TRUE(listener.WaitReady());
  char expected[32];
  // The number of a registered message is assigned at run time, but is the same for every process
  // that registers the name. The expected line is therefore built here rather than written as a
  // constant.
  std::snprintf(expected, sizeof expected, "msg %x 0 0", RegisterWindowMessageA(kQemAlertMessageName));
  TestFileJob aborting(6, m_kernel, [](CqemFileJob& self, CqemWrapIqemJob&) { return self.AbortKernel(); });
  EXPECT_EQ(aborting.Run(&m_job), QEM_E_FAILURE);
  EXPECT_TRUE(m_kernel.IsStopping());
  EXPECT_TRUE(listener.Expect(expected)) << expected;
  // The stop outlasts the job that caused it: kAnswer would return 0x21000007, but the next Run on
  // this kernel never gets that far.
  EXPECT_EQ(TestFileJob(6, m_kernel, kAnswer).Run(&m_job), QEM_E_FAILURE) << "the next job";
}

// A time stamp of a file that is not there (or of no file) says so, naming the file, in the
// language chosen; the authority, never asked, is not blamed. One message.
TEST_F(WorkflowJobTest, TheTimeStampOfAMissingFileNamesIt) {
  const fs::path stage = std::getenv("QEM_STAGE_DIR");
  ASSERT_EQ(CqemKernelLanguageDlls().LoadModule((stage / "deuSEMk.so").c_str(), 1), QEM_S_OK);
  ASSERT_EQ(CqemKernelLanguageDlls().LoadModule((stage / "engSEMk.so").c_str(), 2), QEM_S_OK);
  // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
  // and the "d" of the name is one.
  const std::string missing = qem::testing::TestTempDir().string() + "/Angebot S\xC3\xBC" "d.pdf";
  fs::remove(missing);
  // The name holds a non-ASCII letter, so it needs a real conversion from UTF-8 to UTF-16;
  // widening byte by byte would break it.
  const std::u16string wide = QString::fromStdString(missing).toStdU16String();
  const struct {
    const char* language;
    bool named;
    std::string says, notSays;
  } kCases[] = {
      {"deu", true, "Die Datei \xE2\x80\x9E" + missing + "\xE2\x80\x9C kann nicht gelesen werden", "Einholen"},
      {"eng", true, "The file \"" + missing + "\" cannot be read", "Error obtaining"},
      {"deu", false, "F\xC3\xBCr den Zeitstempel wurde keine Datei angegeben.", "Einholen"},
      {"eng", false, "No file was given for the time stamp.", "Error obtaining"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.language) + (c.named ? " named" : " unnamed"));
    ASSERT_TRUE(CqemSucceeded(CqemKernelLanguageDlls().SelectLanguage(c.language)));
    CqemWrapIqemJob job;
    if (c.named) AddText(job, QEMJOB_NP_INPUTFILENAME, wide);
    // The script holds a single step. No steps left and no failures after the run mean that this
    // one dialog came up and was answered.
    platform::ui::DialogScript::Activate(platform::ui::DialogScript({platform::ui::DialogStep{}}));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CqemFileJob(9, m_kernel).Run(&job), QEM_E_INVALID_PARAMETER);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(platform::ui::DialogScript::Failures().empty()) << shown;
    EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u) << shown;
    platform::ui::DialogScript::Deactivate();
    EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
    EXPECT_EQ(shown.find(c.notSays), std::string::npos) << shown;
  }
  // The loop ends with English selected, and the choice is held kernel-wide, so German is selected
  // again for whatever runs next.
  ASSERT_TRUE(CqemSucceeded(CqemKernelLanguageDlls().SelectLanguage("deu")));
}

TEST_F(WorkflowJobTest, ReadFileTypeTakesQuotedNamesDataItemOneAndTheGivenType) {
  const std::string folder = qem::testing::TestTempDir().string() + "/workflow files";
  fs::create_directories(folder);
  const std::string file = folder + "/a b.pdf";
  std::ofstream(file) << "%PDF-1.4\n";
  // This widens each byte to one UTF-16 unit, which is right only for an ASCII path. The blanks in
  // the folder and file name give the quoted cases something to protect.
  const std::u16string wide(file.begin(), file.end());

  struct Case {
    const char* name;
    std::function<void(CqemWrapIqemJob&)> items;
    DWORD result, kind, flags;
  };
  const Case kCases[] = {
      {"quoted input name, type given",
       [&](CqemWrapIqemJob& j) {
         AddText(j, QEMJOB_NP_INPUTFILENAME, u"\"" + wide + u"\"");
         // The given type is split in two: 0x40000001 becomes kind 1 and flags 0x40000000, while
         // 114 in the next case has no flag bits and is all kind.
         AddNumber(j, QEMJOB_NP_FILETYPE, 0x40000001);
       },
       QEM_S_OK, 1, 0x40000000u},
      {"data item 1 when the input name is absent",
       [&](CqemWrapIqemJob& j) {
         AddText(j, kQemFirstDataItem, wide);
         AddNumber(j, QEMJOB_NP_FILETYPE, 114);
       },
       QEM_S_OK, 114, 0},
      {"no type and no document component", [&](CqemWrapIqemJob& j) { AddText(j, kQemFirstDataItem, wide); },
       QEM_S_OK, 0, 0},
      {"a name of no file",
       [&](CqemWrapIqemJob& j) { AddText(j, QEMJOB_NP_INPUTFILENAME, wide + u".missing"); },
       QEM_E_INVALID_PARAMETER, 0, 0},
      {"no name", [](CqemWrapIqemJob&) {}, QEM_E_INVALID_PARAMETER, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemWrapIqemJob job;
    c.items(job);
    CqemFileJob fileJob(6, m_kernel);
    EXPECT_EQ(fileJob.ReadFileType(job), c.result);
    EXPECT_EQ(fileJob.m_dwFileKind, c.kind);
    EXPECT_EQ(fileJob.m_dwFileFlags, c.flags);
    if (c.result == QEM_S_OK) {
      // The stored name has lost its quotes and is back in the narrow form of the original path.
      EXPECT_STREQ(fileJob.m_strInputFile.GetText(), file.c_str());
    }
  }

  CqemWrapIqemJob output;
  AddText(output, QEMJOB_NP_OUTPUTFILENAME, u"\"" + wide + u".p7m\"");
  CqemFileJob fileJob(6, m_kernel);
  // An output name need not belong to an existing file: nothing has created the .p7m, yet the call
  // succeeds.
  EXPECT_EQ(fileJob.ReadOutputFile(output), QEM_S_OK);
  EXPECT_STREQ(fileJob.m_strOutputFile.GetText(), (file + ".p7m").c_str());
  CqemWrapIqemJob none;
  // The same object is used again on purpose: a failed read must also clear the name left by the
  // successful one before it.
  EXPECT_EQ(fileJob.ReadOutputFile(none), QEM_E_INVALID_PARAMETER);
  EXPECT_TRUE(fileJob.m_strOutputFile.IsEmpty());
}

// The staged document component answers for the file job: a signed file by its CMS kind, a
// document with a detached signature beside it with 0x40000000, anything else readable 1 or
// its kind.
TEST_F(WorkflowJobTest, TheDocumentComponentTellsTheFileType) {
  ASSERT_TRUE(CqemSucceeded(
      CqemKernelFixedModules().Document().Load(
          (fs::path(QEM_KERNEL_PATH).parent_path() / "qemDMi.so").c_str())));
  const std::string folder = qem::testing::TestTempDir().string() + "/identify";
  fs::create_directories(folder);
  const std::string data = folder + "/data.bin";
  std::ofstream(data, std::ios::binary) << std::string("\x01\x02\x03\xff\xfe", 5);
  EXPECT_EQ(CqemDocumentFileType(data.c_str()), 1u) << "no known kind";
  const std::string text = folder + "/letter.txt";
  std::ofstream(text) << "Sehr geehrte Damen und Herren,\n";
  const std::string signature = text + ".p7s";
  // Without -nodetach openssl writes a detached signature, and the .p7s appended to the full name
  // places it beside the text. The paths are in single quotes for the shell.
  ASSERT_EQ(std::system(("openssl cms -sign -binary -outform DER -in '" + text + "' -out '" + signature +
                         "' -signer " + qem::testing::PkiFile("erika.pem") + " -inkey " +
                         qem::testing::PkiFile("erika.key"))
                            .c_str()),
            0);
  // The answer is 0x40001001: the flag for the signature found beside the file, joined with the
  // text's own kind 0x1001.
  EXPECT_EQ(CqemDocumentFileType(text.c_str()), 0x40000000u | 0x1001u) << "text with its signature";
  const std::string attached = folder + "/letter.p7m";
  ASSERT_EQ(std::system(("openssl cms -sign -binary -nodetach -outform DER -in '" + text + "' -out '" +
                         attached + "' -signer " + qem::testing::PkiFile("erika.pem") + " -inkey " +
                         qem::testing::PkiFile("erika.key"))
                            .c_str()),
            0);
  // Here the content is inside the signature file, so the file is judged alone. Only the low 16
  // bits, the kind, are compared; flag bits above them are left open.
  EXPECT_EQ(CqemDocumentFileType(attached.c_str()) & 0xFFFFu, kQemFileKindSigned);
  // A file that is not there gives 0, distinct from the 1 for a readable file of no known kind.
  EXPECT_EQ(CqemDocumentFileType((folder + "/none").c_str()), 0u);
}

}  // namespace
