// The file signing job 0x2000 and a file's time stamp 0x2011 as a caller runs them: Quillbox.Job1
// objects through sem_DoJob in this process. The kernel's lists hold the soft token (qem0pfx
// with erika.p12, qem1pfx, qem2pfx), the kernel's dialogs are installed on the offscreen
// platform with a test confirmation, and openssl checks what is written. The time stamps come
// from the test front module qem4TSP0 answering with `openssl ts -reply`.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QProgressBar>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/cards/card_layer.h"
#include "kernel/dialogs/batch_request_dialog.h"
#include "kernel/dialogs/kernel_dialogs_install.h"
#include "kernel/frame/kernel_exports.h"
#include "kernel/jobs/signer.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/sign_job_fixture.h"
#include "kernel/testing/staged_xml_component.h"
#include "kernel/testing/ui_hook.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace kernel_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;
using qem::testing::PkiFile;
using qem::testing::ReadFileOrEmpty;
using qem::testing::RunCommand;

constexpr LONG kSignFile = 0x2000;
constexpr LONG kTimestampFile = 0x2011;
constexpr LONG kNoConfirmation = static_cast<LONG>(0x80000000u);
constexpr LONG kClosingMessage = 0x20000000;
constexpr DWORD kInput = 0x80001030, kFileType = 0x80001070, kFormat = 0x80001090, kFlags = 0x80001060;
constexpr DWORD kShownDigest = 0x800010A0, kSignatureDigest = 0x800010B0, kContainer = 0x80001310;
constexpr DWORD kTspFormat = 0x800010E0, kTspWait = 0x80000400;

const std::string kSha1Prefix("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15);
const std::string kSha256Prefix(
    "\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);

std::string Digest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string Sha256Info(const std::string& data) { return kSha256Prefix + Digest(EVP_sha256(), data); }

// The texts of the message boxes shown while it lives (the dialog script answers them).
class BoxTexts final : public QObject {
 public:
  BoxTexts() { QCoreApplication::instance()->installEventFilter(this); }
  ~BoxTexts() override { QCoreApplication::instance()->removeEventFilter(this); }
  std::vector<std::string> texts;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(object)) texts.push_back(box->text().toStdString());
    return false;
  }
};

DialogStep Step(const char* button, const char* match = "") {
  DialogStep step;
  step.button = button;
  step.match = match;
  return step;
}

// The kernel's dialogs with a counting confirmation that answers m_confirmAnswer.
struct Confirmation {
  static inline int calls = 0;
  static inline DWORD answer = QEM_S_OK;
  static inline std::function<void()> meanwhile;  // what happens while the user looks
  static inline std::function<void(CqemSignChoice*, CqemWrapIqemJob*)> choose;  // the boxes
  static DWORD Confirm(HWND, const CqemString&, CqemSigner* signer, CqemWrapIqemJob* job,
                       CqemSignChoice* choice) {
    ++calls;
    EXPECT_NE(signer, nullptr);
    EXPECT_NE(job, nullptr);
    if (meanwhile) meanwhile();
    if (choose) choose(choice, job);
    return answer;
  }
};

// Bytes this process has read so far (rchar of /proc/self/io).
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.rfind("rchar:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

// A document last written a minute ago, as one a user picks to sign.
std::string SettledDocument(const std::string& path, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  qem::testing::WriteWholeFile(path, bytes);
  fs::last_write_time(path, fs::last_write_time(path) - std::chrono::minutes(1));
  return bytes;
}

class KernelJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpSignJobSuite(); }
  void SetUp() override {
    m_base = std::getenv("QEM_TEST_TMP");
    m_log = (m_base / "kernel.log").string();
    fs::remove(m_log);
    CqemKernelLog().SetFileName(m_log.c_str());
    m_files = m_base / "files";
    fs::remove_all(m_files);
    fs::create_directories(m_files);
    CqemInstallKernelDialogs();
    m_dialogs = CqemGetUiHooks();
    m_dialogs.signConfirm = &Confirmation::Confirm;
    CqemSetUiHooks(&m_dialogs);
    Confirmation::calls = 0;
    Confirmation::answer = QEM_S_OK;
    Confirmation::meanwhile = nullptr;
    Confirmation::choose = nullptr;
  }
  void TearDown() override {
    DialogScript::Deactivate();
    CqemRemoveKernelDialogs();
    CqemKernelLog().SetFileName(nullptr);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (m_files / name).string();
    qem::testing::WriteWholeFile(path, bytes);
    return path;
  }
  std::string Log() const { return ReadFileOrEmpty(m_log); }

  fs::path m_base, m_files;
  std::string m_log;
  CqemUiHooks m_dialogs;
};

// ---------------------------------------------------------------------------------------------
// Job 0x2000 with the soft token.

class SignFileJobTest : public KernelJobTest {
 protected:
  // The PKCS#12 file the soft token holds.
  virtual std::string_view SoftToken() const { return qem::testing::kSignerP12; }
  void SetUp() override {
    KernelJobTest::SetUp();
    // The soft token's key container as the kernel's card report names it.
    m_softToken.Start(m_base, SoftToken(), fs::copy_options::overwrite_existing, m_log);
    if (HasFatalFailure()) return;
    m_container = m_softToken.m_container;

    m_content = "Leistungsverzeichnis, Los 1: Angebot der Firma Muster\n";
    m_input = Write("Angebot.pdf", m_content);
  }

  void TearDown() override {
    m_softToken.Stop();
    KernelJobTest::TearDown();
  }

  // A signing job of the input with the soft token's container.
  Job SignJob(LONG format) {
    Job job(kSignFile);
    job.Text(kInput, m_input).Number(kFileType, 1).Number(kFormat, format).Text(kContainer, m_container);
    return job;
  }

  // openssl's verification of a signature (attached, or detached over content): its output.
  qem::testing::CommandResult Verify(const std::string& signature, const std::string& content = {}) {
    std::vector<std::string> command{"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signature,
                                     "-CAfile", PkiFile(qem::testing::kRsaChain), "-out",
                                     (m_files / "verified.out").string()};
    if (!content.empty()) command.insert(command.end(), {"-content", content});
    return RunCommand(command);
  }
  std::string Verified() { return ReadFileOrEmpty(m_files / "verified.out"); }

  SoftTokenJobs m_softToken;
  std::string m_container, m_content, m_input;
};

TEST_F(SignFileJobTest, ADetachedSignatureBesideTheInputThatOpensslAccepts) {
  Job job = SignJob(1);
  ASSERT_EQ(job.Run(), QEM_S_OK) << Log();
  EXPECT_EQ(Confirmation::calls, 1);
  const std::string signature = m_input + ".p7s";
  const auto verified = Verify(signature, m_input);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_EQ(ReadFileOrEmpty(m_input), m_content) << "the input is untouched";
  EXPECT_FALSE(fs::exists(m_input + ".p7m"));
  EXPECT_EQ(job.Item(kSignatureDigest), Base64(Sha256Info(ReadFileOrEmpty(signature))));
  EXPECT_EQ(job.Item(kShownDigest), Base64(Sha256Info(m_content))) << "written before the user was asked";
  EXPECT_EQ(std::stoul(job.Item(kFormat)) & 0xFFFFu, 1u);
  EXPECT_NE(Log().find("SignFile >"), std::string::npos);
  EXPECT_NE(Log().find("< SignFile, rv == 0x21000001"), std::string::npos) << Log();
}

// The confirmation is handed the key the job found and the format word; the signature is made
// with the choice as the confirmation leaves it, not with a word read back from the job's item.
TEST_F(SignFileJobTest, TheSignatureIsMadeWithTheConfirmationsChoice) {
  Confirmation::choose = [](CqemSignChoice* choice, CqemWrapIqemJob* job) {
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(CqemSucceeded(choice->found));
    EXPECT_FALSE(choice->key.certificateDer.IsEmpty());
    EXPECT_NE(choice->key.key, nullptr);
    LONG written = 0;
    EXPECT_TRUE(CqemSucceeded(job->GetNumber(kFormat, written)));
    EXPECT_EQ(choice->format, static_cast<DWORD>(written)) << "the word the job settled on";
    // The compatibility form labels the signature rsaEncryption; the job's item keeps form 1.
    choice->format = (choice->format & 0xFFFF0000u) | kQemFormatCompatibility;
  };
  const auto signatureAlgorithm = [this] {
    const auto printed = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in",
                                     m_input + ".p7s"});
    const std::size_t signers = printed.output.find("signerInfos:");
    const std::size_t at = printed.output.find("signatureAlgorithm:", signers);
    const std::size_t algorithm = printed.output.find("algorithm: ", at);
    if (signers == std::string::npos || at == std::string::npos || algorithm == std::string::npos)
      return printed.output;
    return printed.output.substr(algorithm + 11, printed.output.find(' ', algorithm + 11) - algorithm - 11);
  };
  Job job = SignJob(1);
  ASSERT_EQ(job.Run(), QEM_S_OK) << Log();
  EXPECT_EQ(signatureAlgorithm(), "rsaEncryption");
  EXPECT_EQ(Verify(m_input + ".p7s", m_input).exitCode, 0);

  Confirmation::choose = nullptr;
  fs::remove(m_input + ".p7s");
  Job plain = SignJob(1);
  ASSERT_EQ(plain.Run(), QEM_S_OK) << Log();
  EXPECT_EQ(signatureAlgorithm(), "sha256WithRSAEncryption");
}

TEST_F(SignFileJobTest, AttachedFormsTakeTheirExtensions) {
  struct Case {
    LONG format, flags;
    const char* extension;
  };
  for (const Case c : {Case{0, 0, ".p7m"}, Case{2, 0, ".PK7"}, Case{2, 0x40000000, ".PK7"}}) {
    SCOPED_TRACE(c.extension);
    Job job = SignJob(c.format);
    if (c.flags) job.Number(kFlags, c.flags);
    ASSERT_EQ(job.Run(kNoConfirmation), QEM_S_OK) << Log();
    const std::string signature = m_input + c.extension;
    const auto verified = Verify(signature);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_EQ(Verified(), m_content);
    EXPECT_FALSE(fs::exists(m_input + ".p7s")) << "no detached signature";
    EXPECT_EQ(job.Item(kSignatureDigest), "");
    fs::remove(signature);
  }
  EXPECT_EQ(Confirmation::calls, 0) << "bit 31 skips the confirmation";
}

TEST_F(SignFileJobTest, AnExistingOutputBringsTheSaveDialog) {
  const std::string existing = Write("Angebot.pdf.p7m", "older signature");
  DialogScript::Activate(DialogScript({Step("IDCANCEL", "CqemKernelFileDialog")}));
  EXPECT_EQ(SignJob(0).Run(kNoConfirmation), QEM_E_CANCELLED) << Log();
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the save dialog was shown";
  EXPECT_EQ(ReadFileOrEmpty(existing), "older signature");
  EXPECT_EQ(Log().find("< SignFile"), std::string::npos) << "no end line";

  // OK on the proposal, and yes to the dialog's question: the user has agreed to replace it.
  DialogScript::Activate(DialogScript({Step("IDOK", "CqemKernelFileDialog"), Step("IDYES")}));
  ASSERT_EQ(SignJob(0).Run(kNoConfirmation), QEM_S_OK) << Log();
  EXPECT_TRUE(DialogScript::Failures().empty());
  const auto verified = Verify(existing);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_EQ(Verified(), m_content);
}

// A small content is held in memory; one above a megabyte stays in the file being replaced.
TEST_F(SignFileJobTest, ASignedFileGainsASigner) {
  for (const std::size_t size : {m_content.size(), std::size_t{2} << 20}) {
    SCOPED_TRACE(size);
    std::string content = m_content;
    content.resize(size, 'x');
    const std::string data = Write("Angebot.txt", content);
    const std::string signedFile = (m_files / "Angebot.p7m").string();
    const auto made = RunCommand({"openssl", "cms", "-sign", "-binary", "-nodetach", "-md", "sha256", "-outform",
                                  "DER", "-in", data, "-out", signedFile, "-signer",
                                  PkiFile(qem::testing::kRevokedSignerCert), "-inkey",
                                  PkiFile(qem::testing::kRevokedSignerKey)});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    Job job(kSignFile);
    job.Text(kInput, "\"" + signedFile + "\"").Number(kFileType, 114).Number(kFormat, 0).Text(kContainer, m_container);
    ASSERT_EQ(job.Run(kNoConfirmation), QEM_S_OK) << Log();
    EXPECT_FALSE(fs::exists(signedFile + ".p7m")) << "the signed file itself is the output";
    const auto printed = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signedFile});
    std::size_t signers = 0;
    for (std::size_t at = 0; (at = printed.output.find("signatureAlgorithm:", at)) != std::string::npos; ++at)
      ++signers;
    EXPECT_EQ(signers, 2u);
    const auto verified = Verify(signedFile);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_TRUE(Verified() == content);
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(m_files)) left += entry.path().filename().string().rfind(".~qem", 0) == 0;
    EXPECT_EQ(left, 0u);
  }
}

// A detached signature beside the file gains a second signer while the file is the one it
// signs; once the file changed, the job refuses before anyone is asked, says why, and the
// signature stays byte for byte.
TEST_F(SignFileJobTest, ADetachedSignatureGainsSignersOnlyOverItsOwnContent) {
  const std::string signature = m_input + ".p7s";
  // File type flag 0x40000000: the signature beside the file gains the new signer.
  const auto adding = [this] {
    Job job = SignJob(1);
    job.Number(kFileType, 0x40000001);
    return job;
  };
  ASSERT_EQ(SignJob(1).Run(kNoConfirmation), QEM_S_OK) << Log();
  ASSERT_EQ(adding().Run(kNoConfirmation), QEM_S_OK) << Log();
  const auto printed = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signature});
  std::size_t signers = 0;
  for (std::size_t at = 0; (at = printed.output.find("signatureAlgorithm:", at)) != std::string::npos; ++at)
    ++signers;
  EXPECT_EQ(signers, 2u);
  const auto verified = Verify(signature, m_input);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;

  const std::string before = ReadFileOrEmpty(signature);
  qem::testing::WriteWholeFile(m_input, m_content + "Nachtrag: Los 2\n");
  DialogScript::Activate(DialogScript({Step("IDOK")}));
  BoxTexts boxes;
  EXPECT_EQ(adding().Run(), kQemStatusOtherContent) << Log();
  EXPECT_EQ(Confirmation::calls, 0) << "nobody is asked to sign";
  EXPECT_EQ(ReadFileOrEmpty(signature), before);
  const std::string text = CqemKernelText(kQemTextOtherContent).GetText();
  EXPECT_EQ(text.rfind("Die Signaturdatei", 0), 0u) << text;
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{text + "\r\n" + CqemKernelText(kQemTextFileFailed).GetText()}));
  EXPECT_NE(Log().find("the signature file belongs to other content"), std::string::npos) << Log();
  EXPECT_TRUE(DialogScript::Failures().empty());
}

TEST_F(SignFileJobTest, TheClosingMessageAndTheConfirmationsAnswers) {
  DialogScript::Activate(DialogScript({Step("IDOK"), Step("IDOK"), Step("IDOK")}));
  BoxTexts boxes;
  ASSERT_EQ(SignJob(1).Run(kClosingMessage), QEM_S_OK) << Log();
  // A container whose key is not there fails at signing: the failure text, and no end line.
  Job unknown = SignJob(1);
  unknown.Text(kContainer, m_container + "00");
  const DWORD failed = unknown.Run(kClosingMessage);
  // The confirmation's cancel: nothing signed and nothing said, whatever the flags say (the
  // user chose it); a confirmation that fails otherwise shows the failure text.
  fs::remove(m_input + ".p7s");
  Confirmation::answer = QEM_E_CANCELLED;
  EXPECT_EQ(SignJob(1).Run(kClosingMessage), QEM_E_CANCELLED);
  Confirmation::answer = QEM_E_NOT_SUPPORTED;
  EXPECT_EQ(SignJob(1).Run(), QEM_E_NOT_SUPPORTED);
  const std::vector<std::string>& shown = boxes.texts;
  EXPECT_NE(failed & 0xC0000000u, 0u) << std::hex << failed;
  EXPECT_EQ(shown, (std::vector<std::string>{CqemKernelText(819).GetText(), CqemKernelText(820).GetText(),
                                             CqemKernelText(820).GetText()}));
  EXPECT_FALSE(fs::exists(m_input + ".p7s"));
  EXPECT_EQ(Confirmation::calls, 4);
  EXPECT_TRUE(DialogScript::Failures().empty());
}

TEST_F(SignFileJobTest, WithoutAContainerTheCertificateChoiceDecides) {
  struct Case {
    DWORD answer;
    DWORD result;
  };
  for (const Case c : {Case{QEM_S_OK, QEM_S_OK}, Case{QEM_E_CANCELLED, QEM_E_CANCELLED},
                       Case{QEM_E_INVALID_PARAMETER, QEM_E_CANCELLED},  // no usable certificate
                       Case{QEM_E_NULL_POINTER, QEM_E_EXCEPTION}}) {
    SCOPED_TRACE(c.answer);
    int asked = 0;
    qem::test::SetUiHook(&CqemUiHooks::chooseSigner, [&](CqemWrapIqemJob*, CqemString& container) {
      ++asked;
      if (CqemSucceeded(c.answer)) container.SetText(m_container.c_str());
      return c.answer;
    });
    fs::remove(m_input + ".p7s");
    Job job(kSignFile);
    job.Text(kInput, m_input).Number(kFileType, 1).Number(kFormat, 1);
    EXPECT_EQ(job.Run(kNoConfirmation), c.result) << Log();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(job.Item(kContainer), CqemSucceeded(c.result) ? m_container : "");
    EXPECT_EQ(fs::exists(m_input + ".p7s"), CqemSucceeded(c.result));
  }
  qem::test::SetUiHook(&CqemUiHooks::chooseSigner, nullptr);
  EXPECT_EQ(Job(kSignFile).Text(kInput, m_input).Number(kFileType, 1).Run(kNoConfirmation), QEM_E_MEMORY)
      << "no dialog to choose with";
}

TEST_F(SignFileJobTest, AMatchingSha1DigestInfoIsReplacedByTheSha256Form) {
  Job job = SignJob(1);
  job.Text(kShownDigest, Base64(kSha1Prefix + Digest(EVP_sha1(), m_content)));
  ASSERT_EQ(job.Run(kNoConfirmation), QEM_S_OK) << Log();
  EXPECT_EQ(job.Item(kShownDigest), Base64(Sha256Info(m_content)));
  EXPECT_TRUE(fs::exists(m_input + ".p7s"));
}

// The caller's digest, the signature's content digest and the shown-document check come from
// one read of the document.
TEST_F(SignFileJobTest, TheDocumentIsReadOnceForAllItsDigests) {
  constexpr std::size_t kSize = 8u << 20;
  const std::string content = SettledDocument(m_input, kSize);
  Job job = SignJob(1);
  const long long before = BytesReadSoFar();
  ASSERT_EQ(job.Run(kNoConfirmation), QEM_S_OK) << Log();
  const long long read = BytesReadSoFar() - before;
  EXPECT_GE(read, static_cast<long long>(kSize));
  EXPECT_LT(read, static_cast<long long>(kSize + kSize / 2)) << "bytes read: " << read;
  EXPECT_EQ(job.Item(kShownDigest), Base64(Sha256Info(content)));
  const auto verified = Verify(m_input + ".p7s", m_input);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// The caller's vouching in another algorithm than the content's SHA-256 still costs no second
// read: a SHA-1 one is checked and replaced by the SHA-256 form, a SHA-512 one is checked by the
// signer and left as given.
TEST_F(SignFileJobTest, AVouchingInAnotherAlgorithmSharesTheDocumentsOneRead) {
  constexpr std::size_t kSize = 8u << 20;
  const std::string content = SettledDocument(m_input, kSize);
  const std::string sha512Prefix(
      "\x30\x51\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40", 19);
  const struct {
    const char* name;
    std::string shown;
    std::string written;
  } vouchings[] = {
      {"SHA-1", Base64(kSha1Prefix + Digest(EVP_sha1(), content)), Base64(Sha256Info(content))},
      {"SHA-512", Base64(sha512Prefix + Digest(EVP_sha512(), content)),
       Base64(sha512Prefix + Digest(EVP_sha512(), content))},
  };
  for (const auto& v : vouchings) {
    SCOPED_TRACE(v.name);
    fs::remove(m_input + ".p7s");
    Job job = SignJob(1);
    job.Text(kShownDigest, v.shown);
    const long long before = BytesReadSoFar();
    ASSERT_EQ(job.Run(kNoConfirmation), QEM_S_OK) << Log();
    const long long read = BytesReadSoFar() - before;
    EXPECT_GE(read, static_cast<long long>(kSize));
    EXPECT_LT(read, static_cast<long long>(kSize + kSize / 2)) << "bytes read: " << read;
    EXPECT_EQ(job.Item(kShownDigest), v.written);
    const auto verified = Verify(m_input + ".p7s", m_input);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
  }
}

// ---------------------------------------------------------------------------------------------
// Job 0x2011 through the test time-stamp front module.

class TimestampFileJobTest : public KernelJobTest {
 protected:
  void SetUp() override {
    KernelJobTest::SetUp();
    m_report = Write("report.pdf", "%PDF-1.4 Bericht\n");
    m_calls = (m_files / "calls.log").string();
    SetUpTestTsa(m_files, m_calls);
    // The stamped data: the file the job names (its name is item 0x80001030).
    Answer("\"$(cat 80001030.in)\"");
    LoadTestTsaFront();
  }
  void TearDown() override {
    RemoveTestTsa();
    KernelJobTest::TearDown();
  }
  // The TSA answers a query over the data file given (a shell word).
  void Answer(const std::string& data) {
    const std::string command =
        "rm -f 80000130.der; [ \"$QEM_FIXTURE_JOB\" != 2011 ] || { "
        "openssl ts -query -data " + data + " -sha256 -cert -out query.tsq && "
        "openssl ts -reply -config " + (m_files / "tsa.cnf").string() +
        " -queryfile query.tsq -out 80000130.der; } 2>/dev/null";
    setenv("QEM_FIXTURE_DOJOB_qem4TSP0", command.c_str(), 1);
  }
  std::vector<std::string> Waits() {
    std::vector<std::string> waits;
    std::ifstream in(m_calls);
    for (std::string line; std::getline(in, line);)
      if (line.find("SetData 0x80000400") != std::string::npos) waits.push_back(line.substr(line.rfind(' ') + 1));
    return waits;
  }

  std::string m_report, m_calls;
};

TEST_F(TimestampFileJobTest, TheAnswerBesideTheFileVerifiesWithOpenssl) {
  Job job(kTimestampFile);
  job.Text(kInput, m_report);
  ASSERT_EQ(job.Run(), QEM_S_OK) << Log();
  const std::string answer = m_report + ".tsr";
  EXPECT_EQ(ReadFileOrEmpty(answer), ReadFileOrEmpty(m_files / "tsa" / "80000130.der")) << "as the module gave it";
  const auto verified = RunCommand({"openssl", "ts", "-verify", "-data", m_report, "-in", answer, "-CAfile",
                                    PkiFile(qem::testing::kRootRsaCert), "-untrusted",
                                    PkiFile(qem::testing::kIntermediateCert)});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_NE(verified.output.find("Verification: OK"), std::string::npos) << verified.output;
  EXPECT_EQ(Waits(), std::vector<std::string>{"30"}) << "the default wait";
  EXPECT_NE(Log().find("< TimestampFile, rv == 0x21000001"), std::string::npos) << Log();

  Job tsm(kTimestampFile);
  tsm.Text(kInput, "\"" + m_report + "\"").Number(kTspFormat, 1);
  ASSERT_EQ(tsm.Run(), QEM_S_OK) << Log();
  EXPECT_TRUE(fs::exists(m_report + ".tsm"));
  std::ifstream calls(m_calls);
  for (std::string line; std::getline(calls, line);)
    EXPECT_EQ(line.find("SetData 0x800010E0"), std::string::npos) << "the format is no TSA choice";
}

TEST_F(TimestampFileJobTest, AnAnswerOverOtherDataWritesNothing) {
  Write("other.bin", "andere Daten");
  Answer((m_files / "other.bin").string());
  Job job(kTimestampFile);
  job.Text(kInput, m_report);
  EXPECT_EQ(job.Run(), QEM_E_EXCEPTION);
  EXPECT_FALSE(ReadFileOrEmpty(m_files / "tsa" / "80000130.der").empty()) << "an answer came";
  EXPECT_FALSE(fs::exists(m_report + ".tsr"));
  EXPECT_FALSE(fs::exists(m_report + ".tsm"));
}

TEST_F(TimestampFileJobTest, EachRetryDoublesTheWait) {
  setenv("QEM_FIXTURE_DOJOB_qem4TSP0", "[ \"$QEM_FIXTURE_JOB\" != 2011 ]", 1);
  DialogScript::Activate(DialogScript({Step("IDRETRY"), Step("IDRETRY"), Step("IDABORT")}));
  Job job(kTimestampFile);
  job.Text(kInput, m_report).Number(kTspWait, 5);
  BoxTexts boxes;
  EXPECT_EQ(job.Run(kClosingMessage), QEM_E_CANCELLED);
  EXPECT_EQ(Waits(), (std::vector<std::string>{"4", "8", "16"}));
  const std::string question = CqemKernelText(5156).GetText();
  EXPECT_EQ(boxes.texts, std::vector<std::string>(3, question)) << "three questions and no closing message";
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_FALSE(fs::exists(m_report + ".tsr"));

  // Without a module: text 5156 and 0xE100FFF3.
  CqemKernelFixedModules().TimeStampFront().Unload();
  DialogScript::Activate(DialogScript({Step("IDOK")}));
  boxes.texts.clear();
  EXPECT_EQ(Job(kTimestampFile).Text(kInput, m_report).Run(kClosingMessage), QEM_E_MODULE_INCOMPLETE);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{question});
}

// The XML formats on the same road: the staged XML-signature component builds the documents,
// the soft token signs them.
TEST_F(SignFileJobTest, XmlFormatsWriteDocumentsThatXmlsecAccepts) {
  const StagedXmlComponent component;
  ASSERT_TRUE(component.Loaded());
  for (const auto& [format, extension] : {std::pair{0x100, ".dsm.xml"}, std::pair{0x101, ".dss.xml"}}) {
    SCOPED_TRACE(extension);
    ASSERT_EQ(SignJob(format).Run(kNoConfirmation), QEM_S_OK) << Log();
    const auto checked = RunCommand({"xmlsec1", "--verify", "--trusted-pem", PkiFile(qem::testing::kRootRsaCert),
                                     "--untrusted-pem", PkiFile(qem::testing::kIntermediateCert), m_input + extension});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
  }
  EXPECT_FALSE(fs::exists(m_input + ".p7s")) << "no CMS signature";
}

// ---------------------------------------------------------------------------------------------
// Job 0x2302: the soft token signs, the envelope is for Erika's encryption certificate.

int ChooseErikaAsRecipient(HWND, const char*, CqemWrapIqemJob*, std::vector<CqemString>& certificates, DWORD& choice,
    DWORD& mode) {
  const std::string der = ReadFileOrEmpty(PkiFile(qem::testing::kEncryptionCertDer));
  certificates.emplace_back();
  static_cast<void>(certificates.back().SetBytes(der.data(), static_cast<DWORD>(der.size())));
  choice = 1332;
  mode = 1402;
  return 1;
}

// Every file in the folder.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().string());
  return out;
}

TEST_F(SignFileJobTest, SignAndEnvelopeWritesOneEnvelopeOfASignatureAndLeavesNoTemporaryFile) {
  m_dialogs.chooseRecipients = ChooseErikaAsRecipient;
  CqemSetUiHooks(&m_dialogs);
  qem::test::SetUiHook(&CqemUiHooks::chooseSigner, [this](CqemWrapIqemJob*, CqemString& container) {
    container.SetText(m_container.c_str());
    return QEM_S_OK;
  });
  // A temporary folder of the test's own, so that other processes' files do not count.
  const fs::path temporary = m_files / "tmp";
  fs::create_directories(temporary);
  const char* const oldTemporary = std::getenv("TMPDIR");
  const std::string restore = oldTemporary ? oldTemporary : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  Job job(0x2302);
  job.Text(kInput, m_input).Number(kFileType, 1);
  ASSERT_EQ(job.Run(kNoConfirmation), QEM_S_OK) << Log();
  EXPECT_TRUE(FilesIn(temporary).empty());
  const std::string envelope = m_input + ".p7m";
  const std::string opened = (m_files / "opened.p7m").string();
  const auto decrypted = RunCommand({"openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in", envelope,
                                     "-recip", PkiFile(qem::testing::kEncryptionCert), "-inkey",
                                     PkiFile(qem::testing::kEncryptionKey), "-out", opened});
  ASSERT_EQ(decrypted.exitCode, 0) << decrypted.output;
  const auto verified = Verify(opened);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_EQ(Verified(), m_content);
  EXPECT_FALSE(fs::exists(m_input + ".p7s"));

  // A signing step that fails (the certificate choice cancelled): no envelope, no temporary file.
  qem::test::SetUiHook(&CqemUiHooks::chooseSigner, [](CqemWrapIqemJob*, CqemString&) { return QEM_E_CANCELLED; });
  const std::string other = Write("Nachtrag.pdf", "Nachtrag zu Los 1\n");
  Job failing(0x2302);
  failing.Text(kInput, other).Number(kFileType, 1);
  EXPECT_EQ(failing.Run(kNoConfirmation), QEM_E_CANCELLED) << Log();
  EXPECT_FALSE(fs::exists(other + ".p7m"));
  EXPECT_TRUE(FilesIn(temporary).empty());
  qem::test::SetUiHook(&CqemUiHooks::chooseSigner, nullptr);
  if (oldTemporary) setenv("TMPDIR", restore.c_str(), 1);
  else unsetenv("TMPDIR");
}


// ---------------------------------------------------------------------------------------------
// Job 0x2008: a CRLF list file of three documents, one confirmation of the batch, every output
// signed by the soft token. The document component tells each entry's kind.

struct BatchConfirmation {
  static inline int calls = 0;
  static inline size_t entries = 0;
  static DWORD Request(CqemWrapIqemJob&, const std::vector<CqemBatchFile>& given) {
    ++calls;
    entries = given.size();
    return QEM_S_OK;
  }
};

class BatchXmlJobTest : public SignFileJobTest {
 protected:
  void SetUp() override {
    SignFileJobTest::SetUp();
    const fs::path stage = std::getenv("QEM_STAGE_DIR");
    ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().Document().Load((stage / "qemDMi.so").c_str())));
    ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().XmlSignature().Load((stage / "qemXMLsig.so").c_str())));
    m_dialogs.batchRequest = &BatchConfirmation::Request;
    CqemSetUiHooks(&m_dialogs);
    BatchConfirmation::calls = 0;
    for (const char* name : {"Los1.pdf", "Los2.xml", "Los3.txt"})
      m_documents.push_back(Write(name, std::string("Angebot zu ") + name + "\n"));
  }
  void TearDown() override {
    CqemKernelFixedModules().XmlSignature().Unload();
    CqemKernelFixedModules().Document().Unload();
    SignFileJobTest::TearDown();
  }
  // The list (the second entry with its XML option in lower case) and the batch job over it.
  Job BatchJob(LONG format) {
    std::string list;
    for (size_t i = 0; i < m_documents.size(); ++i) {
      list += m_documents[i] + ";" + Base64(Sha256Info(ReadFileOrEmpty(m_documents[i])));
      if (i == 1) list += ";refxml:#Angebot;SIGID:S2";
      list += "\r\n";
    }
    const std::string path = Write("stapel.lst", list);
    Job job(0x2008);
    job.Text(kInput, path).Text(kShownDigest, Base64(Sha256Info(list))).Number(kFormat, format);
    job.Text(kContainer, m_container);
    return job;
  }

  std::vector<std::string> m_documents;
};

TEST_F(BatchXmlJobTest, ThreeEntriesAreSignedAfterOneConfirmationAndEveryOutputVerifies) {
  struct Case {
    LONG format;
    const char* extension;
    bool detached;
  };
  for (const Case c : {Case{0, ".p7m", false}, Case{1, ".p7s", true}}) {
    SCOPED_TRACE(c.extension);
    BatchConfirmation::calls = 0;
    ASSERT_EQ(BatchJob(c.format).Run(), QEM_S_OK) << Log();
    EXPECT_EQ(BatchConfirmation::calls, 1);
    EXPECT_EQ(BatchConfirmation::entries, 3u);
    for (const std::string& document : m_documents) {
      SCOPED_TRACE(document);
      const auto verified = c.detached ? Verify(document + c.extension, document) : Verify(document + c.extension);
      EXPECT_EQ(verified.exitCode, 0) << verified.output;
      if (!c.detached) {
        EXPECT_EQ(Verified(), ReadFileOrEmpty(document));
      }
    }
  }
  EXPECT_EQ(Confirmation::calls, 0) << "the batch dialog is the only confirmation";
  EXPECT_EQ(CqemKernel().m_lDocumentsToSign, 0);
  EXPECT_NE(Log().find("< SignBatchXML, rv == 0x21000001"), std::string::npos);
}

// The progress window 536 as the batch left it: how often it was shown, its bar's range when
// it was hidden.
class ProgressWatch final : public QObject {
 public:
  ProgressWatch() { QCoreApplication::instance()->installEventFilter(this); }
  ~ProgressWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
  int shown = 0, maximum = -1;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!object->isWidgetType() || object->objectName() != QStringLiteral("dialog536")) return false;
    if (event->type() == QEvent::Show) ++shown;
    if (event->type() == QEvent::Hide)
      if (const auto* bar = object->findChild<QProgressBar*>(QStringLiteral("560"))) maximum = bar->maximum();
    return false;
  }
};

// The installed batch dialog 537, answered by the dialog script: its "Signatur erzeugen" signs
// the batch, its "Abbrechen" signs nothing. The progress window takes no answer: it runs with
// its widgets under the script.
TEST_F(BatchXmlJobTest, TheInstalledBatchDialogConfirmsOrCancelsTheBatch) {
  m_dialogs.batchRequest = CqemShowBatchRequest;
  CqemSetUiHooks(&m_dialogs);
  DialogScript::Activate(DialogScript({Step("IDCANCEL", "dialog537")}));
  EXPECT_EQ(BatchJob(1).Run(), QEM_E_CANCELLED) << Log();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  for (const std::string& document : m_documents) EXPECT_FALSE(fs::exists(document + ".p7s"));

  DialogScript::Activate(DialogScript({Step("IDOK", "dialog537")}));
  ProgressWatch progress;
  ASSERT_EQ(BatchJob(1).Run(), QEM_S_OK) << Log();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(progress.shown, 1);
  EXPECT_EQ(progress.maximum, 3);
  for (const std::string& document : m_documents) {
    const auto verified = Verify(document + ".p7s", document);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
  }
}

TEST_F(BatchXmlJobTest, XmlFormatsWriteSignaturesThatXmlsecAccepts) {
  using Form = std::pair<LONG, const char*>;
  for (const auto& [format, extension] : {Form{0x100, ".dsm.xml"}, Form{0x101, ".dss.xml"}}) {
    SCOPED_TRACE(extension);
    ASSERT_EQ(BatchJob(format).Run(), QEM_S_OK) << Log();
    for (const std::string& document : m_documents) {
      SCOPED_TRACE(document);
      const auto verified = RunCommand({"xmlsec1", "--verify", "--trusted-pem", PkiFile(qem::testing::kRootRsaCert),
                                        "--untrusted-pem", PkiFile(qem::testing::kIntermediateCert),
                                        document + extension});
      EXPECT_EQ(verified.exitCode, 0) << verified.output;
    }
  }
}

// DevelopeFile with the soft token holding Erika's encryption key: openssl's envelope opens.
class SoftTokenEnvelopeTest : public SignFileJobTest {
 protected:
  std::string_view SoftToken() const override { return qem::testing::kEncryptionP12; }
};

TEST_F(SoftTokenEnvelopeTest, DevelopeFileOpensOpensslsEnvelopeWithTheSoftTokensKey) {
  for (const char* cipher : {"-aes-256-cbc", "-des-ede3-cbc"}) {
    SCOPED_TRACE(cipher);
    const std::string envelope = (m_files / "Angebot.pdf.p7m").string();
    const auto made = RunCommand({"openssl", "cms", "-encrypt", "-binary", "-outform", "DER", cipher, "-in",
                                  m_input, "-out", envelope, PkiFile(qem::testing::kEncryptionCert)});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    fs::remove(m_input);
    Job job(0x2401);
    job.Text(kInput, envelope);
    EXPECT_EQ(job.Run(kNoConfirmation), QEM_S_OK) << Log();
    EXPECT_EQ(ReadFileOrEmpty(m_input), m_content) << "the proposal: the envelope's name without .p7m";
  }
}

// The kernel stays stopped for the rest of the process: the case runs in a child of its own, so
// the other cases never meet a stopped kernel, in whatever order they run.
class KernelStopTest : public SignFileJobTest {
 protected:
  void StopWithOtherData();
  void StopWithADocumentChangedMeanwhile();
};

// The document read once for its digests is read again when it changed while the
// confirmation was shown: the signature would be over other bytes than the ones shown.
TEST_F(KernelStopTest, ADocumentChangedDuringTheConfirmationIsNotSigned) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopWithADocumentChangedMeanwhile();
        ExitChild();
      },
      ::testing::ExitedWithCode(0), "");
}

void KernelStopTest::StopWithADocumentChangedMeanwhile() {
  SettledDocument(m_input, 1u << 20);
  Confirmation::meanwhile = [this] {
    std::fstream file(m_input, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    file.put('!');
  };
  EXPECT_EQ(SignJob(1).Run(), kQemStatusDocumentChanged) << Log();
  EXPECT_EQ(Confirmation::calls, 1);
  EXPECT_FALSE(fs::exists(m_input + ".p7s"));
}

TEST_F(KernelStopTest, ASha1DigestInfoOfOtherDataStopsTheKernel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopWithOtherData();
        ExitChild();
      },
      ::testing::ExitedWithCode(0), "");
}

void KernelStopTest::StopWithOtherData() {
  DialogScript::Activate(DialogScript({Step("IDOK")}));
  Job job = SignJob(1);
  const std::string other = Base64(kSha1Prefix + Digest(EVP_sha1(), "ein anderes Dokument"));
  job.Text(kShownDigest, other);
  BoxTexts boxes;
  EXPECT_EQ(job.Run(kClosingMessage), kQemStatusDocumentChanged);
  const std::vector<std::string>& shown = boxes.texts;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::string(CqemKernelText(5095).GetText()) + "\r\n" + CqemKernelText(820).GetText());
  EXPECT_EQ(job.Item(kShownDigest), other) << "left as the caller gave it";
  EXPECT_FALSE(fs::exists(m_input + ".p7s"));
  EXPECT_EQ(Confirmation::calls, 0) << "nobody was asked";
  EXPECT_EQ(SignJob(1).Run(kNoConfirmation), QEM_E_FAILURE) << "the next job is refused";
  EXPECT_EQ(Job(kTimestampFile).Text(kInput, m_input).Run(), QEM_E_FAILURE);
}

}  // namespace
