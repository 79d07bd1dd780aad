// The batch XML job 0x2008 up to its confirmation: the items it refuses, the list file that is
// not the caller's (the kernel stops), the entries the batch dialog is given, and nothing
// signed without a confirmation. Signing the entries is in sign_file_job_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/jobs/batch_signing.h"
#include "kernel/testing/data_job_fixture.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"

namespace {

using namespace data_job_test;

// Runs the batch job from a list file and its digest, and checks the result code, the calls of the
// batch dialog and the state of the kernel. BatchXmlJob writes a list of two entries, takes its
// digest and installs Asked::Request as the dialog; BatchJob turns these into a job that RunFile
// executes. Asked is static because the hook is a plain function pointer, so SetUp resets its
// counter and answer for each test. After a digest mismatch the kernel takes no further job in
// that test, so jobs that must be taken come before it.
constexpr DWORD kBatchKind = 7;
constexpr LONG kBatchJob = 0x2008;
constexpr char kContainer[] = "QemSim Leser 1;Testkarte;00";

std::string ListDigest(const std::string& path) {
  // The result is the Base64 text of a DigestInfo: 19 header bytes and 32 digest bytes make 51,
  // which gives 68 characters without padding.
  const auto digest = DataJobTest::Openssl({"dgst", "-sha256", "-binary", "-out", path + ".sha", path});
  EXPECT_TRUE(digest.first) << digest.second;
  return DataJobTest::Base64(signer_test::FromHex("3031300d060960864801650304020105000420") +
                             DataJobTest::Read(path + ".sha"));
}

struct Asked {
  static inline int calls = 0;
  static inline DWORD answer = QEM_E_CANCELLED;
  static inline std::vector<std::vector<std::string>> entries;
  static DWORD Request(CqemWrapIqemJob&, const std::vector<CqemBatchFile>& given) {
    ++calls;
    // Emptied on each call, so entries describes the last request while calls counts them all.
    entries.clear();
    for (const CqemBatchFile& entry : given) {
      std::vector<std::string> texts;
      for (const CqemString& text : entry.text)
        texts.emplace_back(reinterpret_cast<const char*>(text.GetData()), text.GetLength());
      entries.push_back(texts);
    }
    return answer;
  }
};

class BatchXmlJob : public DataJobTest {
 protected:
  void SetUp() override {
    DataJobTest::SetUp();
    m_dialogs = CqemGetUiHooks();
    // The copy keeps the other hooks that are in force after the base SetUp. The kernel gets the
    // address of m_dialogs, so a test that later sets batchRequest to null need not install the
    // hooks again.
    m_dialogs.batchRequest = &Asked::Request;
    CqemSetUiHooks(&m_dialogs);
    Asked::calls = 0;
    Asked::answer = QEM_E_CANCELLED;
    m_document = File("Angebot.pdf");
    Write(m_document, "Angebot");
    m_list = File("stapel.txt");
    // The first line carries a reference and a signature ID, the second stops after its second
    // field. The digest below is taken from these exact bytes, so a change to the list needs a new
    // digest.
    Write(m_list, m_document + ";AAA=;refxml:#data;SIGID:S1\r\n" + m_document + ";BBB=\r\n");
    m_digest = ListDigest(m_list);
  }
  // A batch job over the list with the digest and the format (an empty text leaves it out).
  platform::ComPtr<IqemJob> BatchJob(const std::string& list, const std::string& digest, LONG format = 0) {
    std::vector<std::pair<DWORD, std::string>> texts{{QEMJOB_NP_TOKEN_CONTAINER, kContainer}};
    if (!list.empty()) texts.emplace_back(QEMJOB_NP_INPUTFILENAME, list);
    if (!digest.empty()) texts.emplace_back(QEMJOB_NP_DATADIGEST, digest);
    return NewJob(kBatchJob, texts, {{QEMJOB_NP_SIGNATUREFORMAT, format}});
  }

  CqemUiHooks m_dialogs;
  std::string m_document, m_list, m_digest;
};

TEST_F(BatchXmlJob, ItemsAndListsItRefusesBeforeAnyDialog) {
  const std::string empty = File("leer.txt");
  Write(empty, "");
  struct Case {
    const char* name;
    std::string list, digest;
    LONG format;
    DWORD expected;
  };
  // The empty list comes with its own matching digest, so it is refused for having no entries and
  // not as a changed document.
  const Case kCases[] = {
      {"no list file named", "", m_digest, 0, QEM_E_INVALID_PARAMETER},
      {"no list digest", m_list, "", 0, QEM_E_INVALID_PARAMETER},
      {"a list file that is not there", File("fehlt.txt"), m_digest, 0, QEM_E_INVALID_PARAMETER},
      {"flags 0x102", m_list, m_digest, 0x102, QEM_E_INVALID_PARAMETER},
      {"flags 2", m_list, m_digest, 2, QEM_E_INVALID_PARAMETER},
      {"an empty list file", empty, ListDigest(empty), 0, QEM_E_EXCEPTION},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunFile(kBatchKind, BatchJob(c.list, c.digest, c.format).Get()), c.expected);
  }
  // No format item at all.
  auto noFormat = NewJob(kBatchJob, {{QEMJOB_NP_INPUTFILENAME, m_list}, {QEMJOB_NP_DATADIGEST, m_digest}});
  EXPECT_EQ(RunFile(kBatchKind, noFormat.Get()), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(Asked::calls, 0);
  // These refusals leave the kernel running; had one stopped it, the cases after it would have
  // returned QEM_E_FAILURE.
  EXPECT_FALSE(m_kernel.IsStopping());
}

TEST_F(BatchXmlJob, AListDigestOneCharacterOffStopsTheKernel) {
  std::string digest = m_digest;
  // The replacement differs from the old character in either case and stays in the Base64
  // alphabet. Position 5 covers bits of the DigestInfo header, so the text still decodes to 51
  // bytes with the hash itself untouched.
  digest[5] = digest[5] == 'A' ? 'B' : 'A';
  EXPECT_EQ(RunFile(kBatchKind, BatchJob(m_list, digest).Get()), kQemStatusDocumentChanged);
  EXPECT_TRUE(m_kernel.IsStopping());
  EXPECT_EQ(Asked::calls, 0);
  EXPECT_EQ(RunFile(kBatchKind, BatchJob(m_list, m_digest).Get()), QEM_E_FAILURE) << "no job is taken any more";
}

TEST_F(BatchXmlJob, TheDialogIsGivenTheEntriesAndItsCancelSignsNothing) {
  for (const LONG format : {0, 1, 0x100, 0x101}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(RunFile(kBatchKind, BatchJob(m_list, m_digest, format).Get()), QEM_E_CANCELLED);
  }
  EXPECT_EQ(Asked::calls, 4);
  // Each entry arrives as seven texts: the prefixes "refxml:" and "SIGID:" are gone, and fields
  // the line does not give are empty.
  const std::vector<std::vector<std::string>> expected{
      {m_document, "AAA=", "#data", "S1", "", "", ""}, {m_document, "BBB=", "", "", "", "", ""}};
  EXPECT_EQ(Asked::entries, expected);
  for (const char* extension : {".p7m", ".p7s", ".dsm.xml", ".dss.xml"})
    EXPECT_FALSE(std::filesystem::exists(m_document + extension)) << extension;
  EXPECT_EQ(m_kernel.m_lDocumentsToSign, 0) << "the published number is reset";

  // Nobody to confirm: nothing is signed either.
  m_dialogs.batchRequest = nullptr;
  EXPECT_EQ(RunFile(kBatchKind, BatchJob(m_list, m_digest).Get()), QEM_E_NOT_SUPPORTED);
}

TEST_F(BatchXmlJob, BitTwentyNineReportsTheOutcomeButNotACancel) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunFile(kBatchKind, BatchJob(m_list, m_digest).Get(), kQemDoJobClosingMessage), QEM_E_CANCELLED);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no message after a cancel";
  // Without the hook the job ends with an error that is no cancel, which is the outcome the
  // closing message has to report.
  m_dialogs.batchRequest = nullptr;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunFile(kBatchKind, BatchJob(m_list, m_digest).Get(), kQemDoJobClosingMessage), QEM_E_NOT_SUPPORTED);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find(BoxText(820)), std::string::npos) << shown;
}

}  // namespace
