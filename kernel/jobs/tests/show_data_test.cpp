// ShowData (0x4900) against the test viewer qemView beside the test programs: its command line,
// the one inherited mapping, the viewer's exit code as the result, and the alert for shown data
// that is not what will be signed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "core/crypto/digest.h"
#include "core/ident/suite_ids.h"
#include "kernel/base/kernel.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/signing_ids.h"
#include "platform/ui/message.h"
#include "platform/ui/tests/peer_process.h"
#include "testing/files.h"

namespace {

using namespace kernel_test;
namespace fs = std::filesystem;

// Digest item used together with QEMJOB_NP_INPUTDATA; the test that shows a file passes its digest
// as QEMJOB_NP_DATADIGEST instead.
constexpr DWORD kInputDataDigest = 0x80001610u;

// Each byte is widened to one UTF-16 unit, which is right for ASCII only. That covers the Base64
// texts and file names used here.
void AddText(CqemWrapIqemJob& job, DWORD id, const std::string& text) {
  const std::u16string wide(text.begin(), text.end());
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(wide.c_str());
  ASSERT_EQ(job.AddItem(id, v), QEM_S_OK);
  VariantClear(&v);
}

// Jobs carry binary data and digests as text items, so the tests encode their bytes with this
// before AddText.
std::string Base64(const std::string& bytes) {
  CqemString raw, text;
  EXPECT_EQ(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  EXPECT_EQ(text.Base64Encode(raw), 1u);
  return text.GetText();
}

// Base64 of the SHA-256 DigestInfo of the bytes.
std::string DigestInfo(const std::string& bytes) {
  CqemString raw, digest;
  EXPECT_EQ(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  EXPECT_EQ(CqemDigest(kQemIdSha256, raw, digest, true), 1u);
  return Base64(std::string(reinterpret_cast<const char*>(digest.GetData()), digest.GetLength()));
}

// One start of the viewer as its log describes it. The values stay text, so a field that was not
// logged is simply empty.
struct ViewerRun {
  std::vector<std::string> args;
  std::string inherited, mapping, terminated;
};

// The runs the viewer recorded.
std::vector<ViewerRun> Runs(const std::string& log) {
  std::vector<ViewerRun> runs;
  std::ifstream in(log);
  // A "run" line opens a new entry and the prefixed lines after it fill that entry; lines before
  // the first "run" are skipped. A missing log yields no runs, which the tests read as no viewer
  // started.
  for (std::string line; std::getline(in, line);) {
    if (line == "run") runs.emplace_back();
    else if (runs.empty()) continue;
    else if (line.rfind("arg: ", 0) == 0) runs.back().args.push_back(line.substr(5));
    else if (line.rfind("inherited: ", 0) == 0) runs.back().inherited = line.substr(11);
    else if (line.rfind("mapping: ", 0) == 0) runs.back().mapping = line.substr(9);
    else if (line.rfind("terminated: ", 0) == 0) runs.back().terminated = line.substr(12);
  }
  return runs;
}

class ShowDataTest : public ::testing::Test {
 protected:
  // The viewer is a child process and gets its instructions through the environment. The exit code
  // variable is cleared here because one test sets it and TearDown leaves it alone.
  void SetUp() override {
    m_log = qem::testing::TempPath("viewer.log");
    fs::remove(m_log);
    setenv("QEM_TEST_VIEWER_LOG", m_log.c_str(), 1);
    unsetenv("QEM_TEST_VIEWER_EXIT");
    // The message number is assigned at run time, so the line expected from the listener has to be
    // built here and can't be a constant.
    std::snprintf(m_alert, sizeof m_alert, "msg %x 0 0", RegisterWindowMessageA(kQemAlertMessageName));
  }
  void TearDown() override { unsetenv("QEM_TEST_VIEWER_LOG"); }

  DWORD Show(CqemWrapIqemJob& job) { return CqemDataJob(4, m_kernel).ShowData(job); }

  std::string m_log;
  char m_alert[32];
  CqemSEM m_kernel;
};

TEST_F(ShowDataTest, DataGoesToTheViewerInOneInheritedMappingAndItsExitCodeIsTheResult) {
  std::string data(4096, '\0');
  // The repeating alphabet makes lost or shifted bytes visible when the viewer's copy is compared
  // with data at the end.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 26);
  setenv("QEM_TEST_VIEWER_EXIT", "0x21000003", 1);
  CqemWrapIqemJob job;
  AddText(job, QEMJOB_NP_INPUTDATA, Base64(data));
  // The parent window comes back as /R with eight lower-case hex digits: 0x1A2B becomes
  // "/R00001a2b".
  VARIANT window = I4(0x1A2B);
  ASSERT_EQ(job.AddItem(QEMJOB_NP_WNDPARENT, window), QEM_S_OK);
  EXPECT_EQ(Show(job), 0x21000003u) << "the viewer's exit code";

  const auto runs = Runs(m_log);
  ASSERT_EQ(runs.size(), 1u);
  const ViewerRun& run = runs[0];
  ASSERT_EQ(run.args.size(), 6u);
  // The first five arguments are fixed, with -SMN giving the data length of 4096. The sixth
  // carries a handle value that differs between runs and is checked separately.
  EXPECT_EQ(std::vector<std::string>(run.args.begin(), run.args.begin() + 5),
            (std::vector<std::string>{"/R00001a2b", "/X", "/TOP", "/Option=S-V-", "-SMN=4096"}));
  ASSERT_EQ(run.args[5].rfind("-SMX=", 0), 0u);
  // Five characters are the length of "-SMX=", which leaves just the handle value. It must equal
  // everything after the colon in the inherited list, so a second inherited descriptor would fail
  // the comparison.
  const std::string handle = run.args[5].substr(5);
  // "<parent pid>:<fds>": exactly the mapping, at the handle value the command line names.
  EXPECT_EQ(run.inherited.substr(run.inherited.find(':') + 1), handle) << run.inherited;
  // The mapping is one byte larger than the data, 4096 + 1, and the viewer reports it as
  // terminated.
  EXPECT_EQ(run.mapping, "4097");
  EXPECT_EQ(run.terminated, "1");
  EXPECT_EQ(qem::testing::ReadWholeFile(m_log + ".data"), data);
}

TEST_F(ShowDataTest, AFileIsShownAndADigestThatDiffersBroadcastsTheAlert) {
  // The listener has to be ready before the first Show, or a broadcast could pass before it
  // listens.
  PeerProcess listener({"serve", "qemAlertListener"});
  ASSERT_TRUE(listener.WaitReady());
  // The blank in the name checks that the path reaches the viewer as a single argument.
  const std::string file = qem::testing::TempPath("shown data.pdf");
  qem::testing::WriteWholeFile(file, std::string("%PDF-1.4 shown\n"));

  struct Case {
    const char* name;
    std::string digest;  // empty: no QEMJOB_NP_DATADIGEST
    bool alert;
  };
  // Only a digest that can be compared and differs raises the alert. A missing one and one of
  // unknown form leave the viewer's start and the result unchanged.
  const Case kCases[] = {
      {"no digest", "", false},
      {"the file's digest", DigestInfo("%PDF-1.4 shown\n"), false},
      {"another file's digest", DigestInfo("%PDF-1.4 other\n"), true},
      {"a DigestInfo of no known digest", Base64("not a digest info at all"), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The viewer's log is cleared for each case, so that exactly one run can be expected below.
    fs::remove(m_log);
    CqemWrapIqemJob job;
    AddText(job, QEMJOB_NP_INPUTFILENAME, file);
    if (!c.digest.empty()) AddText(job, QEMJOB_NP_DATADIGEST, c.digest);
    EXPECT_EQ(Show(job), QEM_S_OK);
    const auto runs = Runs(m_log);
    ASSERT_EQ(runs.size(), 1u) << "shown in every case";
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"/X", "/TOP", "/Option=S-V-", file}))
        << "no window: no /R";
    EXPECT_EQ(runs[0].inherited, "") << "no handle is inherited";
    // An expected alert ends the wait as soon as it arrives, so its limit can be generous. Silence
    // always costs the full time, hence only 300 ms for the three quiet cases.
    EXPECT_EQ(listener.Expect(m_alert, std::chrono::milliseconds(c.alert ? 10000 : 300)).has_value(),
              c.alert);
  }
}

TEST_F(ShowDataTest, DataWhoseDigestDiffersIsShownWithTheAlert) {
  PeerProcess listener({"serve", "qemAlertListener"});
  ASSERT_TRUE(listener.WaitReady());
  CqemWrapIqemJob job;
  // Ten bytes give a mapping of 11, again one more than the data.
  AddText(job, QEMJOB_NP_INPUTDATA, Base64("ten bytes!"));
  AddText(job, kInputDataDigest, DigestInfo("other data"));
  // A differing digest does not stop the job: the data is shown and the result stays QEM_S_OK,
  // with the alert as the only sign.
  EXPECT_EQ(Show(job), QEM_S_OK);
  const auto runs = Runs(m_log);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].mapping, "11");
  EXPECT_TRUE(listener.Expect(m_alert).has_value());
}

TEST_F(ShowDataTest, MissingInputIsRefusedWithoutAViewer) {
  struct Case {
    const char* name;
    DWORD id;
    std::string text;
  };
  const Case kCases[] = {
      {"neither data nor file", 0, ""},
      {"empty data", QEMJOB_NP_INPUTDATA, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemWrapIqemJob job;
    // An id of 0 marks the case without any input item; the other case adds the data item with an
    // empty text.
    if (c.id) AddText(job, c.id, c.text);
    EXPECT_EQ(Show(job), QEM_E_INVALID_PARAMETER);
  }
  // SetUp removed the log, so its absence after both cases shows that no viewer ran for either.
  EXPECT_FALSE(fs::exists(m_log));
}

}  // namespace
