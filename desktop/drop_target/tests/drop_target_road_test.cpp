// The staged qemDropTarget's commands on the staged road (job server, kernel host, a soft token
// with Erika's signature and encryption keys; every dialog answered by the road's dialog script)
// on a private Xvfb, in a private installation that holds the recipient dialog's
// encryption-certificate component (two candidates, Anna's and Bernd's): a file dropped and
// "Datei signieren" chosen gets a detached signature that openssl cms accepts; a signed file
// dropped and "Signatur prüfen" chosen shows the kernel's verification result, a certificate and
// "Zertifikat anzeigen" the kernel's certificate viewer, a revocation list and "Sperrliste
// anzeigen" the kernel's list viewer, "Zeitstempel erstellen" a time stamp of the file from a
// loopback authority answered by `openssl ts -reply`; "Datei verschlüsseln" asks the kernel's
// recipient choice, whose cancel writes and says nothing and where Bernd's row clicked and added
// gives a DER envelope that openssl opens with Bernd's key; "Datei entschlüsseln" opens an
// envelope openssl made for the token's encryption certificate; "Signieren und verschlüsseln"
// gives an envelope that holds a signature openssl accepts.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "desktop/drop_target/drop_target_texts.h"
#include "desktop/drop_target/tests/drop_session.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"

namespace {

namespace fs = std::filesystem;
using namespace qem::drop_target;
using namespace qem::drop_target::testing;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

// The kernel signs with the one certificate there is without asking which.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;
constexpr LONG kDetachedFormat = 1;

// The menu's entries in their order: the rows a user goes down to reach one.
constexpr int kSignRow = 1;
constexpr int kEncryptRow = 2;
constexpr int kVerifyRow = 3;
constexpr int kDecryptRow = 4;
constexpr int kSignAndEncryptRow = 7;
constexpr int kTimeStampRow = 8;
constexpr int kCertificateRow = 9;
constexpr int kListRow = 10;

// A person's choice in the recipient dialog: Bernd's row of the candidates clicked, "Hinzufügen"
// pressed, then OK (the token's own encryption certificate stands on the right already).
constexpr char kChooseBernd[] = "[dialog418]\n455=Bernd Opener\nclick=\"454\"\nbutton=IDOK\n";
// The recipient dialog's answer each test needs. The road and its script serve the whole
// program, so the script holds the answers of the tests that run, in their order.
const std::pair<const char*, const char*> kRecipientAnswers[] = {
    {"EncryptAsksForTheRecipientsAndACancelSaysNothing", "[dialog418]\nbutton=IDCANCEL\n"},
    {"EncryptWritesADerEnvelopeThatOpensForTheChosenRecipient", kChooseBernd},
    {"SignAndEncryptWritesAnEnvelopeHoldingAnAcceptedSignature", kChooseBernd},
};
// The list viewer's fields page shows the issuer of the dropped list ca1_revoked.crl; the row is
// clicked as a person would look at it.
constexpr char kListIssuerRow[] = "C = DE, O = Quillbox Test, CN = Quillbox Test Qualified CA 1";

std::string RoadDialogSteps() {
  std::string steps = "[dialog401]\nbutton=IDCANCEL\n[dialog402]\nbutton=IDOK\n";
  steps += std::string("[CqemCrlSheet]\n242=") + kListIssuerRow + "\nbutton=IDOK\n";
  const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
  for (int i = 0; suite && i < suite->total_test_count(); ++i) {
    const ::testing::TestInfo* test = suite->GetTestInfo(i);
    if (!test->should_run()) continue;
    for (const auto& [name, answer] : kRecipientAnswers)
      if (std::string(test->name()) == name) steps += answer;
  }
  return steps;
}

// DER has one form: openssl's own encoding of the CMS document it read is the file again.
std::string DerRefusal(const std::string& document) {
  const std::string again = document + ".der";
  const auto reencoded = RunCommand({"openssl", "cms", "-cmsout", "-inform", "DER", "-in", document,
                                     "-outform", "DER", "-out", again});
  const bool same = reencoded.exitCode == 0 &&
                    qem::testing::ReadFileOrEmpty(again) == qem::testing::ReadFileOrEmpty(document);
  fs::remove(again);
  return same ? std::string() : "not its DER form: " + reencoded.output;
}

bool Opens(const std::string& envelope, std::string_view certificate, std::string_view key,
           const std::string& expected) {
  const std::string opened = envelope + ".opened";
  const auto result = RunCommand({"openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in",
                                  envelope, "-recip", qem::testing::PkiFile(certificate), "-inkey",
                                  qem::testing::PkiFile(key), "-out", opened});
  const bool same = result.exitCode == 0 && qem::testing::ReadFileOrEmpty(opened) == expected;
  fs::remove(opened);
  return same;
}

class DropTargetRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_session = std::make_unique<qem::testing::XSession>(800, 600);
    s_session->StartTray();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The user's time-stamp settings name the loopback authority.
    s_tsa = std::make_unique<qem::testing::TsaServer>();
    const fs::path run = qem::testing::TestTempDir() / "road";
    fs::remove_all(run);
    fs::create_directories(run / "config/quillbox");
    qem::testing::WriteWholeFile(run / "config/quillbox/qem4TSP0.ini",
                                 "[Default]\nURL=" + s_tsa->url() + "\n[" + s_tsa->url() +
                                     "]\nDigestAlgorithm=SHA256\n");
    s_installation = std::make_unique<qem::testing::PrivateInstallation>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "drop-installation").string());
    const std::string install = s_installation->Folder();
    fs::copy_file(QEM_ENCR_CERTS_COMPONENT, install + "/qemEncrCerts.so",
                  fs::copy_options::overwrite_existing);
    setenv("QEM_ENCR_CERTS",
           (PkiFile("opener_a.der") + ";" + PkiFile("opener_b.der")).c_str(), 1);
    // The token holds Erika's signature key and her encryption key, readable by the owner alone.
    fs::create_directories(install + "/Data");
    const std::string token = install + "/Data/erika_keys.p12";
    qem::testing::WriteTwoKeyP12(
        token, {qem::testing::kSignerCert, qem::testing::kSignerKey, "Erika Mustermann"},
        {qem::testing::kEncryptionCert, qem::testing::kEncryptionKey, "Erika Mustermann"});
    const std::string ini = install + "/qem0pfx.ini";
    qem::testing::WriteWholeFile(ini, "[qem0pfx.dll]\nName=Data/erika_keys.p12\nPIN=" +
                                          qem::testing::TestPin() + "\n");
    for (const std::string& secret : {token, ini})
      fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::replace);
    s_road = std::make_unique<qem::testing::StagedRoad>(
        install, run.string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}},
        std::vector<qem::testing::PcscReaderLine>{}, RoadDialogSteps());
    s_container = s_road->SoftTokenContainer();
    static int argc = 1;
    static char name[] = "drop_target_road_tests";
    static char* argv[] = {name, nullptr};
    s_app = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() {
    s_app.reset();
    if (s_road) {
      EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    }
    s_road.reset();
    s_installation.reset();
    unsetenv("QEM_ENCR_CERTS");
    s_tsa.reset();
    s_session.reset();
  }

  void SetUp() override {
    ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
    HANDLE errors = CreateFileA(m_errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    platform::SpawnOptions options;
    options.standardError = errors;
    // The program's own script answers only the handler's boxes (the road's answers any dialog,
    // the drop target's window too).
    qem::testing::WriteWholeFile(m_script, std::string("[qemSHX]\nbutton=IDOK\n[qemSHX]\nbutton=IDOK\n"));
    const std::string roadScript = std::getenv("QEM_DIALOG_SCRIPT");
    setenv("QEM_DIALOG_SCRIPT", m_script.c_str(), 1);
    m_program = platform::SpawnProcess({QEM_DROP_TARGET}, options, &m_pid);
    setenv("QEM_DIALOG_SCRIPT", roadScript.c_str(), 1);
    CloseHandle(errors);
    ASSERT_NE(m_program, nullptr);
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindowA(kWindowClass, nullptr)) != nullptr; },
                        10000));
    SendMessageA(window, WM_COMMAND, kCommandShow, 0);
    ASSERT_TRUE(WaitFor([&] {
      m_place = WindowNamed("Varentek Quillbox Dateiverarbeitung");
      return m_place.width > 0;
    }, 10000));
  }

  void TearDown() override {
    if (!m_program) return;
    if (WaitForSingleObject(m_program, 0) != WAIT_OBJECT_0) platform::EndProcess(m_pid, 1000);
    CloseHandle(m_program);
  }

  // Drops the file on the target and chooses the menu's entry that many rows down.
  void Choose(const std::string& file, int row) {
    DragOnto(m_place, {QString::fromStdString(file)});
    ASSERT_TRUE(WaitFor([] { return WindowNamed("qemSHX").width > 0; }, 5000)) << Errors();
    for (int i = 0; i < row; ++i) s_session->Key("Down");
    s_session->Key("Return");
  }

  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }
  // The kernel host's own log, where the dialog script says which of its dialogs it answered.
  static std::string KernelLog() {
    return qem::testing::ReadFileOrEmpty(
        (qem::testing::TestTempDir() / "road/runtime/quillbox/qemSEMx.log").string());
  }

  static inline std::unique_ptr<qem::testing::XSession> s_session;
  static inline std::unique_ptr<QApplication> s_app;
  static inline std::unique_ptr<qem::testing::TsaServer> s_tsa;
  static inline std::unique_ptr<qem::testing::PrivateInstallation> s_installation;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::string s_container;
  qem::testing::TempFolder m_files{"road-files"};
  std::string m_errors = qem::testing::TempPath("drop_target_road.err");
  std::string m_script = qem::testing::TempPath("drop_target_answers.txt");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
  Place m_place;
};

TEST_F(DropTargetRoad, SignWritesADetachedSignatureThatOpensslAccepts) {
  const std::string document = m_files.File("Angebot Los 7.txt");
  qem::testing::WriteWholeFile(document, std::string("Angebot f\xC3\xBCr Los 7, Rohbau.\r\n"));
  Choose(document, kSignRow);
  const std::string p7s = document + ".p7s";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(p7s) && fs::file_size(p7s) > 0; }, 60000))
      << Errors() << KernelLog();
  EXPECT_TRUE(WaitFor([&] { return Errors().find("Datei signieren: erledigt.") != std::string::npos; },
                      10000))
      << Errors();
  const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", p7s,
                                    "-content", document, "-noverify", "-out", "/dev/null"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

TEST_F(DropTargetRoad, VerifyOfASignedFileShowsTheKernelsResult) {
  const std::string document = m_files.File("Vertrag.txt");
  qem::testing::WriteWholeFile(document, std::string("Vertrag, unterschrieben.\r\n"));
  ASSERT_EQ(s_road->Run(QEMJOB_JOB_SIGNFILE, {{QEMJOB_NP_INPUTFILENAME, document},
                                              {QEMJOB_NP_TOKEN_CONTAINER, s_container},
                                              {QEMJOB_NP_SIGNATUREFORMAT, kDetachedFormat}}),
            QEM_S_OK);
  ASSERT_TRUE(fs::exists(document + ".p7s"));
  const std::size_t before = KernelLog().size();
  // The signature file itself is dropped: the handler verifies it with its data beside it.
  Choose(document + ".p7s", kVerifyRow);
  // The result dialog, answered by the road's script with its close button.
  const std::string shown = "dialog 'dialog401' (\"Varentek Quillbox - Pr\xC3\xBC" "fergebnis\"): -> IDCANCEL";
  EXPECT_TRUE(WaitFor([&] { return KernelLog().find(shown, before) != std::string::npos; }, 60000))
      << KernelLog().substr(before) << Errors();
  EXPECT_EQ(Errors().find("fehlgeschlagen"), std::string::npos) << Errors();
}

TEST_F(DropTargetRoad, TimeStampWritesTheAuthoritysTokenOfTheFile) {
  const std::string document = m_files.File("Protokoll.txt");
  qem::testing::WriteWholeFile(document, std::string("Protokoll der Er\xC3\xB6" "ffnung.\r\n"));
  Choose(document, kTimeStampRow);
  const std::string stamp = document + ".tsr";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(stamp) && fs::file_size(stamp) > 0; }, 60000))
      << Errors() << KernelLog();
  EXPECT_TRUE(WaitFor([&] {
    return Errors().find("Zeitstempel erstellen: erledigt.") != std::string::npos;
  }, 10000)) << Errors();
  // The authority's token; its imprint is the file's SHA-256.
  const auto shown = RunCommand({"openssl", "ts", "-reply", "-in", stamp, "-token_in", "-text"});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  const auto digest = RunCommand({"sh", "-c", "openssl dgst -sha256 -r \"$0\" | cut -c1-8", document});
  ASSERT_EQ(digest.exitCode, 0);
  // openssl shows the imprint as spaced pairs of hex digits.
  const std::string prefix = digest.output.substr(0, 8);
  std::string pairs;
  for (std::size_t i = 0; i < prefix.size(); i += 2) pairs += (i ? " " : "") + prefix.substr(i, 2);
  EXPECT_NE(shown.output.find(pairs), std::string::npos) << shown.output << "\n" << prefix;
}

TEST_F(DropTargetRoad, ACertificateFileOpensTheKernelsCertificateViewer) {
  const std::string certificate = m_files.File("Erika.cer");
  fs::copy_file(qem::testing::PkiFile(qem::testing::kSignerCertDer), certificate);
  const std::size_t before = KernelLog().size();
  Choose(certificate, kCertificateRow);
  // The viewer, answered by the road's script with its OK button.
  EXPECT_TRUE(WaitFor([&] {
    const std::string log = KernelLog();
    const std::size_t at = log.find("dialog script: dialog 'dialog402'", before);
    return at != std::string::npos && log.substr(at, log.find('\n', at) - at).find("-> IDOK") != std::string::npos;
  }, 60000)) << KernelLog().substr(before) << Errors();
  EXPECT_EQ(Errors().find("fehlgeschlagen"), std::string::npos) << Errors();
}

TEST_F(DropTargetRoad, EncryptAsksForTheRecipientsAndACancelSaysNothing) {
  const std::string document = m_files.File("Kalkulation.txt");
  qem::testing::WriteWholeFile(document, std::string("Kalkulation Los 7\r\n"));
  const std::size_t before = KernelLog().size();
  Choose(document, kEncryptRow);
  const std::string cancelled = "dialog script: dialog 'dialog418' (\"Varentek Quillbox\"): -> IDCANCEL";
  EXPECT_TRUE(WaitFor([&] { return KernelLog().find(cancelled, before) != std::string::npos; }, 60000))
      << KernelLog().substr(before) << Errors();
  WaitFor([] { return false; }, 1000);
  EXPECT_FALSE(fs::exists(document + ".p7m"));
  EXPECT_EQ(Errors().find("qemSHX"), std::string::npos) << "no box after the user's cancel: " << Errors();
}

TEST_F(DropTargetRoad, EncryptWritesADerEnvelopeThatOpensForTheChosenRecipient) {
  const std::string document = m_files.File("Angebot Los 9.txt");
  const std::string content = "Angebot f\xC3\xBCr Los 9, Dachdecker.\r\n";
  qem::testing::WriteWholeFile(document, content);
  const std::size_t before = KernelLog().size();
  Choose(document, kEncryptRow);
  const std::string envelope = document + ".p7m";
  ASSERT_TRUE(WaitFor([&] {
    return Errors().find("Datei verschl\xC3\xBCsseln: erledigt.") != std::string::npos;
  }, 60000)) << Errors() << KernelLog().substr(before);
  EXPECT_NE(KernelLog().find("455 row \"Bernd Opener\" click 454 -> IDOK", before), std::string::npos)
      << KernelLog().substr(before);
  ASSERT_TRUE(fs::exists(envelope));
  EXPECT_NE(Errors().find(envelope), std::string::npos) << "the box names the file written: " << Errors();
  EXPECT_EQ(DerRefusal(envelope), "");
  EXPECT_TRUE(Opens(envelope, "opener_b.pem", "opener_b.key", content)) << "the recipient chosen";
  EXPECT_TRUE(Opens(envelope, qem::testing::kEncryptionCert, qem::testing::kEncryptionKey, content))
      << "the token's own encryption certificate";
  EXPECT_FALSE(Opens(envelope, "opener_a.pem", "opener_a.key", content)) << "the candidate left out";
}

TEST_F(DropTargetRoad, DecryptOpensAnEnvelopeForTheTokensEncryptionKey) {
  const qem::testing::TempFolder source("road-source");
  const std::string plain = source.File("Kalkulation Los 9.txt");
  const std::string content = "Kalkulation Los 9: 48.250,00 EUR\r\n";
  qem::testing::WriteWholeFile(plain, content);
  const std::string envelope = m_files.File("Kalkulation Los 9.txt.p7m");
  const auto made = RunCommand({"openssl", "cms", "-encrypt", "-aes256", "-binary", "-outform", "DER",
                                "-in", plain, "-out", envelope, PkiFile(qem::testing::kEncryptionCert)});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  Choose(envelope, kDecryptRow);
  const std::string opened = m_files.File("Kalkulation Los 9.txt");
  ASSERT_TRUE(WaitFor([&] {
    return Errors().find("Datei entschl\xC3\xBCsseln: erledigt.") != std::string::npos;
  }, 60000)) << Errors() << KernelLog();
  EXPECT_NE(Errors().find(opened), std::string::npos) << "the box names the file written: " << Errors();
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(opened), content);
}

TEST_F(DropTargetRoad, SignAndEncryptWritesAnEnvelopeHoldingAnAcceptedSignature) {
  const std::string document = m_files.File("Nachtrag 3.txt");
  const std::string content = "Nachtrag 3 zu Los 9.\r\n";
  qem::testing::WriteWholeFile(document, content);
  Choose(document, kSignAndEncryptRow);
  const std::string envelope = document + ".p7m";
  ASSERT_TRUE(WaitFor([&] {
    return Errors().find("Signieren und verschl\xC3\xBCsseln: erledigt.") != std::string::npos;
  }, 60000)) << Errors() << KernelLog();
  EXPECT_EQ(DerRefusal(envelope), "");
  // Bernd opens the envelope and finds Erika's signature with the content inside.
  const std::string signature = envelope + ".signed";
  const auto opened = RunCommand({"openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in",
                                  envelope, "-recip", PkiFile("opener_b.pem"), "-inkey",
                                  PkiFile("opener_b.key"), "-out", signature});
  ASSERT_EQ(opened.exitCode, 0) << opened.output;
  const std::string signedContent = envelope + ".content";
  const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                    signature, "-CAfile", PkiFile(qem::testing::kRootRsaCert),
                                    "-purpose", "any", "-out", signedContent});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(signedContent), content);
  const auto signer = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                  signature, "-noverify", "-signer", signature + ".pem", "-out",
                                  "/dev/null"});
  ASSERT_EQ(signer.exitCode, 0) << signer.output;
  const auto subject = RunCommand({"openssl", "x509", "-in", signature + ".pem", "-noout", "-subject"});
  EXPECT_NE(subject.output.find("Erika Mustermann"), std::string::npos) << subject.output;
}

TEST_F(DropTargetRoad, ARevocationListOpensTheKernelsListViewer) {
  const std::string list = m_files.File("Quillbox CA 1.crl");
  fs::copy_file(PkiFile(qem::testing::kCrlRevoked), list);
  const std::size_t before = KernelLog().size();
  Choose(list, kListRow);
  // The viewer with the list's issuer, answered by the road's script with its OK button.
  const std::string shown = std::string("242 row \"") + kListIssuerRow + "\" -> IDOK";
  EXPECT_TRUE(WaitFor([&] {
    const std::string log = KernelLog();
    const std::size_t at = log.find("dialog script: dialog 'CqemCrlSheet'", before);
    return at != std::string::npos && log.substr(at, log.find('\n', at) - at).find(shown) != std::string::npos;
  }, 60000)) << KernelLog().substr(before) << Errors();
  EXPECT_EQ(KernelLog().find("FAILED", before), std::string::npos) << KernelLog().substr(before);
  EXPECT_EQ(Errors().find("fehlgeschlagen"), std::string::npos) << Errors();
}

}  // namespace
