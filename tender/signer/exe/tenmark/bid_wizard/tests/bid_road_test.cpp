// The bid end to end: the wizard over the main window on its real services, page by page, on the
// staged road (signing on the soft token, encryption through the kernel's recipient dialog, both
// answered by the road's dialog script) and the upload to the loopback offer-upload service over
// TLS. Then the openers' side with openssl alone: the stored offer opens for each opener, and
// every signature in it verifies once its placeholders are filled in from the opened package.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "platform/ui/qt/dialog_script.h"
#include "tender/signer/exe/tenmark/bid_wizard/bid_workflow.h"
#include "tender/signer/exe/tenmark/bid_wizard/window_wizard_services.h"
#include "tender/signer/exe/tenmark/upload/tests/offer_upload_fixture.h"
#include "tender/signer/exe/tenmark/wizard/bidding_wizard.h"
#include "tender/signer/ui/tests/encryption_test_support.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

// The kernel's certificate choice takes the soft token's single certificate without showing it.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

struct BidRoadSetup {
  BidRoadSetup()
      : installation(std::getenv("QEM_STAGE_DIR"),
                     (qem::testing::TestTempDir() / "bid-installation").string()) {
    fs::copy_file(QEM_ENCR_CERTS_COMPONENT, installation.Folder() + "/qemEncrCerts.so",
                  fs::copy_options::overwrite_existing);
    // The recipient dialog offers a candidate nobody chooses.
    setenv("QEM_ENCR_CERTS", PkiFile("tender_ext.der").c_str(), 1);
    road = std::make_unique<qem::testing::StagedRoad>(
        installation.Folder(), (qem::testing::TestTempDir() / "bid-road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}});
    tokenReady = !road->SoftTokenContainer().empty();
  }

  qem::testing::PrivateInstallation installation;
  std::unique_ptr<qem::testing::StagedRoad> road;
  bool tokenReady = false;
};

std::string Unzipped(const std::string& zip, const std::string& entry) {
  return RunCommand({"unzip", "-p", zip, entry}).output;
}

// The stored message with each placeholder line replaced by the file's Base64, 76 characters a
// line, each line ended by CR LF.
std::string Expanded(const std::string& message, const std::string& package, const std::string& changedEntry = {}) {
  static const std::string kMarker = "UGxhY2Vob2xkZXI6";  // "Placeholder:"
  std::string out;
  std::size_t at = 0;
  while (at < message.size()) {
    std::size_t end = message.find("\r\n", at);
    end = end == std::string::npos ? message.size() : end + 2;
    const std::string line = message.substr(at, end - at);
    at = end;
    if (line.rfind(kMarker, 0) != 0) {
      out += line;
      continue;
    }
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(line.substr(0, line.find('\r'))));
    const std::string path = decoded.mid(static_cast<qsizetype>(std::string("Placeholder:").size())).toStdString();
    std::string content = Unzipped(package, path);
    if (path == changedEntry && !content.empty()) content.back() = static_cast<char>(content.back() ^ 1);
    const std::string base64 = QByteArray::fromStdString(content).toBase64().toStdString();
    for (std::size_t i = 0; i < base64.size(); i += 76) out += base64.substr(i, 76) + "\r\n";
  }
  return out;
}

// The first body part of a multipart/signed message and its detached signature (DER).
bool SplitSigned(const std::string& message, std::string& part, std::string& signature) {
  const std::size_t boundaryAt = message.find("boundary=\"");
  if (boundaryAt == std::string::npos) return false;
  const std::size_t start = boundaryAt + 10;
  const std::string outer = "--" + message.substr(start, message.find('"', start) - start);
  const std::size_t first = message.find(outer + "\r\n");
  const std::size_t second = message.find("\r\n" + outer + "\r\n", first + outer.size());
  if (first == std::string::npos || second == std::string::npos) return false;
  // The CR LF before a delimiter belongs to the delimiter.
  part = message.substr(first + outer.size() + 2, second - (first + outer.size() + 2));
  const std::size_t body = message.find("\r\n\r\n", second + outer.size() + 4);
  const std::size_t close = message.find("\r\n" + outer + "--", body);
  if (body == std::string::npos || close == std::string::npos) return false;
  signature = QByteArray::fromBase64(QByteArray::fromStdString(message.substr(body + 4, close - body - 4))).toStdString();
  return !signature.empty();
}

class BidWizardRoad : public views_test::ViewsTest {
 protected:
  static void SetUpTestSuite() {
    s_setup = new BidRoadSetup;
    // The road's script answers the kernel's dialogs; the test watches this program's own.
    platform::ui::DialogScript::Deactivate();
    tenmark::wizard::installBidWorkflow();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_setup->road->Shutdown()) << "the road's servers did not end by themselves";
    delete s_setup;
    s_setup = nullptr;
    unsetenv("QEM_ENCR_CERTS");
  }
  void SetUp() override {
    ASSERT_TRUE(s_setup->tokenReady) << "the soft token never registered";
    encryption_test::InstallCertStore();
    ViewsTest::SetUp();
  }

  // A bid with a priced offer, the openers in the award documents and the service as endpoint.
  std::string BidKeyTable(std::string endpoint) const {
    for (std::size_t at = endpoint.find('&'); at != std::string::npos; at = endpoint.find('&', at + 1))
      endpoint.replace(at, 1, "&amp;");
    return views_test::KeyTable(
        "<common><upload_endpoint>" + endpoint + "</upload_endpoint><lv_id>4711</lv_id>"
        "<version_nr>3</version_nr><http_host>tendering.example</http_host></common>"
        "<verfahren><flag>3</flag></verfahren>"
        "<ausschreibung><massnahme_nr>M-17</massnahme_nr><lv_nr>4711</lv_nr></ausschreibung>"
        "<structure><file><name>heftung1</name><file><name>notice.pdf</name></file>"
        "<file><name>Eröffnungsberechtigte</name><folder>true</folder><dattyp>103</dattyp>"
        "<file><name>opener_a.crt</name><dattyp>102</dattyp></file>"
        "<file><name>opener_b.crt</name><dattyp>102</dattyp></file></file></file>"
        "<file><name>heftung2</name><file><name>Angebot.pdf</name></file>"
        "<file><name>Preise.txt</name></file></file></structure>");
  }

  static void GoNext(BiddingWizard& wizard) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.button(QWizard::NextButton)->isEnabled(); }, 60000))
        << "page " << wizard.currentId();
    wizard.next();
  }

  static BidRoadSetup* s_setup;
};

BidRoadSetup* BidWizardRoad::s_setup = nullptr;

TEST_F(BidWizardRoad, TheBidGoesUpAndOpensForEachOpenerWithItsSignaturesIntact) {
  tenmark_test::OfferUploadServiceFixture service;
  views_test::BoxAnswerer boxes("IDOK");
  const bool opened = Open(BidKeyTable(service.endpoint()),
                   {{"heftung1/notice.pdf", "%PDF-1.4 notice"},
                    {"heftung1/Eröffnungsberechtigte/opener_a.crt", "@" + PkiFile("opener_a.der")},
                    {"heftung1/Eröffnungsberechtigte/opener_b.crt", "@" + PkiFile("opener_b.der")},
                    {"heftung2/Angebot.pdf", "%PDF-1.4 offer of 1.234,56 EUR"},
                    {"heftung2/Preise.txt", "Pos 1\t1.234,56\r\n"}});
  for (const views_test::AnsweredBox& box : boxes.boxes())
    ADD_FAILURE() << "box " << box.objectName << ": " << box.caption << " " << box.text;
  ASSERT_TRUE(opened);
  std::string fingerprint;
  {
    tenmark::wizard::WindowWizardServices services(*window, QString::fromStdString(service.appDir().string()));
    BiddingWizard wizard(services, window.get());
    wizard.show();
    ASSERT_EQ(wizard.currentId(), BiddingWizard::PageIntegrity);
    EXPECT_TRUE(wizard.applies(BiddingWizard::PageNotice)) << "no document was opened";
    EXPECT_FALSE(wizard.applies(BiddingWizard::PageSigntype)) << "one kind of signature";
    EXPECT_TRUE(wizard.applies(BiddingWizard::PageUpload));
    GoNext(wizard);  // integrity
    ASSERT_EQ(wizard.currentId(), BiddingWizard::PageNotice);
    EXPECT_EQ(wizard.noticeLog->count(), 3) << "the award notice and both bid documents";
    GoNext(wizard);
    ASSERT_EQ(wizard.currentId(), BiddingWizard::PageSummary);
    GoNext(wizard);
    ASSERT_EQ(wizard.currentId(), BiddingWizard::PageSign);
    wizard.signButton->click();
    GoNext(wizard);
    ASSERT_EQ(wizard.signersList->count(), 1);
    EXPECT_NE(wizard.signersList->item(0)->text().indexOf("Erika"), -1) << wizard.signersList->item(0)->text().toStdString();
    ASSERT_EQ(wizard.currentId(), BiddingWizard::PageEncrypt);
    wizard.encryptButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.encryptLabel->text().endsWith("..."); }, 120000));
    EXPECT_EQ(wizard.encryptLabel->text(), "Encryption successful!");
    GoNext(wizard);
    ASSERT_EQ(wizard.currentId(), BiddingWizard::PageUpload);
    wizard.uploadUsername->setText("bidder");
    wizard.uploadPassword->setText("secret");
    wizard.uploadButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.uploadProgressLabel->text() == "Upload finished."; }, 60000))
        << wizard.uploadProgressLabel->text().toStdString();
    GoNext(wizard);
    ASSERT_EQ(wizard.currentId(), BiddingWizard::PageFinish);
    EXPECT_EQ(wizard.finishStack->currentWidget(), wizard.finishWebservice);
    QTest::qWait(50);
    const QImage shot = wizard.grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 4)
      for (int x = 0; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 3u) << "the finish page is blank";
    shot.save(QString::fromStdString(folder.File("finish.png")));
    fingerprint = wizard.reportFingerprint->text().toStdString();
    wizard.accept();
  }
  for (const views_test::AnsweredBox& box : boxes.boxes())
    ADD_FAILURE() << "unexpected box " << box.objectName << ": " << box.caption << " " << box.text;

  // The client's envelope beside the starting package, the service's copy and its report agree.
  const std::string envelope = folder.File("P_sign.psp7");
  ASSERT_TRUE(fs::exists(envelope)) << RunCommand({"ls", "-la", folder.File("")}).output;
  const std::string sent = qem::testing::ReadWholeFile(envelope);
  EXPECT_EQ(service.stored("P_sign.psp7"), sent);
  EXPECT_EQ(qem::testing::ReadWholeFile(folder.File("affirmation.pdf")), service.affirmation());
  const std::string digest = RunCommand({"openssl", "dgst", "-sha256", "-r", envelope}).output.substr(0, 64);
  EXPECT_EQ(fingerprint, digest) << "the report's hash is the envelope's";
  EXPECT_EQ(service.requests().size(), 4u);

  EXPECT_EQ(encryption_test::RecipientInfoCount(envelope), 2) << "the two openers alone";

  // Each opener opens the same package; the bidder's encryption key opens nothing.
  std::string plain;
  for (const char* opener : {"opener_a", "opener_b"}) {
    SCOPED_TRACE(opener);
    const std::string out = folder.File(std::string(opener) + ".zip");
    const auto result = RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", envelope, "-recip",
                                    PkiFile(std::string(opener) + ".pem"), "-inkey",
                                    PkiFile(std::string(opener) + ".key"), "-out", out});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string bytes = qem::testing::ReadWholeFile(out);
    if (plain.empty()) plain = bytes;
    EXPECT_EQ(bytes, plain);
    const auto test = RunCommand({"unzip", "-t", out});
    EXPECT_EQ(test.exitCode, 0) << test.output;
  }
  EXPECT_NE(RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", envelope, "-recip",
                        PkiFile("erika_enc.pem"), "-inkey", PkiFile("erika_enc.key"), "-out",
                        folder.File("erika.zip")})
                .exitCode,
            0);

  // Every signature entry verifies with the opened package's files, and fails with one byte changed.
  const std::string package = folder.File("opener_a.zip");
  std::vector<std::string> signatures;
  std::istringstream names(RunCommand({"unzip", "-Z1", package}).output);
  for (std::string name; std::getline(names, name);)
    if (name.rfind("signature/heftung2/", 0) == 0) signatures.push_back(name);
  ASSERT_EQ(signatures.size(), 1u) << RunCommand({"unzip", "-Z1", package}).output;
  const std::string root = PkiFile(qem::testing::kRootRsaCert);
  const std::string intermediate = PkiFile(qem::testing::kIntermediateCert);
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "one byte changed" : "as signed");
    const std::string message = Expanded(Unzipped(package, signatures.front()), package,
                                         changed ? "heftung2/Angebot.pdf" : "");
    const std::string eml = folder.File("signature.eml");
    qem::testing::WriteWholeFile(eml, message);
    const std::string signer = folder.File("signer.pem");
    const auto smime = RunCommand({"openssl", "smime", "-verify", "-in", eml, "-CAfile", root, "-certfile",
                                   intermediate, "-purpose", "any", "-signer", signer, "-out", "/dev/null"});
    EXPECT_EQ(smime.exitCode == 0, !changed) << smime.output;
    std::string part, signature;
    ASSERT_TRUE(SplitSigned(message, part, signature));
    qem::testing::WriteWholeFile(folder.File("part.txt"), part);
    qem::testing::WriteWholeFile(folder.File("part.p7s"), signature);
    const auto cms = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                 folder.File("part.p7s"), "-content", folder.File("part.txt"), "-CAfile", root,
                                 "-certfile", intermediate, "-purpose", "any", "-out", "/dev/null"});
    EXPECT_EQ(cms.exitCode == 0, !changed) << cms.output;
    if (!changed) {
      const std::string subject = RunCommand({"openssl", "x509", "-noout", "-subject", "-in", signer}).output;
      EXPECT_NE(subject.find("Erika Mustermann"), std::string::npos) << subject;
    }
  }
}

}  // namespace
