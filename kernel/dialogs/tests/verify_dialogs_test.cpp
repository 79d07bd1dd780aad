// The verification result and detail dialogs over a document signed by openssl cms (Erika under
// CA 1, Eva under the EC root) and verified by the kernel's signer, and over an XML file signed
// by xmlsec1 and verified through the XML-signature component; the viewer is the test viewer.
#include "kernel/dialogs/verify_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/revocation_values.h"
#include "core/cms/signer_info.h"
#include "core/config/language_dlls.h"
#include "core/config/module.h"
#include "core/config/module_job_ids.h"
#include "core/crypto/digest.h"
#include "core/ident/suite_ids.h"
#include "core/ocsp/ocsp_response.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/timestamp/time_stamp_token_list.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/dialogs/viewer_check_cache.h"
#include "kernel/dialogs/viewer_road.h"
#include "kernel/jobs/signer.h"
#include "kernel/jobs/verify_job.h"
#include "kernel/jobs/verify_xml.h"
#include "kernel/jobs/viewer_start.h"
#include "kernel/testing/ui_hook.h"
#include "platform/contract/signing_ids.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/tests/peer_process.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/german_words.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;
using qem::testing::PkiFile;

// The test viewer's record of its runs: the arguments of run n (from 0), the number of runs.
class ViewerLog {
 public:
  // The viewer is configured through environment variables that a started child inherits, so a
  // ViewerLog must exist before the dialog that starts it. The record of an earlier test is
  // removed first, or its runs would be counted here. Unsetting the exit code leaves the viewer's
  // default answer, with which the tests below find the data button enabled.
  ViewerLog() : m_path(qem::testing::TempPath("verify_dialogs_viewer.log")) {
    std::filesystem::remove(m_path);
    setenv("QEM_TEST_VIEWER_LOG", m_path.c_str(), 1);
    unsetenv("QEM_TEST_VIEWER_EXIT");
  }
  ~ViewerLog() {
    unsetenv("QEM_TEST_VIEWER_LOG");
    unsetenv("QEM_TEST_VIEWER_EXIT");
  }
  // A missing record reads as zero runs, so removing the file is enough to start counting again.
  // Tests call this between a check run and a display run to make the later one run 0.
  void Clear() const { std::filesystem::remove(m_path); }
  // The record holds a line "run" for each start, followed by lines "arg: ...". While the
  // arguments of run 0 are read, one "run" line has been counted, hence the comparison with run +
  // 1. A run that was not recorded, or a record that does not exist, gives an empty list.
  std::vector<std::string> Args(std::size_t run) const {
    std::vector<std::string> args;
    std::ifstream in(m_path);
    std::size_t runs = 0;
    for (std::string line; std::getline(in, line);) {
      if (line == "run") ++runs;
      else if (runs == run + 1 && line.rfind("arg: ", 0) == 0) args.push_back(line.substr(5));
    }
    return args;
  }
  std::size_t Runs() const {
    std::ifstream in(m_path);
    std::size_t runs = 0;
    // The comparison counts as 1 or 0, so argument lines add nothing.
    for (std::string line; std::getline(in, line);) runs += line == "run";
    return runs;
  }

 private:
  std::string m_path;
};

// Builds the switch by which the viewer is told its owner window: the handle's low 32 bits as
// eight hex digits. A handle of 0x1a2b gives "/R00001a2b"; the ten characters and the terminator
// fit the buffer of 16.
std::string WindowSwitch(const CqemCaptionDialog& dialog) {
  char window[16];
  std::snprintf(window, sizeof window, "/R%08x",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(dialog.WindowHandle())));
  return window;
}

// The dialog's check run on the data file waited for, its polls run by Qt's loop.
void FinishDataCheck(CqemVerifyResultDialog& dialog) {
  // The dialog learns of the run's end by polling inside the event loop, so events have to be
  // processed here; sleeping alone would leave DataCheckRunning() true until the limit. The limit
  // of 30 seconds turns a hanging viewer into a failure.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (dialog.DataCheckRunning() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A fatal assertion leaves only this function; the calling test goes on with its own checks.
  ASSERT_FALSE(dialog.DataCheckRunning()) << "the viewer's check run never ended";
}

// Produces the text form in which a job carries the expected digest: SHA-256 over the bytes,
// wrapped as a DigestInfo, then Base64. The data has to match the file byte for byte, its CR LF
// included, or the digests differ.
std::string Base64DigestInfo(const std::string& data) {
  CqemString bytes, digestInfo, base64;
  static_cast<void>(bytes.SetBytes(data.data(), static_cast<DWORD>(data.size())));
  EXPECT_EQ(CqemDigest(kQemIdSha256, bytes, digestInfo, true), 1u);
  EXPECT_EQ(base64.Base64Encode(digestInfo), 1u);
  return std::string(base64.GetText(), base64.GetLength());
}

// Each test gets a freshly signed file with two signers and a CqemSigner that has already verified
// it, so a dialog needs only a pointer to m_signer. The dialogs read the signer's state while they
// are open, so tests that need another state change the signer before OnInitDialog().
class VerifyDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    const std::string data = qem::testing::TempPath("verify_dialogs/data.txt");
    m_data = data;
    std::filesystem::create_directories(std::filesystem::path(data).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before openssl reads them.
    std::ofstream(data, std::ios::binary) << "Angebot fuer Los 9\r\n";
    m_signature = data + ".p7m";
    // One call signs for both people: each -inkey belongs to the -signer before it. With -nodetach
    // the data is embedded in the signature, and -certfile adds CA 1, which is why the detail
    // dialog later lists three certificates.
    const auto made = qem::testing::RunCommand(
        {"openssl", "cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-md", "sha256", "-in", data, "-out",
         m_signature, "-certfile", PkiFile(qem::testing::kIntermediateCert), "-signer",
         PkiFile(qem::testing::kSignerCert), "-inkey", PkiFile(qem::testing::kSignerKey), "-signer",
         PkiFile(qem::testing::kEcSignerCert), "-inkey", PkiFile(qem::testing::kEcSignerKey)});
    // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
    // signature file.
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (auto name : {qem::testing::kRootRsaCertDer, qem::testing::kRootEcCertDer, qem::testing::kIntermediateCertDer}) {
      auto certificate = std::make_unique<CqemCertificate>();
      const auto bytes = qem::testing::ReadPkiFile(name);
      ASSERT_EQ(certificate->m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
      ASSERT_EQ(certificate->Decode(), 1u);
      // Only the two roots are given trust level 6. The intermediate joins the list with the level
      // it has after decoding, so a chain still has to lead up to a root.
      if (name != qem::testing::kIntermediateCertDer) certificate->m_bTrustLevel = 6;
      m_anchors.Add(std::move(certificate));
    }
    // The order matters: the anchors are filled and handed over before Verify(), which judges the
    // chains against them.
    m_signer = std::make_unique<CqemSigner>(m_kernel);
    m_signer->m_pTrustAnchors = &m_anchors;
    ASSERT_TRUE(CqemSucceeded(m_signer->LoadSignature(CqemString(m_signature.c_str()))));
    // The code returned is dropped because the tests look at what the verification recorded for
    // each signer, not at its overall result.
    static_cast<void>(m_signer->Verify(0));
  }
  // Runs even when an assertion ended the test early, so steps left over from one test cannot
  // answer the dialogs of the next.
  void TearDown() override { DialogScript::Deactivate(); }

  // The pointer is dereferenced unchecked, so n must be below the number of signers.
  CqemSignerInfo& Signer(DWORD n) { return *m_signer->m_signedData.m_signerInfos.GetSigner(n); }
  // The signers have to be searched by subject, because a DER encoder sorts the members of a SET
  // by their encoded bytes and the order of the openssl command line is lost. 0 is also the answer
  // when no subject matches.
  DWORD ErikasIndex() {
    for (DWORD n = 0; n < m_signer->m_signedData.m_signerInfos.GetCount(); ++n) {
      CqemString subject;
      static_cast<void>(Signer(n).m_signerCertificate.BuildStatusText(102, subject));
      if (CqemToQString(subject).contains("Erika")) return n;
    }
    return 0;
  }
  // A text as the multi-line edit shows it (CR LF as one break).
  static QString Shown(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

  // The kernel and the anchors are declared before m_signer, which is built from the one and
  // points to the other. Members are destroyed in reverse order, so the signer goes first and its
  // references stay valid to the end.
  CqemSEM m_kernel;
  CqemCertList m_anchors;
  std::unique_ptr<CqemSigner> m_signer;
  std::string m_signature;
  std::string m_data;
};

TEST_F(VerifyDialogTest, TheResultDialogHasASummaryAndATabPerSignature) {
  CqemVerifyResultDialog dialog(nullptr);
  dialog.m_pSigner = m_signer.get();
  ASSERT_TRUE(dialog.OnInitDialog());
  QTabBar* tabs = dialog.Tabs();
  // The summary is tab 0 and the two signers follow, so signer n is found at tab n + 1 throughout
  // these tests.
  ASSERT_EQ(tabs->count(), 3);
  // One tab per signer, in the document's order, titled by the certificate's subject.
  for (int tab : {1, 2}) {
    CqemString subject;
    // Seen as a signed LONG, a code with its top bit set is negative, so one comparison rules out
    // both a failure and an empty text.
    ASSERT_GT(static_cast<LONG>(Signer(tab - 1).m_signerCertificate.BuildStatusText(102, subject)), 0);
    EXPECT_EQ(tabs->tabText(tab), CqemToQString(subject));
  }
  EXPECT_TRUE(tabs->tabText(1).contains("Erika") || tabs->tabText(2).contains("Erika"));
  EXPECT_FALSE(dialog.Summary().isEmpty());
  EXPECT_EQ(dialog.Text()->Text(), Shown(dialog.Summary()));
  // The dialog is initialised but not shown, so isVisible() would be false for every child.
  // isVisibleTo() tells whether the button would appear together with its dialog.
  EXPECT_FALSE(dialog.DetailsButton()->isVisibleTo(&dialog)) << "the summary has no signature";
  // No data file was set, so there is nothing the viewer could check or display.
  EXPECT_FALSE(dialog.ShowDataButton()->isEnabled());
  EXPECT_FALSE(dialog.ReportButton()->isVisibleTo(&dialog)) << "no job to report";
  {
    // A job that asked for its report has had it: the button is not offered again.
    CqemWrapIqemJob job;
    CqemString marker("report");
    // Any text under this job entry marks the report as asked for; the English test below has no
    // job at all and looks only at the button's text.
    ASSERT_EQ(job.SetString(0x80008000u, marker, 0), QEM_S_OK);
    CqemVerifyResultDialog asked(nullptr);
    asked.m_pSigner = m_signer.get();
    asked.m_pJob = &job;
    ASSERT_TRUE(asked.OnInitDialog());
    EXPECT_FALSE(asked.ReportButton()->isVisibleTo(&asked));
    EXPECT_EQ(asked.windowTitle(), QStringLiteral("Varentek Quillbox - Pr\u00FCfergebnis"));
  }

  // Qt signals the change of tab within this call, so the buttons and the text can be checked on
  // the next line without running the event loop.
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(dialog.DetailsButton()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.OnlineButton()->isVisibleTo(&dialog)) << "no OCSP front module";
  CqemString status;
  ASSERT_GT(static_cast<LONG>(Signer(0).m_signerCertificate.BuildStatusText(112, status)), 0);
  // The edit turns CR LF into a single line break, so the expected text goes through Shown() too;
  // trimming drops line ends that the tab may lay out differently.
  EXPECT_TRUE(dialog.Text()->Text().contains(Shown(CqemToQString(status)).trimmed()))
      << dialog.Text()->Text().toStdString();
  EXPECT_NE(dialog.Text()->Text(), Shown(dialog.Summary()));

  // Button 143 opens the detail dialog of the tab's signature.
  DialogStep close;
  close.match = "dialog501";
  close.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({close}));
  dialog.OnDetails();
  // Both checks are needed: a dialog that did not match is a failure of the script, while a dialog
  // that did not open at all shows only as a step left over.
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

// With English chosen every text of the result dialog is English: its title, tabs and buttons,
// the report button that an unasked job is offered among them.
TEST_F(VerifyDialogTest, WithEnglishChosenTheResultDialogSpeaksEnglish) {
  // The language is state of the whole kernel and is shared by the tests of this process, not
  // owned by the dialog.
  CqemLanguageDlls& languages = CqemKernelLanguageDlls();
  // QEM_STAGE_DIR must be set when the tests run, since a std::string cannot be built from a null
  // pointer.
  const std::string english = std::string(std::getenv("QEM_STAGE_DIR")) + "/engSEMk.so";
  ASSERT_EQ(languages.LoadModule(english.c_str(), 2), QEM_S_OK);
  ASSERT_TRUE(CqemSucceeded(languages.SelectLanguage("eng")));
  // The destructor switches back to German even when an assertion returns early; otherwise the
  // tests that compare German texts would fail after this one. Within this test the name hides the
  // function German() that other tests use to fetch a text.
  struct German {
    CqemLanguageDlls& languages;
    ~German() { static_cast<void>(languages.SelectLanguage("deu")); }
  } back{languages};
  // Declared after the guard, so the dialog is destroyed while English is still selected.
  CqemVerifyResultDialog dialog(nullptr);
  dialog.m_pSigner = m_signer.get();
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.windowTitle(), "Varentek Quillbox - Verification result");
  EXPECT_EQ(dialog.Tabs()->tabText(0), "Summary");
  EXPECT_EQ(dialog.ReportButton()->text(), "Report");
  EXPECT_EQ(dialog.ShowDataButton()->text(), "View data");
  // The ampersand is Qt's mark for the keyboard shortcut and belongs to the button's text.
  EXPECT_EQ(dialog.OnlineButton()->text(), "&Online status");
  QStringList shown{dialog.windowTitle()};
  for (int tab = 0; tab < dialog.Tabs()->count(); ++tab) shown << dialog.Tabs()->tabText(tab);
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) shown << button->text();
  // Collecting every tab and button also covers texts that are not compared one by one above. An
  // empty answer means that no German word was found.
  for (const QString& text : shown) EXPECT_EQ(qem::testing::GermanWordIn(text.toStdString()), "") << text.toStdString();
}

TEST_F(VerifyDialogTest, ASecondResultDialogAnswersCancelAfterText900) {
  CqemVerifyResultDialog first(nullptr);
  first.m_pSigner = m_signer.get();
  // A value that differs from the expected answer, so a timer that did not fire cannot pass for a
  // cancelled dialog.
  int second = -1;
  BoxTexts boxes;
  // A timer of 0 ms fires only once an event loop runs, which here is the one inside
  // first.DoModal(). The second dialog therefore starts while the first is open. The references
  // captured stay valid because DoModal() returns after the lambda has ended the first dialog.
  QTimer::singleShot(0, &first, [&] {
    // One step without a name or button, for the message box that the second dialog raises instead
    // of opening.
    DialogScript::Activate(DialogScript({DialogStep{}}));
    CqemVerifyResultDialog other(nullptr);
    other.m_pSigner = m_signer.get();
    second = other.DoModal();
    // Without this the first DoModal() would not return and the test would hang.
    first.reject();
  });
  EXPECT_EQ(first.DoModal(), kDialogCancel);
  EXPECT_EQ(second, kDialogCancel);
  EXPECT_EQ(boxes.texts, QStringList{CqemToQString(CqemKernelText(900))});
  EXPECT_TRUE(DialogScript::Failures().empty());
  // The mark is cleared: the next dialog runs, here as the verification jobs show it.
  DialogStep close;
  close.match = "dialog401";
  close.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({close}));
  CqemShowVerifyResult(0, CqemString(), *m_signer);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

TEST_F(VerifyDialogTest, TheDetailDialogListsTheSignaturesObjectsAndOpensTheCertificate) {
  CqemVerifyDetailDialog details(nullptr);
  details.m_pSigner = m_signer.get();
  details.m_dwSigner = ErikasIndex();
  ASSERT_TRUE(details.OnInitDialog());
  QTreeWidget* list = details.List();
  // The rows are Erika's own certificate first, then the others carried by the file, so row 0 can
  // be relied on to be hers.
  ASSERT_EQ(list->topLevelItemCount(), 3) << "Erika's certificate, CA 1 and Eva";
  EXPECT_TRUE(list->topLevelItem(0)->text(0).contains("Erika"));
  // Kind 4 marks the certificate of the signature being looked at and gets image 1; the remaining
  // certificates have kind 3 and image 3.
  EXPECT_EQ(details.Items()[0].kind, 4);
  EXPECT_EQ(details.RowImage(0), 1);
  for (int row : {1, 2}) {
    EXPECT_EQ(details.Items()[static_cast<size_t>(row)].kind, 3);
    EXPECT_EQ(details.RowImage(row), 3);
  }
  EXPECT_FALSE(details.DetailsButton()->isEnabled()) << "nothing selected";
  // Selecting the row updates both the button and the text, so it has to come before OnDetails(),
  // which opens the selected object.
  list->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(details.DetailsButton()->isEnabled());
  EXPECT_FALSE(details.Text()->Text().isEmpty());

  DialogStep close;
  close.match = "dialog402";
  DialogScript::Activate(DialogScript({close}));
  details.OnDetails();
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the certificate viewer was shown";
}

TEST_F(VerifyDialogTest, ASignatureTabListsItsCheckPointsAndAsksTheFrontModuleForTheOnlineStatus) {
  CqemModule front;
  ASSERT_TRUE(CqemSucceeded(front.Load(QEM_OCSP_FRONT_FIXTURE)));
  const DWORD erika = ErikasIndex();
  // Were this text empty, the loop over its lines below would run zero times and check nothing.
  ASSERT_FALSE(Signer(erika).m_nowValidityText.IsEmpty()) << "the verification judged the certificate now";
  // The cast gives both entries the same pointer type; a plain nullptr beside &front would not let
  // the list's type be deduced.
  for (CqemModule* module : {static_cast<CqemModule*>(nullptr), &front}) {
    SCOPED_TRACE(module ? "with the front module" : "without a front module");
    CqemVerifyResultDialog dialog(nullptr);
    dialog.m_pSigner = m_signer.get();
    // Set before OnInitDialog(), so that the buttons and tab texts are built with the module
    // already known.
    dialog.m_pOcspModule = module;
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.Tabs()->setCurrentIndex(static_cast<int>(erika) + 1);
    const QString text = dialog.Text()->Text();
    // Each check point on its own line, indented by a tab.
    for (const QString& line : CqemToQString(Signer(erika).m_nowValidityText).split("\r\n", Qt::SkipEmptyParts))
      EXPECT_TRUE(text.contains("\n\t" + line + "\n")) << text.toStdString();
    EXPECT_EQ(dialog.OnlineButton()->isVisibleTo(&dialog), module != nullptr);
    // An empty text would reduce the search on the next line to a tab and a line break, which says
    // nothing about the module.
    ASSERT_FALSE(German(4174).isEmpty());
    EXPECT_EQ(text.contains("\t" + German(4174) + "\n"), module != nullptr) << text.toStdString();
  }
  // Unloaded after the loop, when the dialogs that held a pointer to the module are gone.
  front.Unload();
}

// Erika's signer carries a genuine token of the test authority, but over other data: her tab's
// check points say the stamp does not belong to the signature and never show its time as a
// moment the certificate was judged at; the summary gives its verdict, and no line of either
// text is only a label's punctuation.
TEST_F(VerifyDialogTest, AStampOverOtherDataIsShownAsSuchNeverAsAProvenTime) {
  const std::string folder = qem::testing::TempPath("verify_dialogs/stamp/");
  std::filesystem::create_directories(folder);
  const std::string other = folder + "other.bin", query = folder + "q.tsq", token = folder + "t.tst",
                    config = folder + "tsa.cnf";
  std::ofstream(other, std::ios::binary) << "Etwas ganz anderes.";
  // openssl ts reads the next serial number from a file, as hex digits, and fails without one.
  std::ofstream(folder + "serial", std::ios::binary) << "01\n";
  std::ofstream(config, std::ios::binary)
      << "[tsa]\ndefault_tsa = t\n[t]\nserial = " << folder << "serial\nsigner_cert = " << PkiFile(qem::testing::kTsaCert)
      << "\ncerts = " << PkiFile(qem::testing::kIntermediateCert) << "\nsigner_key = " << PkiFile(qem::testing::kTsaKey)
      << "\nsigner_digest = sha256\ndefault_policy = 2.999.2.1\ndigests = sha256\ness_cert_id_alg = sha256\n";
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "ts", "-query", "-data", other, "-sha256", "-cert", "-out", query}).exitCode, 0);
  // With -token_out the bare token is written instead of the whole response; the attribute's value
  // has to be the token itself.
  const auto reply =
      qem::testing::RunCommand({"openssl", "ts", "-reply", "-config", config, "-queryfile", query, "-token_out", "-out", token});
  ASSERT_EQ(reply.exitCode, 0) << reply.output;
  std::ifstream in(token, std::ios::binary);
  const std::string tokenDer((std::istreambuf_iterator<char>(in)), {});
  // Encodes one DER element. Up to 127 bytes of content the length is a single byte; beyond that
  // comes 0x80 plus the number of length bytes, then the length itself. Content of 300 bytes
  // (0x12C) gives 0x82 0x01 0x2C after the tag, content of 13 bytes just 0x0D.
  const auto tlv = [](unsigned char tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    std::string length;
    // Each byte is put in front of the earlier ones, so the length ends up with its highest byte
    // first. Empty content leaves this string empty, which does no harm because the short form is
    // used then.
    for (std::size_t n = content.size(); n > 0; n >>= 8) length.insert(length.begin(), static_cast<char>(n & 0xFF));
    if (content.size() < 0x80) out += static_cast<char>(content.size());
    else out += static_cast<char>(0x80 | length.size()) + length;
    return out + content;
  };
  const std::string oid("\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x0E", 13);
  // An attribute is a SEQUENCE (0x30) of its type and a SET (0x31) of values, here with the token
  // as the only value.
  const std::string attribute = tlv(0x30, oid + tlv(0x31, tokenDer));
  CqemSignerInfo& erika = Signer(ErikasIndex());
  // Unsigned attributes are not covered by the signature, so adding the token leaves Erika's
  // signature itself intact; only the stamp's own imprint fails to match.
  ASSERT_EQ(erika.m_unsignedAttributes.SetBytes(attribute.data(), static_cast<DWORD>(attribute.size())), 1u);
  CqemString encoded;
  ASSERT_TRUE(CqemSucceeded(m_signer->m_signedData.EncodeDer(encoded, FALSE)));
  const std::string stamped = folder + "stamped.p7m";
  std::ofstream(stamped, std::ios::binary).write(reinterpret_cast<const char*>(encoded.GetData()), encoded.GetLength());

  // The stamped file is loaded into a second signer, so the token takes the same way through
  // decoding and verification as one in a received file. The fixture's signer was verified before
  // the attribute was added.
  CqemSigner signer(m_kernel);
  signer.m_pTrustAnchors = &m_anchors;
  ASSERT_TRUE(CqemSucceeded(signer.LoadSignature(CqemString(stamped.c_str()))));
  static_cast<void>(signer.Verify(0));
  CqemVerifyResultDialog dialog(nullptr);
  dialog.m_pSigner = &signer;
  ASSERT_TRUE(dialog.OnInitDialog());
  // Searches each line for a gap where a value is missing: one that begins with punctuation, or
  // with the word "Text" and a blank. The test for an empty line is needed because contains() is
  // true for an empty string.
  const auto noHoles = [](const QString& text) {
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
      const QString bare = line.trimmed();
      EXPECT_FALSE(!bare.isEmpty() && QStringLiteral(":;,").contains(bare.left(1))) << text.toStdString();
      EXPECT_FALSE(bare.startsWith(QStringLiteral("Text "))) << text.toStdString();
    }
  };
  const QString summary = dialog.Text()->Text();
  // Which verdict the summary gives depends on the checks made, so any one of these five texts is
  // accepted.
  EXPECT_TRUE(summary.startsWith(German(4099)) || summary.contains(German(4101)) || summary.contains(German(4103)) ||
              summary.contains(German(4102)) || summary.contains(German(5502)))
      << "a verdict first\n" << summary.toStdString();
  noHoles(summary);
  // The index is looked up in the fixture's signer but used on the reloaded one, so it holds only
  // as long as encoding the document again keeps the order of its signers.
  const DWORD n = ErikasIndex();
  dialog.Tabs()->setCurrentIndex(static_cast<int>(n) + 1);
  const QString text = dialog.Text()->Text();
  EXPECT_TRUE(text.contains(QString::fromUtf8("\tDer Zeitstempel gehört nicht zu dieser Signatur"))) << text.toStdString();
  CqemTimeStampTokenList* tokens = signer.m_signedData.m_signerInfos.GetSigner(n)->m_timeStampTokens.get();
  ASSERT_TRUE(tokens && tokens->GetCount() == 1);
  CqemString claimed;
  // The time is formatted as the dialog's text would show it, so the searches below look for the
  // very string that must be absent.
  ASSERT_EQ(tokens->GetAt(0)->m_tokenInfo.genTime.Format(claimed, ""), QEM_S_OK);
  EXPECT_FALSE(tokens->GetAt(0)->IsProven());
  // The stamps' check points follow the current time's: the claimed time is not among them.
  const qsizetype stamps = text.indexOf(QString::fromUtf8("\tDer Zeitstempel gehört"));
  // The part before the stamp's line ends with a line break, so its last section is empty and the
  // section before it is the line directly above. For "A\nB\n" the sections are A, B and an empty
  // one, and -2 picks B.
  const QString heading = text.left(stamps).section('\n', -2, -2);
  EXPECT_FALSE(text.mid(stamps).contains(CqemToQString(claimed))) << text.toStdString();
  EXPECT_FALSE(heading.contains(CqemToQString(claimed))) << heading.toStdString();
  noHoles(text);
}

TEST_F(VerifyDialogTest, ShowDataIsOfferedOnlyAfterTheViewersCheckAndTheShownDigestIsCompared) {
  ViewerLog viewer;
  struct Case {
    const char* name;
    std::string file;
    const char* exit;
    bool enabled;
  };
  // Only the first case may enable the button. In the third the viewer would answer yes, but the
  // file does not exist, so the refusal must come without a run.
  const Case kCases[] = {
      {"the viewer verified the data", m_data, "0x21000001", true},
      {"another code", m_data, "0x21000002", false},
      {"no such file", m_data + ".fehlt", "0x21000001", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    viewer.Clear();
    // Set before OnInitDialog(), which starts the check run; the viewer inherits the environment
    // as it is at that moment.
    setenv("QEM_TEST_VIEWER_EXIT", c.exit, 1);
    CqemVerifyResultDialog dialog(nullptr);
    dialog.m_pSigner = m_signer.get();
    dialog.m_strDataFile = QString::fromStdString(c.file);
    // Polling every 10 ms keeps the wait in FinishDataCheck() short.
    dialog.m_nViewerPollMs = 10;
    ASSERT_TRUE(dialog.OnInitDialog());
    FinishDataCheck(dialog);
    EXPECT_EQ(dialog.ShowDataButton()->isEnabled(), c.enabled);
    const bool exists = c.file == m_data;
    ASSERT_EQ(viewer.Runs(), exists ? 1u : 0u);
    if (exists) {
      EXPECT_EQ(viewer.Args(0), (std::vector<std::string>{WindowSwitch(dialog), "-V", c.file}));
    }
  }
  unsetenv("QEM_TEST_VIEWER_EXIT");

  // The display run: the data file shown in both cases; a DigestInfo of other data broadcasts
  // the kernel's alert.
  PeerProcess listener({"serve", "qemAlertListener"});
  ASSERT_TRUE(listener.WaitReady());
  char alert[32];
  // A registered message has the same number in every process that registers the same name, so the
  // number found here is the one the listener will report.
  std::snprintf(alert, sizeof alert, "msg %x 0 0", RegisterWindowMessageA(kQemAlertMessageName));
  const struct {
    const char* name;
    std::string digest;
    bool alerts;
  } kShown[] = {
      {"the data shown", Base64DigestInfo("Angebot fuer Los 9\r\n"), false},
      {"other data", Base64DigestInfo("Angebot fuer Los 8\r\n"), true},
  };
  for (const auto& c : kShown) {
    SCOPED_TRACE(c.name);
    CqemWrapIqemJob job;
    // The digest travels in the job; the dialog compares it with the data shown and raises the
    // alert when they differ.
    ASSERT_EQ(job.SetString(QEMJOB_NP_DATADIGEST, CqemString(c.digest.c_str()), 0), QEM_S_OK);
    CqemString marker("asked");
    ASSERT_EQ(job.SetString(0x80008000u, marker, 0), QEM_S_OK);
    CqemVerifyResultDialog dialog(nullptr);
    dialog.m_pSigner = m_signer.get();
    dialog.m_pJob = &job;
    dialog.m_strDataFile = QString::fromStdString(m_data);
    dialog.m_nViewerPollMs = 10;
    ASSERT_TRUE(dialog.OnInitDialog());
    FinishDataCheck(dialog);
    ASSERT_TRUE(dialog.ShowDataButton()->isEnabled());
    // Drops the record of the check run, so that run 0 below is the display run.
    viewer.Clear();
    setenv("QEM_TEST_VIEWER_SLEEP_MS", "300", 1);
    dialog.OnShowData();
    unsetenv("QEM_TEST_VIEWER_SLEEP_MS");
    EXPECT_EQ(viewer.Args(0), (std::vector<std::string>{WindowSwitch(dialog), "/TOP", "/Option=S-V-", m_data}));
    EXPECT_TRUE(dialog.ShowDataButton()->isEnabled()) << "enabled again after the run";
    // A due alert is given up to 10 seconds. That none comes cannot be waited for without end, so
    // the matching case listens for 300 ms only.
    EXPECT_EQ(listener.Expect(alert, std::chrono::milliseconds(c.alerts ? 10000 : 300)).has_value(), c.alerts);
  }
}

// The result is shown while the viewer's check run still starts: button 144 waits for its end,
// and a dialog closed before it leaves the run to end by itself.
TEST_F(VerifyDialogTest, TheResultDoesNotWaitForTheViewersCheckRun) {
  ViewerLog viewer;
  // The viewer is slowed to 400 ms, which makes waiting measurable: anything that finishes sooner
  // cannot have waited for the run.
  setenv("QEM_TEST_VIEWER_SLEEP_MS", "400", 1);
  {
    CqemVerifyResultDialog dialog(nullptr);
    dialog.m_pSigner = m_signer.get();
    dialog.m_strDataFile = QString::fromStdString(m_data);
    dialog.m_nViewerPollMs = 10;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
    EXPECT_TRUE(dialog.DataCheckRunning());
    // Checked before any event has been processed, so the dialog cannot have polled the run's end
    // yet.
    EXPECT_FALSE(dialog.ShowDataButton()->isEnabled()) << "offered before the viewer's check ended";
    FinishDataCheck(dialog);
    EXPECT_TRUE(dialog.ShowDataButton()->isEnabled());
  }
  viewer.Clear();
  // Declared outside the block because the time is needed after the dialog's destructor has run.
  auto closed = std::chrono::steady_clock::now();
  {
    CqemVerifyResultDialog dialog(nullptr);
    dialog.m_pSigner = m_signer.get();
    dialog.m_strDataFile = QString::fromStdString(m_data);
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_TRUE(dialog.DataCheckRunning());
    // Taken as the last statement of the block, so the span measured below is the closing of the
    // dialog alone.
    closed = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(400)) << "the dialog waited";
  unsetenv("QEM_TEST_VIEWER_SLEEP_MS");
  // The run goes on after the dialog: its record is written once it has started.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (viewer.Runs() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<std::string> args = viewer.Args(0);
  // The first argument names the window of a dialog that no longer exists, so only the number of
  // arguments and the other two are compared.
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[1], "-V");
  EXPECT_EQ(args[2], m_data);
}

// With a check cache, a yes of the viewer's check run is kept by the data's content: the same
// data again is offered at once without a run, changed data or a no is asked again, and a run
// still going when its dialog closed is collected later.
TEST_F(VerifyDialogTest, TheViewersYesIsKeptForTheSameDataOnly) {
  ViewerLog viewer;
  // Declared before the dialogs that point to it, so it outlives them and can take over a run
  // whose dialog was closed.
  CqemViewerCheckCache cache;
  const std::string copy = m_data + ".kopie.txt";
  std::ofstream(copy, std::ios::binary) << "Angebot fuer Los 9\r\n";
  struct Step {
    const char* name;
    const char* content;  // written to the copy before the dialog; null: left as it is
    const char* exit;
    bool runs;            // a check run starts
    bool enabled;         // button 144 once the run ended
  };
  // The steps build on one another through the cache. In the third the viewer would say no, yet
  // the button is enabled, which shows that the content and not the file's time decides. The fifth
  // leaves the data of the fourth unchanged and still starts a run, so the earlier no cannot have
  // been stored.
  const Step kSteps[] = {
      {"first check", nullptr, "0x21000001", true, true},
      {"same data, from the cache", nullptr, "0x21000001", false, true},
      {"same bytes rewritten", "Angebot fuer Los 9\r\n", "0x21000002", false, true},
      {"other data", "Angebot fuer Los 8\r\n", "0x21000002", true, false},
      {"a no is not kept", nullptr, "0x21000001", true, true},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    if (s.content) std::ofstream(copy, std::ios::binary | std::ios::trunc) << s.content;
    viewer.Clear();
    setenv("QEM_TEST_VIEWER_EXIT", s.exit, 1);
    CqemVerifyResultDialog dialog(nullptr);
    dialog.m_pSigner = m_signer.get();
    dialog.m_strDataFile = QString::fromStdString(copy);
    dialog.m_nViewerPollMs = 10;
    dialog.m_pCheckCache = &cache;
    ASSERT_TRUE(dialog.OnInitDialog());
    // Asked directly after initialising, before events run: with a known yes there must be no run
    // at all, not merely a quick one.
    EXPECT_EQ(dialog.DataCheckRunning(), s.runs);
    FinishDataCheck(dialog);
    EXPECT_EQ(dialog.ShowDataButton()->isEnabled(), s.enabled);
    EXPECT_EQ(viewer.Runs(), s.runs ? 1u : 0u);
  }

  // Closed while the run goes on: a later dialog finds its yes without a run of its own.
  std::ofstream(copy, std::ios::binary | std::ios::trunc) << "Angebot fuer Los 7\r\n";
  setenv("QEM_TEST_VIEWER_EXIT", "0x21000001", 1);
  setenv("QEM_TEST_VIEWER_SLEEP_MS", "200", 1);
  {
    CqemVerifyResultDialog dialog(nullptr);
    dialog.m_pSigner = m_signer.get();
    dialog.m_strDataFile = QString::fromStdString(copy);
    dialog.m_pCheckCache = &cache;
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_TRUE(dialog.DataCheckRunning());
  }
  unsetenv("QEM_TEST_VIEWER_SLEEP_MS");
  // Computed after the file was rewritten, because the key is formed from the viewer and the
  // current content of the file.
  const std::string key = CqemViewerCheckCache::KeyOf(CqemViewerPath().GetText(), copy);
  ASSERT_FALSE(key.empty());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // No Qt events are processed in this loop, so the answer has to reach the cache without the
  // event loop and without the closed dialog.
  while (!cache.Knows(key) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(cache.Knows(key)) << "the handed-over run's answer was never collected";
  viewer.Clear();
  {
    CqemVerifyResultDialog dialog(nullptr);
    dialog.m_pSigner = m_signer.get();
    dialog.m_strDataFile = QString::fromStdString(copy);
    dialog.m_pCheckCache = &cache;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_FALSE(dialog.DataCheckRunning());
    EXPECT_TRUE(dialog.ShowDataButton()->isEnabled());
  }
  EXPECT_EQ(viewer.Runs(), 0u);
  unsetenv("QEM_TEST_VIEWER_EXIT");
}

// One enveloped signature of xmlsec1 over an element, with Erika's certificate in its X509Data.
std::string XmlTemplate() {
  // The empty DigestValue, SignatureValue and X509Certificate elements are placeholders that
  // xmlsec1 fills in when signing. The reference covers only the element with the Id "daten", so
  // that element alone is the signed data the detail dialog can offer.
  return "<?xml version=\"1.0\"?>\n<Angebot xmlns=\"urn:test:angebot\">\n  <Daten Id=\"daten\">Los 9</Daten>\n"
         "  <Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"s1\">\n    <SignedInfo>\n"
         "      <CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\n"
         "      <SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>\n"
         "      <Reference URI=\"#daten\"><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
         "<DigestValue/></Reference>\n    </SignedInfo>\n    <SignatureValue/>\n"
         "    <KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>\n  </Signature>\n</Angebot>\n";
}

TEST_F(VerifyDialogTest, AnXmlVerificationShowsItsResultInTheSameDialogsAndItsDataThroughATemporaryFile) {
  CqemModule& component = CqemKernelFixedModules().XmlSignature();
  ASSERT_TRUE(CqemSucceeded(component.Load((std::filesystem::path(std::getenv("QEM_STAGE_DIR")) / "qemXMLsig.so").c_str())));
  // Hook and component belong to the whole process. The hook refers to local variables of this
  // test, so it must not stay set for a later one; the destructor clears it and unloads the
  // component even when an assertion returns early.
  struct Restore {
    CqemModule& module;
    ~Restore() {
      qem::test::SetUiHook(&CqemUiHooks::showXmlVerifyResult, nullptr);
      static_cast<void>(module.Unload());
    }
  } restore{component};
  const std::string in = qem::testing::TempPath("verify_dialogs/angebot.tmpl.xml");
  const std::string out = qem::testing::TempPath("verify_dialogs/angebot.xml");
  std::ofstream(in) << XmlTemplate();
  // Without a DTD xmlsec1 does not know which attributes are IDs, so both elements are named;
  // otherwise neither "#daten" nor the node "s1" could be found. The certificate given after the
  // key is the one written into X509Data.
  const auto made = qem::testing::RunCommand(
      {"xmlsec1", "--sign", "--id-attr:Id", "Daten", "--id-attr:Id", "http://www.w3.org/2000/09/xmldsig#:Signature",
       "--node-id", "s1", "--privkey-pem", PkiFile(qem::testing::kSignerKey) + "," + PkiFile(qem::testing::kSignerCert),
       "--output", out, in});
  ASSERT_EQ(made.exitCode, 0) << made.output;

  ViewerLog viewer;
  // A fatal assertion inside the hook leaves only the hook, and a hook that is not called checks
  // nothing. The count compared at the end makes sure that it ran once.
  int shown = 0;
  qem::test::SetUiHook(&CqemUiHooks::showXmlVerifyResult, [&](DWORD, const CqemString& file, CqemXmlVerifyResult& verified, CqemWrapIqemJob& job) {
    ++shown;
    EXPECT_EQ(CqemToQString(file).toStdString(), out);
    CqemVerifyResultDialog dialog(nullptr);
    // The XML result takes the place of m_pSigner; the tabs, texts and data button then follow the
    // same rules as for a CMS signature.
    dialog.m_pXmlResult = &verified;
    dialog.m_pJob = &job;
    dialog.m_strDataFile = CqemToQString(file);
    dialog.m_nViewerPollMs = 10;
    ASSERT_TRUE(dialog.OnInitDialog());
    FinishDataCheck(dialog);
    // The summary and the file's single signature.
    ASSERT_EQ(dialog.Tabs()->count(), 2);
    EXPECT_TRUE(dialog.Tabs()->tabText(1).contains("Erika"));
    CqemString summary, details;
    ASSERT_EQ(verified.GetText(0, summary), QEM_S_OK);
    ASSERT_EQ(verified.GetText(1, details), QEM_S_OK);
    EXPECT_EQ(dialog.Summary(), CqemToQString(summary));
    EXPECT_TRUE(dialog.ShowDataButton()->isEnabled()) << "the viewer verified the file";
    dialog.Tabs()->setCurrentIndex(1);
    const QString text = dialog.Text()->Text();
    EXPECT_TRUE(text.startsWith(Shown(CqemToQString(details)))) << text.toStdString();
    // The verification judged the certificate now as well: its check point is listed.
    const CqemXmlSignature& record = *verified.GetAt(0);
    ASSERT_FALSE(record.nowValidityText.IsEmpty());
    EXPECT_TRUE(text.contains("\n\t" + CqemToQString(record.nowValidityText) + "\n")) << text.toStdString();

    // The details: the certificate, and the referenced element as data for the viewer.
    CqemVerifyDetailDialog detailDialog(&dialog);
    detailDialog.m_pXmlResult = &verified;
    ASSERT_TRUE(detailDialog.OnInitDialog());
    const auto& items = detailDialog.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, 4);
    EXPECT_EQ(items[1].kind, 1024);
    // Canonical XML writes the namespace inherited from Angebot onto the element, and before its
    // attributes. The data is therefore not the text as it stands in the file but the form that
    // was digested.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[1].data.GetData()), items[1].data.GetLength()),
              "<Daten xmlns=\"urn:test:angebot\" Id=\"daten\">Los 9</Daten>");
    detailDialog.List()->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(detailDialog.DetailsButton()->isEnabled());
    EXPECT_EQ(detailDialog.Hint()->text(), CqemDialogText(5496).replace("%1", kQemViewerDisplayName));
    // The check run of the result dialog is already recorded; without clearing, Args(0) would
    // return its arguments instead of those of the display run.
    viewer.Clear();
    detailDialog.OnDetails();
    const std::vector<std::string> args = viewer.Args(0);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], WindowSwitch(detailDialog));
    EXPECT_EQ(args[1], "/TOP");
    EXPECT_EQ(args[2], "/Option=S-V-");
    // The temporary file's name is known only from the viewer's record, so its form is checked
    // there: the prefix "qem" and a last letter "r".
    EXPECT_EQ(std::filesystem::path(args[3]).filename().string().substr(0, 3), "qem");
    EXPECT_EQ(args[3].back(), 'r') << args[3];
    // OnDetails() returns only after the viewer has ended, so the file can be gone by now without
    // having been taken from under the viewer.
    EXPECT_FALSE(std::filesystem::exists(args[3])) << "the temporary file is deleted afterwards";
  });
  CqemWrapIqemJob job;
  ASSERT_EQ(job.SetString(QEMJOB_NP_INPUTFILENAME, CqemString(out.c_str()), 0), QEM_S_OK);
  static_cast<void>(job.SetNumber(QEMJOB_NP_FILETYPE, 1));
  static_cast<void>(job.SetNumber(QEMJOB_NP_SIGNATUREFORMAT, 0x100));
  // Reading the number back shows that the job took the format; the results of setting it were
  // dropped above.
  LONG format = 0;
  ASSERT_EQ(job.GetNumber(QEMJOB_NP_SIGNATUREFORMAT, format), QEM_S_OK);
  ASSERT_EQ(format, 0x100);
  CqemVerifyJob verify(kQemVerifyFile, m_kernel);
  verify.m_pTrustAnchors = &m_anchors;
  const DWORD result = verify.Run(&job);
  // The top two bits of the code give its severity, and 3 stands for an error: 0xC0000001 >> 30 is
  // 3 and would fail here, while 0x40000001 gives 1 and passes.
  EXPECT_NE(result >> 30, 3u) << std::hex << result;
  EXPECT_EQ(shown, 1) << "the XML result went to the result dialog";
}

TEST_F(VerifyDialogTest, AnOcspAnswerTheSignatureCarriesIsListedAndOpensInItsSheet) {
  // Erika's signer carries the PKI's OCSP answer about her certificate in its revocation values.
  CqemSignerInfo& erika = Signer(ErikasIndex());
  // The record is put into the signer after the verification in SetUp and is not verified again,
  // so the test covers only how the detail dialog lists and opens an answer that is present.
  erika.m_revocationRecord = std::make_unique<CqemRevocationValues>();
  auto answer = std::make_unique<CqemOcspResponse>();
  const std::string der = qem::testing::ReadWholeFile(PkiFile(qem::testing::kOcspResponseGood));
  CqemString bytes;
  ASSERT_EQ(bytes.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
  ASSERT_EQ(answer->SetImage(bytes), QEM_S_OK);
  // Parsing works on the image set just before and has to come first, as the row's time is taken
  // from the decoded answer.
  ASSERT_EQ(answer->Parse(), QEM_S_OK);
  // The list takes over the answer; the local pointer is empty afterwards.
  erika.m_revocationRecord->m_ocspValues.Add(std::move(answer));

  CqemVerifyDetailDialog details(nullptr);
  details.m_pSigner = m_signer.get();
  details.m_dwSigner = ErikasIndex();
  ASSERT_TRUE(details.OnInitDialog());
  const auto& items = details.Items();
  ASSERT_EQ(items.size(), 4u) << "Erika's certificate, CA 1, Eva and the answer";
  EXPECT_EQ(items[0].value.toStdString(), "Signaturzertifikat") << "her own certificate's row";
  // The failure flag is masked out, since this test cares for the kind of the row and not for the
  // answer's verdict.
  EXPECT_EQ(items[3].kind & ~CqemVerifyDetailItem::kFailed, 48);
  EXPECT_EQ(details.RowImage(3), 4);
  EXPECT_FALSE(items[3].value.isEmpty()) << "the time it was produced";
  details.List()->topLevelItem(3)->setSelected(true);
  EXPECT_TRUE(details.DetailsButton()->isEnabled());
  DialogScript::Activate(DialogScript({DialogStep{}}));
  details.OnDetails();
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the OCSP sheet was shown";
}

TEST(VerifyDetailImages, ByKindAndFailure) {
  const LONG failed = CqemVerifyDetailItem::kFailed;
  // The failure flag turns the image of kinds 3 and 512 from 3 into 0, while 16 and 256 keep
  // theirs. The flag is combined with the kind by OR, so the function has to separate the two
  // before choosing.
  const struct { LONG kind; int image; } cases[] = {
      {4, 1}, {16, 5}, {48, 4}, {256, 2}, {256 | failed, 2}, {16 | failed, 5},
      {3 | failed, 0}, {512 | failed, 0}, {3, 3}, {512, 3}, {768, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(CqemVerifyDetailImage(c.kind), c.image) << std::hex << c.kind;
}

}  // namespace
