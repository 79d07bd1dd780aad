// The kernel library with its dialogs in a process with a QApplication, as the kernel host runs
// it: the design read at start-up, the about box, and the PIN and certificate jobs through
// Quillbox.Job1 objects, their dialogs answered by a dialog script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStringList>

#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/automation/variant.h"
#include "platform/certstore/cert_store.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/window.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace kernel_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;
namespace fs = std::filesystem;

// Runs the kernel from an installation folder of its own and answers its dialogs by script. The
// fixture copies the modules once, then loads and starts a new kernel for each test and checks
// that it unloads. Run creates a job, sets its text items and executes it; Item then reads from
// that same job. Which dialogs opened is told by the script steps left over, and what the tray was
// told by a log file that starts empty with each test.
constexpr LONG kQuiet = static_cast<LONG>(0x80000000u);
constexpr LONG kCancelled = static_cast<LONG>(0xE100FFF5u);

fs::path Installation() { return qem::testing::TestTempDir() / "dialog-installation"; }

// A file that cannot be opened gives an empty list, so a missing log shows as missing calls.
std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class KernelDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(Installation());
    // The folder may still hold the modules of an earlier run; without overwriting, copy_file
    // would fail on them.
    const auto copy = fs::copy_options::overwrite_existing;
    fs::copy_file(QEM_KERNEL_PATH, Installation() / "qemSEMk.so", copy);
    fs::copy_file(fs::path(QEM_KERNEL_PATH).parent_path() / "deuSEMk.so",
                  Installation() / "deuSEMk.so", copy);
    // The design object of the dialog tests: start colour 0x112233, no end colour, "Testmarke".
    fs::copy_file(QEM_DESIGN_FIXTURE, Installation() / "qemDsgn.so", copy);
  }
  void SetUp() override {
    TestApplication();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterJobServer();
    AnswerPcscSocket();
    // Removed before the kernel starts, so that the log holds this test's start-up calls and no
    // others; the tests count and compare its lines.
    fs::remove(Log());
    UseRecordingTray(Log().string());
    m_kernel = std::make_unique<KernelLibrary>((Installation() / "qemSEMk.so").string());
    ASSERT_TRUE(m_kernel->IsBound());
    LONG result = 0;
    (*m_kernel)->Initialize(0, &result);
    ASSERT_EQ(result, kOk);
  }
  void TearDown() override {
    DialogScript::Deactivate();
    // gtest runs TearDown even when an ASSERT in SetUp failed, so the kernel may be absent here.
    // It is shut down before the library is released, and COM ends last.
    if (m_kernel) (*m_kernel)->Uninitialize(0, 0);
    m_kernel.reset();
    EXPECT_FALSE(IsMapped((Installation() / "qemSEMk.so").string())) << "the kernel unloads";
    CoUninitialize();
  }
  static fs::path Log() { return Installation() / "tray.log"; }

  // A Quillbox.Job1 job of the id with the text items set, run with the flags: its result.
  LONG Run(LONG jobId, const std::vector<std::pair<DWORD, std::u16string>>& items, LONG flags) {
    // Replaces the job of the run before, so Item reads what the latest run wrote.
    m_job = NewJob1(jobId);
    LONG result = kUntouched;
    for (const auto& [id, text] : items) {
      VARIANT value = Text(text.c_str());
      m_job->SetData(I4(static_cast<LONG>(id)), value, 0, &result);
      VariantClear(&value);
    }
    // Set back after the SetData calls, so that a DoJob which stores nothing shows up as
    // kUntouched and not as the last item's result.
    result = kUntouched;
    EXPECT_EQ(m_job->DoJob(Empty(), flags, &result), S_OK);
    return result;
  }
  // An item the job wrote; VT_EMPTY when absent.
  VARIANT Item(DWORD id) {
    // The caller owns the value and clears it, as it may hold a string.
    VARIANT value = Empty();
    LONG result = 0;
    m_job->GetData(I4(static_cast<LONG>(id)), 0, &value, &result);
    return value;
  }
  static std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
  }

  std::unique_ptr<KernelLibrary> m_kernel;
  platform::ComPtr<IqemJob> m_job;
};

TEST_F(KernelDialogs, TheStartUpReadsTheDesignAndTheAboutBoxOpensOnItsCommand) {
  const std::vector<std::string> calls = Lines(Log());
  // 1122867 is 0x112233 in decimal: 0x11 * 65536 + 0x22 * 256 + 0x33 = 1114112 + 8704 + 51.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "qemSetDsgnColors 1122867|0"), calls.end())
      << "the design's start colour, and 0 for the end colour it fails";

  DialogStep close;
  close.match = "dialog210";
  close.button = "IDOK";
  // Must be active before the command is sent: SendMessageA returns only after the window has
  // handled it, so nothing after that call could answer the box.
  DialogScript::Activate(DialogScript({close}));
  const HWND window = FindWindowA("qemSEMk_wclassVarentek Quillbox 2.8", nullptr);
  ASSERT_TRUE(window);
  // The dialog script reports the dialogs it meets on stderr, so the capture has to span the
  // command.
  testing::internal::CaptureStderr();
  SendMessageA(window, WM_COMMAND, 0x1900, 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the about box was shown";
  EXPECT_TRUE(DialogScript::Failures().empty()) << log;
  EXPECT_NE(log.find("dialog script: dialog 'dialog210'"), std::string::npos) << log;
  // The tray is told the kernel window (the command) and then the about box's own window.
  const std::string kernelWindow =
      "setActiveWindow " + std::to_string(reinterpret_cast<std::uintptr_t>(window));
  std::vector<std::string> raised;
  for (const std::string& line : Lines(Log()))
    if (line.rfind("setActiveWindow ", 0) == 0) raised.push_back(line);
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[0], kernelWindow);
  EXPECT_NE(raised[1], kernelWindow) << "the dialog's window";
}

TEST_F(KernelDialogs, ShowCertOpensAQuotedFileAndAnUndecodableOneGives5253) {
  DialogStep close;
  close.match = "dialog402";
  DialogScript::Activate(DialogScript({close}));
  const std::string file = qem::testing::PkiFile(qem::testing::kSignerCertDer);
  // The path is passed in quotation marks, so the job has to take them off before it opens the
  // file.
  EXPECT_EQ(Run(0x2601, {{0x80001030u, Wide("\"" + file + "\"")}}, 0), kOk);
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the viewer was shown";
  EXPECT_TRUE(DialogScript::Failures().empty());

  const fs::path junk = Installation() / "junk.cer";
  std::ofstream(junk) << "no certificate";
  DialogStep ok;  // the message box
  DialogScript::Activate(DialogScript({ok}));
  testing::internal::CaptureStderr();
  // The job's result and the shown message are both checked: the file can be read, but what it
  // holds is no certificate.
  EXPECT_EQ(Run(0x2601, {{0x80001030u, Wide(junk.string())}}, 0), kBadParameter);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_NE(log.find("(\"Testmarke\") \"Die Datei konnte nicht dekodiert werden !\""),
            std::string::npos)
      << "text 5253 under the design's caption: " << log;
  EXPECT_EQ(Run(0x2601, {}, 0), kBadParameter) << "neither image nor file";
}

// The certificate check (0x2120) shows the certificate it checked in the viewer when the job
// allows dialogs; bit 31 shows nothing, and the answer and the data items are the same.
TEST_F(KernelDialogs, CheckCertificateShowsTheCheckedCertificateUnlessBit31) {
  // The viewer's fields as it opens, before the script answers it.
  struct ViewerFields final : QObject {
    QStringList subjects, issuers;
    // Filters the events of the whole application, because the viewer is created inside the job
    // and the test has no pointer to it.
    ViewerFields() { qApp->installEventFilter(this); }
    ~ViewerFields() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
      // The fields are read at the Show event, since the dialog is already closed when Run
      // returns. The filter answers false, so the event still reaches the dialog.
      if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("dialog402"))
        for (auto [id, into] : {std::pair{"539", &subjects}, std::pair{"540", &issuers}})
          if (auto* field = watched->findChild<QLineEdit*>(QLatin1String(id))) *into << field->text();
      return false;
    }
  };
  const std::string pem = qem::testing::ReadPkiText(qem::testing::kSignerCert);
  std::string base64;
  // Takes the base64 text between the PEM's first line and its end line. '-' is not in the base64
  // alphabet, so the first one ends the body.
  for (std::size_t at = pem.find('\n') + 1; at < pem.size() && pem[at] != '-'; ++at)
    if (pem[at] != '\n' && pem[at] != '\r') base64 += pem[at];
  struct Answer {
    LONG result;
    std::u16string der;
  };
  const auto check = [&](LONG flags) {
    const LONG result = Run(0x2120, {{0x80000010u, Wide(base64)}}, flags);
    VARIANT der = Item(0x80002070u);
    // A missing item becomes an empty string, so the answers of two runs can be compared as they
    // are.
    Answer answer{result, der.vt == VT_BSTR ? TextOf(der) : std::u16string()};
    VariantClear(&der);
    return answer;
  };

  DialogStep close;
  close.match = "dialog402";
  // The second step is a spare. If it is left after the first run, no dialog followed the viewer;
  // if it is still left after the quiet run, that run opened none.
  DialogScript::Activate(DialogScript({close, DialogStep{}}));
  ViewerFields fields;
  const Answer shown = check(0);
  EXPECT_EQ(DialogScript::StepsLeft(), 1u) << "the viewer, and nothing else, was shown";
  EXPECT_TRUE(DialogScript::Failures().empty());
  ASSERT_EQ(fields.subjects.size(), 1u);
  EXPECT_TRUE(fields.subjects[0].contains("Erika Mustermann")) << fields.subjects[0].toStdString();
  ASSERT_EQ(fields.issuers.size(), 1u);
  // The issuer must not carry the subject's name, which would show the two fields mixed up.
  EXPECT_FALSE(fields.issuers[0].contains("Erika")) << fields.issuers[0].toStdString();

  const Answer quiet = check(kQuiet);
  EXPECT_EQ(DialogScript::StepsLeft(), 1u) << "bit 31: no viewer";
  // Still the one entry of the first run: the filter saw no viewer open in the quiet run.
  EXPECT_EQ(fields.subjects.size(), 1u);
  EXPECT_EQ(quiet.result, shown.result) << "the viewer does not change the answer";
  // Without this, two runs that both refused their input would also count as equal.
  EXPECT_NE(static_cast<DWORD>(shown.result), static_cast<DWORD>(kBadParameter));
  EXPECT_EQ(quiet.der, shown.der);
  EXPECT_EQ(shown.der, Wide(base64)) << "the checked certificate's DER is written";
}

TEST_F(KernelDialogs, ShowCrlQuietWritesTheCheckAndTheIssuersCertificate) {
  // The list's issuer among the trusted certificates: the "Root" store holds it.
  HCERTSTORE root = CertOpenSystemStoreA(0, "Root");
  ASSERT_TRUE(root);
  const std::vector<unsigned char> ca = qem::testing::ReadPkiFile(qem::testing::kIntermediateCertDer);
  // The issuer has to be in the store before the job looks for it. Replacing an existing entry
  // lets the test run again on a store that already holds it.
  ASSERT_TRUE(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, ca.data(),
                                               static_cast<DWORD>(ca.size()),
                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  CertCloseStore(root, 0);

  // One step that must remain unused, which shows that no sheet opened.
  DialogScript::Activate(DialogScript({DialogStep{}}));
  const std::string list = qem::testing::PkiFile(qem::testing::kCrlRevoked);
  EXPECT_EQ(Run(0x2604, {{0x80001030u, Wide("\"" + list + "\"")}}, kQuiet), kOk);
  EXPECT_EQ(DialogScript::StepsLeft(), 1u) << "bit 31: no sheet";
  VARIANT flags = Item(0x80002004u);
  EXPECT_NE(flags.vt, VT_EMPTY) << "the check flags are written";
  VariantClear(&flags);
  VARIANT issuer = Item(0x80002070u);
  ASSERT_EQ(issuer.vt, VT_BSTR);
  const std::u16string text = TextOf(issuer);
  VariantClear(&issuer);
  // Base64 of the CA's DER image.
  const std::string base64 = qem::testing::ReadPkiText(qem::testing::kIntermediateCert);
  // The expected text is the PEM body without its line breaks, as the job writes base64 in one
  // piece.
  std::string body;
  for (std::size_t at = base64.find('\n') + 1; at < base64.size(); ++at)
    if (base64[at] == '-') break;
    else if (base64[at] != '\n' && base64[at] != '\r') body += base64[at];
  EXPECT_EQ(std::string(text.begin(), text.end()), body);
  // The id after the first issuer's would hold a second one.
  VARIANT none = Item(0x80002071u);
  EXPECT_EQ(none.vt, VT_EMPTY) << "one issuer";
  VariantClear(&none);

  DialogStep ok;
  DialogScript::Activate(DialogScript({ok}));
  const fs::path junk = Installation() / "junk.crl";
  std::ofstream(junk) << "no list";
  EXPECT_EQ(Run(0x2604, {{0x80001030u, Wide(junk.string())}}, kQuiet), kBadParameter);
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "text 5253 also with bit 31";
}

TEST_F(KernelDialogs, RegisterCertsWithNothingToChooseAndPinJobsWithoutTheirCard) {
  // One step serves both runs: the quiet one must leave it, the next one must use it up.
  DialogScript::Activate(DialogScript({DialogStep{}}));
  EXPECT_EQ(Run(0x3001, {}, kQuiet), 0) << "bit 31, nothing to choose: no dialog";
  EXPECT_EQ(DialogScript::StepsLeft(), 1u);
  EXPECT_EQ(Run(0x3001, {}, 0), kCancelled) << "the empty list's text 4867, then cancel";
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);

  // This installation has no card families: its token list is empty.
  for (const LONG job : {0x01000201, 0x01000202, 0x01000203}) {
    SCOPED_TRACE(job);
    EXPECT_EQ(Run(job, {{0x80001410u, u"PIN.CH"}}, 0), kBadParameter) << "no reader name";
    EXPECT_EQ(Run(job, {{0x80001110u, u"QemSim Found"}, {0x80001410u, u"PIN.CH"}}, 0),
              kBadParameter)
        << "no such reader";
  }

  // Each job ran under the busy state.
  const std::vector<std::string> calls = Lines(Log());
  const auto starts = std::count(calls.begin(), calls.end(), "qemStartSEMRotation");
  const auto stops = std::count(calls.begin(), calls.end(), "qemStopSEMRotation");
  // The 9 starts are one from the start-up, two from the 0x3001 runs and six from the three PIN
  // jobs run twice. Runs that were refused count too.
  EXPECT_EQ(starts, 1 + 2 + 6) << "the start-up's rotation and one per job";
  // At least as many stops as starts, so a job that failed early did not leave the rotation
  // running.
  EXPECT_GE(stops, starts);
}

}  // namespace
