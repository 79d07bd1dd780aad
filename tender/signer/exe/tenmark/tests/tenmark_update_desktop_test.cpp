// The staged tenmark asking the loopback service for a newer package, as a person does it on a
// private X display: File, Update..., the login typed in, and the "Update-Info" box.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tender/signer/exe/tenmark/tests/tenmark_desktop.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

std::string Pki(std::string_view name) { return qem::testing::PkiDir() + "/" + std::string(name); }

// The fixture links three parties: a loopback service, a package whose content table holds that
// service's address, and the program started on that package. The test drives the program by
// keystrokes only and then reads requests.log in m_files, the folder the service gets for its
// records.
class TenmarkUpdateDesktop : public ::testing::Test {
 protected:
  // The order is fixed: the service has to run before the table is written, because its port goes
  // into the endpoint. After a skip or a failed assertion here, gtest leaves out the test body but
  // still calls TearDown, so the members may still be null there.
  void SetUp() override {
    if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && command -v import"})
            .exitCode != 0)
      GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
    m_session = std::make_unique<qem::testing::XSession>(1024, 768);
    setenv("HOME", m_home.path().c_str(), 1);
    setenv("SSL_CERT_FILE", Pki(qem::testing::kRootRsaCert).c_str(), 1);
    // The release information is asked of a port that refuses, so the start-up check stays quiet.
    ASSERT_TRUE(tenmark_test::QuietUpdateCheck());

    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the service starts.
    std::ofstream(m_files.File("script.txt")) << "checkUpdate answer NEW_42\n";
    m_service = std::make_unique<qem::testing::LoopbackServer>(std::vector<std::string>{
        LERF_SERVICE, "--port", "{port}", "--cert", Pki(qem::testing::kTlsLocalhostCert), "--key",
        Pki(qem::testing::kTlsLocalhostKey), "--chain", Pki(qem::testing::kRsaChain), "--record",
        m_files.path().string(), "--users", "bieter:geheim", "--script", m_files.File("script.txt")});
    const std::string endpoint =
        "https://127.0.0.1:" + std::to_string(m_service->port()) + "/eV2_soap/tenmark/soap_tenmark_srv_base.php";
    const std::string table = m_files.File("content.xml");
    // The import_id OLD_1 stands for the package the user already has. It must differ from the
    // script's NEW_42 and comes back in the recorded checkUpdate request.
    std::ofstream(table)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>"
           "<modules><module name=\"lerf\" required=\"true\" disabled=\"false\"/></modules>"
           "<common><lerf_webservice_url>" << endpoint << "</lerf_webservice_url><import_id>OLD_1</import_id></common>"
           "<structure><file><name>heftung1</name><file><name>award.pdf</name></file></file>"
           "<file><name>heftung2</name><printed_string>Service sheets</printed_string>"
           "<file><name>1.leb</name><dattyp>32</dattyp><printed_string>Sheet one</printed_string>"
           "<status>in process</status></file></file></structure></content>\n";
    ASSERT_EQ(qem::testing::RunCommand({"python3", MAKE_PACKAGE_SCRIPT, m_package, "--content", table,
                                        "heftung1/award.pdf=award", "heftung2/1.leb=<leb/>"})
                  .exitCode,
              0);
    m_program = tenmark_test::StartTenmark(QEM_STAGE, m_package, m_errors, {}, &m_pid);
    ASSERT_NE(m_program, nullptr);
    m_window = m_session->WaitForWindow("^ten-mark \\[", 20000);
    ASSERT_NE(m_window, 0u) << Errors();
  }
  // The program ends first, while its service and display still exist; the display goes last.
  void TearDown() override {
    tenmark_test::EndTenmark(m_program, m_pid);
    m_service.reset();
    m_session.reset();
  }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }
  // No window is named, so the keys go to whichever one has the focus.
  void Type(const std::string& text) const {
    qem::testing::RunCommand({"xdotool", "type", "--delay", "20", text});
  }

  std::unique_ptr<qem::testing::XSession> m_session;
  std::unique_ptr<qem::testing::LoopbackServer> m_service;
  qem::testing::TempFolder m_home{"home"};
  qem::testing::TempFolder m_files{"files"};
  // Initializers run in declaration order, so m_files has to stay above this member.
  std::string m_package = m_files.File("Sheets.tenmark");
  std::string m_errors = qem::testing::TempPath("tenmark_update.err");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
  unsigned long m_window = 0;
};

TEST_F(TenmarkUpdateDesktop, FileUpdateAsksForTheLoginAndShowsTheNewPackage) {
  // A window that can be found may not take keys yet, hence the pauses before input here and
  // below.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // No window manager gives the focus: the pointer goes to the window and it takes the keys.
  qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(m_window)});
  m_session->Key("alt+f");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  m_session->Key("u");
  ASSERT_NE(m_session->WaitForWindow("^LoginDlg$", 10000), 0u) << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Name and password must match the service's --users entry, bieter:geheim.
  Type("bieter");
  m_session->Key("Tab");
  Type("geheim");
  m_session->Key("Return");
  const unsigned long info = m_session->WaitForWindow("^Update-Info$", 15000);
  ASSERT_NE(info, 0u) << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string shot = tenmark_test::KeptScreenshot(*m_session, "tenmark_update_info.png");
  // This only rules out a missing or near-empty picture; file_size throws if the file does not
  // exist.
  EXPECT_GT(fs::file_size(shot), 1000u);
  const std::string requests = qem::testing::ReadFileOrEmpty(m_files.path() / "requests.log");
  // Fields are separated by tabs. The session field is empty at login, as none exists yet;
  // checkUpdate then carries session-1 and the package's own OLD_1, which shows that the login
  // came first and its session was used.
  EXPECT_NE(requests.find("login\t\tbieter"), std::string::npos) << requests;
  EXPECT_NE(requests.find("checkUpdate\tsession-1\tOLD_1"), std::string::npos) << requests;
  m_session->Key("Escape");
}

}  // namespace
