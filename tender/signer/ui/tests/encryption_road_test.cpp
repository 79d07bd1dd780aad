// Encrypting and decrypting a package in the main window on the staged road: the card library's
// envelope calls run the kernel's envelope jobs, encryption through the recipient dialog (confirmed
// by the road's dialog script), decryption on the soft token erika_enc.p12. The road runs in a
// private installation that names the soft token in its qem0pfx.ini and holds the kernel dialogs'
// encryption-certificate component, which the delivery lacks.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "platform/ui/qt/dialog_script.h"
#include "tender/signer/ui/encrypted_file.h"
#include "tender/signer/ui/tests/encryption_test_support.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using encryption_test::EncryptionDialogs;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

// The installation and its road, shared by the tests of the program (one connector per process).
struct EnvelopeRoad {
  EnvelopeRoad()
      : installation(std::getenv("QEM_STAGE_DIR"),
                     (qem::testing::TestTempDir() / "envelope-installation").string()) {
    const std::string install = installation.Folder();
    fs::copy_file(QEM_ENCR_CERTS_COMPONENT, install + "/qemEncrCerts.so",
                  fs::copy_options::overwrite_existing);
    // The dialog offers a candidate nobody chooses; the soft token's own encryption certificate
    // stands on the recipients' side from the start.
    setenv("QEM_ENCR_CERTS", PkiFile("tender_ext.der").c_str(), 1);
    const std::string ini = install + "/qem0pfx.ini";
    qem::testing::WriteWholeFile(ini, "[qem0pfx.dll]\r\nName=" +
                                          PkiFile(qem::testing::kEncryptionP12) +
                                          "\r\nPIN=" + qem::testing::TestPin() + "\r\n");
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    road = std::make_unique<qem::testing::StagedRoad>(
        install, (qem::testing::TestTempDir() / "envelope-road").string());
    tokenReady = !road->SoftTokenContainer().empty();
  }

  qem::testing::PrivateInstallation installation;
  std::unique_ptr<qem::testing::StagedRoad> road;
  bool tokenReady = false;
};

class EncryptionRoad : public views_test::ViewsTest {
 protected:
  static void SetUpTestSuite() {
    s_road = new EnvelopeRoad;
    // The road's script answers the kernel's dialogs; this program's own are answered below.
    platform::ui::DialogScript::Deactivate();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->road->Shutdown()) << "the road's servers did not end by themselves";
    delete s_road;
    s_road = nullptr;
    unsetenv("QEM_ENCR_CERTS");
  }
  void SetUp() override {
    ASSERT_TRUE(s_road->tokenReady) << "the soft token never registered";
    encryption_test::InstallCertStore();
    ViewsTest::SetUp();
  }
  static bool Opens(const std::string& envelope, const std::string& certificate,
                    const std::string& key, const std::string& expected) {
    const std::string opened = envelope + ".opened";
    const auto result = RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", envelope,
                                    "-recip", PkiFile(certificate), "-inkey", PkiFile(key), "-out",
                                    opened});
    const bool same = result.exitCode == 0 && qem::testing::ReadFileOrEmpty(opened) == expected;
    fs::remove(opened);
    return same;
  }

  static EnvelopeRoad* s_road;
};

EnvelopeRoad* EncryptionRoad::s_road = nullptr;

TEST_F(EncryptionRoad, TheRecipientDialogAddsTheOwnCertificateToEveryOpener) {
  ASSERT_TRUE(Open(encryption_test::OpenersKeyTable({"opener_a", "opener_b"}),
                   encryption_test::OpenersEntries({"opener_a", "opener_b"})));
  const std::string target = folder.File("Offer.psp7");
  QString chosen = QString::fromStdString(target);
  {
    EncryptionDialogs dialogs({});
    ASSERT_TRUE(window->encryptPackage(operation, window.get(), false, chosen,
                                       static_cast<int32_t>(window->winId())));
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front();
  }
  // The openers and the bidder's own encryption certificate; the stray, the bidder's inserted
  // certificate and the dialog's unchosen candidate stay out.
  EXPECT_EQ(encryption_test::RecipientInfoCount(target), 3)
      << RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", target}).output;
  const std::string plain = qem::testing::ReadFileOrEmpty(package);
  for (const char* opener : {"opener_a", "opener_b"}) {
    SCOPED_TRACE(opener);
    EXPECT_TRUE(Opens(target, std::string(opener) + ".pem", std::string(opener) + ".key", plain));
  }
  EXPECT_TRUE(Opens(target, "erika_enc.pem", "erika_enc.key", plain));
  EXPECT_FALSE(Opens(target, "tender_ext.pem", "tender_ext.key", plain));
}

TEST_F(EncryptionRoad, DecryptionOnTheSoftTokenLeavesNothingBesideTheEnvelope) {
  ASSERT_TRUE(Open(encryption_test::OpenersKeyTable({"opener_a"}),
                   encryption_test::OpenersEntries({"opener_a"})));
  const std::string plain = qem::testing::ReadFileOrEmpty(package);
  window->closeFileDontSave(operation, true);
  const std::string envelope = folder.File("Sent.psp7");
  const auto made = RunCommand({"openssl", "cms", "-encrypt", "-aes256", "-binary", "-outform",
                                "DER", "-in", package, "-out", envelope,
                                PkiFile("opener_a.pem"), PkiFile("erika_enc.pem")});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string privateFolder =
      tenmark::TenMarkFile::instance().tempSubDir("decrypt").toStdString();

  struct Case {
    const char* answer;
    bool written;
  };
  for (const Case& c : {Case{"cancel", false}, Case{"answer", true}}) {
    SCOPED_TRACE(c.answer);
    const std::string chosen = folder.File("Opened.tenmark");
    ASSERT_TRUE(window->openFile(operation, QString::fromStdString(envelope), false));
    ASSERT_NE(window->encryptedFile(), nullptr);
    {
      EncryptionDialogs dialogs({c.written ? "file:" + chosen : std::string("cancel")});
      EXPECT_EQ(window->decryptPackage(operation), c.written);
      ASSERT_FALSE(dialogs.shown().empty()) << "the job ended before the \"Decrypt to\" question";
      EXPECT_EQ(dialogs.shown().front(), "file dialog|Decrypt to|Sent.tenmark");
    }
    EXPECT_EQ(fs::exists(chosen), c.written);
    if (c.written) {
      EXPECT_EQ(qem::testing::ReadFileOrEmpty(chosen), plain);
      EXPECT_TRUE(tenmark::TenMarkFile::instance().isOpen()) << "the clear package is opened";
    }
    window->closeFileDontSave(operation, true);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.File("")))
      EXPECT_EQ(entry.path().string().find(".dat"), std::string::npos) << entry.path();
    for (const fs::directory_entry& entry : fs::directory_iterator(privateFolder))
      ADD_FAILURE() << "left in the private folder: " << entry.path();
    fs::remove(chosen);
  }
}

}  // namespace
