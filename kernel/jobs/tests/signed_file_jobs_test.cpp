// The signed-file jobs with Quillbox.Job1 objects: joining a detached signature made by openssl
// cms with its data, splitting an attached one (cmp and openssl cms -verify as peers), the save
// dialog when a name is taken, a file's digest against openssl dgst, and the file kind without
// a document component.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/testing/data_job_fixture.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "testing/command.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace data_job_test;
namespace dj = qem::data_jobs;

// A save dialog's title as the kernel's language texts give it.
std::string Title(UINT number) { return CqemKernelText(number).GetText(); }
namespace fs = std::filesystem;
using qem::testing::PkiFile;

// First argument of RunFile, which selects the job to run on the file.
constexpr DWORD kAttach = 0, kDetach = 1, kDigestFile = 2, kIdentify = 3;

// Each test starts from the same small PDF and uses openssl as the independent peer that makes or
// checks the signatures. The save dialog is played by two statics: s_saveAsked records each
// question and s_saveAnswer is the name it returns.
class SignedFileJobs : public DataJobTest {
 protected:
  void SetUp() override {
    DataJobTest::SetUp();
    // Comes after the base SetUp, so that the jobs run without a document component whatever was
    // loaded before.
    CqemKernelFixedModules().Document().Unload();
    m_pdf = File("x.pdf");
    Write(m_pdf, "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n");
  }

  // openssl cms -sign with erika's key: detached or with the content.
  void OpensslSign(const std::string& in, const std::string& out, bool attached) {
    // Without -binary openssl would convert line ends to CR LF before signing, and the signature
    // would not cover the file's own bytes.
    std::vector<std::string> args = {"cms", "-sign", "-binary", "-outform", "DER", "-in", in, "-out", out,
                                     "-signer", PkiFile(qem::testing::kSignerCert), "-inkey",
                                     PkiFile(qem::testing::kSignerKey)};
    // openssl cms -sign leaves the content out unless told otherwise.
    if (attached) args.push_back("-nodetach");
    const auto signedFile = Openssl(args);
    ASSERT_TRUE(signedFile.first) << signedFile.second;
  }

  // openssl cms -verify of a signature (with its content file when detached): the content.
  std::string Verified(const std::string& signature, const std::string& content = {}) {
    // The purpose "any" lifts the check that the signer's certificate is meant for S/MIME; the
    // chain is still verified against the given roots.
    std::vector<std::string> args = {"cms", "-verify", "-binary", "-inform", "DER", "-in", signature,
                                     "-CAfile", PkiFile(qem::testing::kRsaChain), "-purpose", "any", "-out",
                                     File("verified.out")};
    if (!content.empty()) args.insert(args.end(), {"-content", content});
    // If openssl failed, the content of an earlier call would otherwise be read as this one's.
    fs::remove(File("verified.out"));
    const auto verified = Openssl(args);
    EXPECT_TRUE(verified.first) << verified.second;
    return Read(File("verified.out"));
  }

  std::string m_pdf;
};

TEST_F(SignedFileJobs, AttachDataJoinsADetachedSignatureWithItsData) {
  OpensslSign(m_pdf, m_pdf + ".p7s", false);
  // The path is passed in double quotes here and without them in the next job; both have to be
  // understood.
  auto job = NewJob(0x2201, {{QEMJOB_NP_INPUTFILENAME, "\"" + m_pdf + ".p7s\""}}, {{QEMJOB_NP_FILETYPE, 0x40000000}});
  EXPECT_EQ(RunFile(kAttach, job.Get()), QEM_S_OK) << Read(m_log);
  // Nothing was asked because x.pdf.p7m did not exist yet.
  EXPECT_TRUE(s_saveAsked.empty());
  EXPECT_EQ(Verified(m_pdf + ".p7m"), Read(m_pdf)) << "x.pdf.p7m carries x.pdf";
  EXPECT_NE(Read(m_log).find("AttachData >"), std::string::npos);

  // The name is taken now: the save dialog asks, title 4915, the proposal the taken name.
  const std::string before = Read(m_pdf + ".p7m");
  auto again = NewJob(0x2201, {{QEMJOB_NP_INPUTFILENAME, m_pdf + ".p7s"}}, {{QEMJOB_NP_FILETYPE, 0x40000000}});
  // s_saveAnswer has not been set in this test so far, and the dialog then counts as cancelled.
  EXPECT_EQ(RunFile(kAttach, again.Get()), QEM_E_CANCELLED);
  ASSERT_EQ(s_saveAsked.size(), 1u);
  EXPECT_EQ(s_saveAsked[0], std::make_pair(m_pdf + ".p7m", Title(4915)));
  EXPECT_EQ(Read(m_pdf + ".p7m"), before) << "cancel writes nothing";
  s_saveAnswer = File("gewaehlt.p7m");
  // The other way to name the pair: the data file is the input with type 1, and the signature has
  // an item of its own.
  auto chosen = NewJob(0x2201, {{QEMJOB_NP_INPUTFILENAME, m_pdf}, {dj::QEMJOB_NP_SIGNATUREFILENAME, m_pdf + ".p7s"}},
                       {{QEMJOB_NP_FILETYPE, 1}});
  EXPECT_EQ(RunFile(kAttach, chosen.Get()), QEM_S_OK) << "the data file as input, the signature named";
  EXPECT_EQ(Verified(File("gewaehlt.p7m")), Read(m_pdf));

  struct Case {
    const char* name;
    std::string input;
    LONG type;
  };
  // The first input claims to be a detached signature but its name gives no data file to derive;
  // the second names no signature at all.
  const Case kCases[] = {
      {"detached flag with an input not ending in .p7s", m_pdf, 0x40000000},
      {"no flag and no signature file", m_pdf, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto refused = NewJob(0x2201, {{QEMJOB_NP_INPUTFILENAME, c.input}}, {{QEMJOB_NP_FILETYPE, c.type}});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunFile(kAttach, refused.Get(), kQemDoJobClosingMessage), QEM_E_INVALID_PARAMETER);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find(BoxText(dj::kTextNotJoined)), std::string::npos) << shown;
  }
}

// A detached signature joined with data it does not sign would hand out an attached file that
// no longer verifies: refused, with the reason, and nothing written.
TEST_F(SignedFileJobs, AttachDataRefusesDataTheSignatureDoesNotSign) {
  // Signed first and changed afterwards, so the signature is intact and only the data no longer
  // fits.
  OpensslSign(m_pdf, m_pdf + ".p7s", false);
  Write(m_pdf, Read(m_pdf) + "geaendert\n");
  auto job = NewJob(0x2201, {{QEMJOB_NP_INPUTFILENAME, m_pdf + ".p7s"}}, {{QEMJOB_NP_FILETYPE, 0x40000000}});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunFile(kAttach, job.Get(), kQemDoJobClosingMessage), kQemStatusOtherContent) << Read(m_log);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  // One box: the reason, then the job's failure text.
  const std::string reason = BoxText(kQemTextOtherContent), failure = BoxText(dj::kTextNotJoined);
  // Both texts were made as if each had a box to itself. Cutting the last four characters of the
  // reason and the first two of the failure text leaves them joined by one line break.
  EXPECT_NE(shown.find(reason.substr(0, reason.size() - 4) + "\r\n" + failure.substr(2)), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(m_pdf + ".p7m"));
}

TEST_F(SignedFileJobs, DoDetachDataSplitsAnAttachedSignatureIntoDataAndSignature) {
  // The content is signed under another name, so report.pdf is free and the job can write it
  // without asking.
  const std::string source = File("quelle.pdf");
  Write(source, Read(m_pdf) + "Seite 2\n");
  const std::string report = File("report.pdf");
  OpensslSign(source, report + ".p7m", true);
  auto job = NewJob(0x2202, {{QEMJOB_NP_INPUTFILENAME, report + ".p7m"}}, {{QEMJOB_NP_FILETYPE, 114}});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunFile(kDetach, job.Get(), kQemDoJobClosingMessage), QEM_S_OK) << Read(m_log);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find(BoxText(dj::kTextSplit)), std::string::npos) << shown;
  EXPECT_TRUE(s_saveAsked.empty()) << "report.pdf did not exist";
  // A comparison byte by byte, done outside the kernel.
  const auto same = qem::testing::RunCommand({"cmp", source, report});
  EXPECT_EQ(same.exitCode, 0) << same.output;
  EXPECT_EQ(Verified(report + ".p7s", report), Read(source));
  const std::string printed = Openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", report + ".p7s"}).second;
  EXPECT_NE(printed.find("eContent: <ABSENT>"), std::string::npos) << "the signature alone";

  // A proposal without an extension, or one that exists, goes through the save dialog.
  fs::copy_file(report + ".p7m", File("report.p7m"));
  // Taking .p7m off "report.p7m" leaves "report", a name without an extension, so the dialog is
  // asked although no such file exists.
  auto bare = NewJob(0x2202, {{QEMJOB_NP_INPUTFILENAME, File("report.p7m")}}, {{QEMJOB_NP_FILETYPE, 114}});
  EXPECT_EQ(RunFile(kDetach, bare.Get()), QEM_E_CANCELLED);
  ASSERT_EQ(s_saveAsked.size(), 1u);
  EXPECT_EQ(s_saveAsked[0], std::make_pair(File("report"), Title(4916)));
  EXPECT_FALSE(fs::exists(File("report.p7s")));
  s_saveAnswer = File("daten.pdf");
  auto taken = NewJob(0x2202, {{QEMJOB_NP_INPUTFILENAME, report + ".p7m"}}, {{QEMJOB_NP_FILETYPE, 114}});
  EXPECT_EQ(RunFile(kDetach, taken.Get()), QEM_S_OK);
  // The list is not emptied within the test: one question from the bare name and one from this
  // run.
  EXPECT_EQ(s_saveAsked.size(), 2u) << "report.pdf exists now";
  EXPECT_EQ(Read(File("daten.pdf")), Read(source));
  // The signature's name follows the chosen data file, daten.pdf plus .p7s, and not the input.
  EXPECT_TRUE(fs::exists(File("daten.pdf.p7s")));

  // Not a signed file: 0xE100FFF2 and text 830.
  auto plain = NewJob(0x2202, {{QEMJOB_NP_INPUTFILENAME, m_pdf}}, {{QEMJOB_NP_FILETYPE, 1}});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunFile(kDetach, plain.Get(), kQemDoJobClosingMessage), kQemStatusNoAnswer);
  const std::string refused = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(refused.find(BoxText(dj::kTextNotSplit)), std::string::npos) << refused;
}

TEST_F(SignedFileJobs, DigestFileAgreesWithOpensslDgst) {
  // Reference values are the raw bytes openssl prints, not hex text.
  auto digest = [&](const char* algorithm) {
    return Openssl({"dgst", std::string("-") + algorithm, "-binary", m_pdf}).second;
  };
  struct Case {
    const char* name;
    const char* algorithm;  // null: absent
    LONG form;
    DWORD result;
    std::string expected;  // "-": nothing written
  };
  // Form -1 gives the bare hash and form 0 puts the 19-byte header before it, 51 bytes for
  // SHA-256. An unknown form such as 7 still succeeds with an empty text, while an unknown
  // algorithm name is an error and leaves the item unset.
  const Case kCases[] = {
      {"SHA512, form -1: 64 bytes", "SHA512", -1, QEM_S_OK, digest("sha512")},
      {"default, form 0: the SHA-256 DigestInfo", nullptr, 0, QEM_S_OK,
       signer_test::FromHex("3031300D060960864801650304020105000420") + digest("sha256")},
      {"another form: an empty text", "sha1", 7, QEM_S_OK, ""},
      {"an unknown name", "SHA-512", -1, QEM_E_INVALID_PARAMETER, "-"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<DWORD, std::string>> texts = {{QEMJOB_NP_INPUTFILENAME, m_pdf}};
    // Without the item the job falls back to its default, SHA-256 as the second case shows.
    if (c.algorithm) texts.emplace_back(dj::QEMJOB_NP_ALGDIGEST, c.algorithm);
    auto job = NewJob(0x1100, texts, {{dj::QEMJOB_NP_DIGESTFORM, c.form}});
    EXPECT_EQ(RunFile(kDigestFile, job.Get()), c.result);
    if (c.expected == "-")
      EXPECT_EQ(Item(job.Get(), QEMJOB_NP_DATADIGEST), "-");
    else
      EXPECT_EQ(Bytes(job.Get(), QEMJOB_NP_DATADIGEST), c.expected);
  }
  // Guards the reference itself: had openssl printed an error message instead of a hash, its
  // length would not be 64.
  EXPECT_EQ(digest("sha512").size(), 64u);
  const std::string log = Read(m_log);
  EXPECT_NE(log.find("> DigestFile"), std::string::npos);
  EXPECT_NE(log.find("< DigestFile, rv == 0x21000001"), std::string::npos) << log;
  auto missing = NewJob(0x1100, {{QEMJOB_NP_INPUTFILENAME, File("fehlt.pdf")}});
  EXPECT_EQ(RunFile(kDigestFile, missing.Get()), QEM_E_INVALID_PARAMETER);
}

TEST_F(SignedFileJobs, IdentifyFileWithoutTheDocumentComponentWritesZero) {
  auto job = NewJob(0x1200, {{QEMJOB_NP_INPUTFILENAME, m_pdf}});
  EXPECT_EQ(RunFile(kIdentify, job.Get()), QEM_S_OK);
  // The "0" is a written result. The missing file below gives "-", the mark for an item that was
  // never set.
  EXPECT_EQ(Item(job.Get(), dj::QEMJOB_NP_IDENTIFIEDTYPE), "0");
  EXPECT_NE(Read(m_log).find("< IdentifyFile, rv == 0x21000001"), std::string::npos) << Read(m_log);
  auto missing = NewJob(0x1200, {{QEMJOB_NP_INPUTFILENAME, File("fehlt.pdf")}});
  EXPECT_EQ(RunFile(kIdentify, missing.Get()), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(Item(missing.Get(), dj::QEMJOB_NP_IDENTIFIEDTYPE), "-");
}

}  // namespace
