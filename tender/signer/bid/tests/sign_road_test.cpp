// Signing the bid on the staged road (connector, job server, kernel and the soft token): two
// signatures of one signer under the bid's signature folder, each stored message verified by
// openssl once its files are filled in from the package, and the signature check after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include <QDate>
#include <QSettings>

#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "tender/signer/bid/mantelbogen.h"
#include "tender/signer/bid/sign_dialog.h"
#include "tender/signer/lib/certdlg/soft_key_settings.h"
#include "tender/signer/bid/signature_checks.h"
#include "tender/signer/bid/tests/bid_test_support.h"
#include "tender/signer/ui/sign_item_proxy.h"
#include "tender/signer/ui/smime_reader.h"
#include "testing/pki/revocation_lists.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::RunCommand;

// The kernel's certificate choice takes the soft token's single certificate without showing it.
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

// The road runs from a private installation, so a test can publish revocation lists into its
// CRL folder.
class SignRoad : public views_test::ViewsTest {
 protected:
  // Runs once for the whole suite: both tests share the installation, the road and its dialog log
  // through the static members. What one test leaves in the log is still there for the next,
  // whichever runs first.
  static void SetUpTestSuite() {
    s_installation = std::make_unique<qem::testing::PrivateInstallation>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "sign-installation").string());
    // Each signature request shows its data line in the kernel host's log.
    std::string steps;
    // Eight steps leave room to spare: the suite's tests expect three requests, two from the
    // signing rounds and one from the cover sheet.
    for (int i = 0; i < 8; ++i) steps += "[dialog544]\nshow=5442\n";
    // The road is started on the private installation's folder, so the installation has to exist
    // before it and must outlive it.
    s_road = std::make_unique<qem::testing::StagedRoad>(
        s_installation->Folder(), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}},
        std::vector<qem::testing::PcscReaderLine>{}, steps);
    s_container = s_road->SoftTokenContainer();
  }
  // The data lines of the signature requests since the before-th: each names the package opened
  // (not the message's data file in a working folder).
  void ExpectRequestsNameThePackage(std::size_t before, std::size_t count) {
    // The log is cumulative, hence the count taken before signing. With before = 2 and count = 1
    // there must be three lines in all, and only the one at index 2 is compared with the package.
    // The size is asserted first, so that the loop is skipped when a request is missing or
    // surplus.
    std::vector<std::string> shown = s_road->ShownInDialogs("dialog544", "5442");
    ASSERT_EQ(shown.size(), before + count);
    for (std::size_t i = before; i < shown.size(); ++i) EXPECT_EQ(shown[i], package);
  }
  static void TearDownTestSuite() {
    // The servers have to end before the installation they run from is released. Shutdown reports
    // whether they ended by themselves, and the road is reset either way.
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_installation.reset();
  }
  // The CAs' next lists, issued after the check's time (the verification checks as of now), so
  // that every status is established.
  void PublishRevocationLists() {
    // An empty answer counts as a failure to publish. The lists are dated 120 seconds ahead of
    // this call, so the verifications have to follow it within that span to lie before the lists'
    // time, which is why the first test publishes only after both signatures are made.
    ASSERT_FALSE(qem::testing::PublishNextRevocationLists(qem::testing::PkiDir(),
                                                          s_installation->Folder() + "/Data/CRLs",
                                                          folder.File("ca-work"), std::time(nullptr) + 120)
                     .empty());
  }
  void SetUp() override {
    // Checked for each test, because a missing key is noticed in the suite's set-up but cannot
    // fail a test there. The fatal assertion ends the set-up, and the test body is then not run.
    ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
    ViewsTest::SetUp();
  }
  // Both openssl readers, the older PKCS#7 one and the CMS one, must accept the message. The root
  // is the only trust anchor given, and the intermediate comes in through -certfile so that the
  // chain can be built. With -purpose any the signer's certificate need not be marked for mail
  // signing. The verified content is discarded, as only the exit code counts.
  void Verify(const std::string& eml) {
    for (const char* tool : {"smime", "cms"}) {
      const auto result = RunCommand({"openssl", tool, "-verify", "-in", eml, "-CAfile",
                                      qem::testing::PkiFile(qem::testing::kRootRsaCert), "-certfile",
                                      qem::testing::PkiFile(qem::testing::kIntermediateCert), "-purpose", "any", "-out",
                                      "/dev/null"});
      EXPECT_EQ(result.exitCode, 0) << tool << ": " << result.output;
    }
  }

  static inline std::unique_ptr<qem::testing::PrivateInstallation> s_installation;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::string s_container;
};

// Signs the same bid twice and then checks each stored message twice over, with openssl and with
// the program's own verification. At the end it changes a covered document and expects both
// signatures to fail.
TEST_F(SignRoad, TwoSignaturesOfTheBidUnderTheSignatureFolder) {
  // The amount entered in this form field has to reappear in the signed text, where the loop below
  // looks for it as "1.234,56 EUR".
  const std::string form = bid_test::MakeForm(folder, {"an_summe_angebot=1.234,56"});
  ASSERT_TRUE(Open(views_test::KeyTable("<formulartext><destination>heftung2/Angebot.pdf</destination></formulartext>"
                                        "<ausschreibung><massnahme_nr>M-17</massnahme_nr><lv_nr>4711</lv_nr>"
                                        "</ausschreibung><structure><file><name>heftung1</name>" +
                                        bid_test::FileElement("note.txt", 0) + "</file><file><name>heftung2</name>" +
                                        bid_test::FileElement("Angebot.pdf", 13) +
                                        bid_test::FileElement("Preise.pdf", 0) + "</file></structure>"),
                   {{"heftung1/note.txt", "n"}, {"heftung2/Angebot.pdf", form}, {"heftung2/Preise.pdf", "%PDF-1.4 P"}}));
  // The signature folder's item is looked up once and used after each signing, so the test also
  // relies on signing to add children to this item and not to rebuild the tree.
  DokuListViewItem* signatures = window->rootItems().item(3);
  ASSERT_NE(signatures, nullptr);
  // The other test of the suite may already have signed, so the requests are counted from here and
  // not from zero.
  const std::size_t requests = s_road->ShownInDialogs("dialog544", "5442").size();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(SignDialog::sign(&operation, window.get(), window->rootItems(), SignDialog::kBid, false));
    // The second round must add an entry beside the first and not replace it: one child after
    // round 1, two after round 2.
    ASSERT_EQ(signatures->childCount(), round);
  }
  ExpectRequestsNameThePackage(requests, 2);
  const auto items = tenmark::collectSignatures(*window);
  ASSERT_EQ(items.size(), 2u);
  const QString first = items[0]->entry().name;
  ASSERT_TRUE(first.endsWith(".1")) << first.toStdString();
  // The name is 40 characters, a dot and a running number. left(41) keeps everything up to and
  // including the dot, so the second entry must have the same stem with "2" in place of "1".
  EXPECT_EQ(first.size(), 42);
  EXPECT_EQ(items[1]->entry().name, first.left(41) + "2");
  // A plain bid signature is stored with type 101, while the cover-sheet signature in the next
  // test has type 200.
  EXPECT_EQ(items[0]->entry().dattyp, 101);
  EXPECT_FALSE(items[0]->entry().printed_string.isEmpty());
  PublishRevocationLists();
  for (SignItemProxy* item : items) {
    QByteArray message;
    // readData gives the message with the packaged files in place of their placeholders. The form
    // stored in the package does not hold that, so the .eml for openssl is written from this
    // result.
    ASSERT_TRUE(item->readData(operation, message));
    EXPECT_TRUE(message.contains("Total amount of bid incl VAT: 1.234,56 EUR"));
    const std::string eml = folder.File(item->entry().name.toStdString() + ".eml");
    qem::testing::WriteWholeFile(eml, message.toStdString());
    Verify(eml);
    tenmark::SignatureResult result;
    item->verify(operation, result, 1);
    EXPECT_EQ(result.state, tenmark::kSignatureValid);
    // An empty list of diagnostics means that each covered file was found, and under the name it
    // was signed with. Joining the list makes a failure print its entries.
    EXPECT_EQ(result.diagnostics.join("|").toStdString(), "");
    // The package has three files, but only two are covered. heftung2/Angebot.pdf is one of them,
    // as the change made to it below breaks both signatures.
    EXPECT_EQ(result.covered.size(), 2u);
    for (DokuListViewItem* covered : result.covered) EXPECT_TRUE(covered->signatureFlag()) << covered->path().toStdString();
  }

  // One byte of a covered document changed after signing.
  const std::string changed = form.substr(0, form.size() - 1) + (form.back() == 'X' ? "Y" : "X");
  // The replacement has the same length and differs in its last byte only: that byte becomes X, or
  // Y if it was X already, so the content is sure to change. The two pointers mark the start and
  // the end past the last byte.
  tenmark::TenMarkFile::instance().addOrReplaceFile(&operation, "heftung2/Angebot.pdf",
                                                    reinterpret_cast<const unsigned char*>(changed.data()),
                                                    reinterpret_cast<const unsigned char*>(changed.data() + changed.size()));
  for (SignItemProxy* item : items) {
    tenmark::SignatureResult result;
    // Verifying again has to read the document from the package anew. Both entries turn invalid,
    // because both signatures cover the changed document.
    item->verify(operation, result, 1);
    EXPECT_EQ(result.state, tenmark::kSignatureInvalid);
  }
}

}  // namespace

namespace {

// Signs by way of a cover sheet: the form's fields are filled by the rules in the key table, the
// entry is named by a digest, and that digest must turn up in the name, in the PDF text and in the
// entry's panel.
TEST_F(SignRoad, CoverSheetNamedByItsDigestWithTheConfiguredSender) {
  // The sender's key is packed into a PKCS#12 file from the test signer's key and certificate. The
  // export password has to equal the one written to the settings below, or the file could not be
  // opened with it.
  const std::string p12 = folder.File("sender.p12");
  const auto made = RunCommand({"openssl", "pkcs12", "-export", "-legacy", "-inkey",
                                qem::testing::PkiFile(qem::testing::kSignerKey), "-in",
                                qem::testing::PkiFile(qem::testing::kSignerCert), "-passout", "pass:358214", "-out", p12});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const tenmark::VSettings registry("pelmoware", "ten-mark", 1);
  // The setting holds text, so the binary PKCS#12 file is stored as hex digits, two for each byte.
  ASSERT_TRUE(registry.writeEntry(tenmark::kSoftKeySetting,
                                  QString::fromLatin1(QByteArray::fromStdString(qem::testing::ReadWholeFile(p12)).toHex())));
  ASSERT_TRUE(registry.writeEntry(tenmark::kSoftKeyPasswordSetting, "358214"));
  QSettings settings("pelmoware", "ten-mark");
  settings.setValue("pdf_shellExec", false);
  // A viewer path that does not exist keeps the test from starting a real program when the PDF is
  // opened. sync writes the values out before the signing code reads the settings.
  settings.setValue("pdf_app", "/nonexistent/viewer");
  settings.sync();
  const std::string sheet = bid_test::MakeForm(folder, {"hash=", "zeit=", "bieter=alt"});
  // Each field rule has its check below: hash must receive the digest and zeit the time. The first
  // bieter value ends in a blank and must therefore be printed as it stands, replacing "alt", and
  // the second bieter value must not appear at all.
  ASSERT_TRUE(Open(views_test::KeyTable(
                       "<verfahren><mantelbogen><file>heftung2/Mantelbogen_form.pdf</file>"
                       "<field><name>hash</name><value>HASH_VALUE</value></field>"
                       "<field><name>zeit</name><value>BID_TIME</value></field>"
                       "<field><name>bieter</name><value>HASH_VALUE </value></field>"
                       "<field><name>bieter</name><value>second</value></field></mantelbogen></verfahren>"
                       "<structure><file><name>heftung1</name>" +
                       bid_test::FileElement("note.txt", 0) + "</file><file><name>heftung2</name>" +
                       bid_test::FileElement("Angebot.pdf", 0) + bid_test::FileElement("Mantelbogen_form.pdf", 0) +
                       "</file></structure>"),
                   {{"heftung1/note.txt", "n"}, {"heftung2/Angebot.pdf", "%PDF-1.4 A"},
                    {"heftung2/Mantelbogen_form.pdf", sheet}}));
  // The viewer's launch warning is confirmed by the road's dialog script.
  const std::size_t requests = s_road->ShownInDialogs("dialog544", "5442").size();
  ASSERT_TRUE(tenmark::Mantelbogen::sign(&operation, window.get(), window->rootItems(), SignDialog::kBid, false));
  ExpectRequestsNameThePackage(requests, 1);

  DokuListViewItem* signatures = window->rootItems().item(3);
  ASSERT_EQ(signatures->childCount(), 1);
  const tenmark::ContentEntry& entry = *DokuListViewItem::fromItem(signatures->child(0))->entry();
  EXPECT_EQ(entry.dattyp, 200);
  // 66 characters are 64 hex digits, which is a digest of 32 bytes, followed by ".1".
  ASSERT_EQ(entry.name.size(), 66) << entry.name.toStdString();
  EXPECT_TRUE(entry.name.endsWith(".1"));
  const std::string hex = entry.name.left(64).toStdString();
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);

  QByteArray message;
  ASSERT_TRUE(tenmark::TenMarkFile::instance().readFile(&operation, ("signature/heftung2/" + entry.name).toUtf8().constData(),
                                                        message, false));
  // Only the first line is examined, so a match further down in the message cannot satisfy the
  // sender checks.
  const QByteArray from = message.left(message.indexOf("\r\n"));
  EXPECT_TRUE(from.startsWith("from: \"")) << from.toStdString();
  // The certificate's own subject is checked for the name first. If the test certificate is ever
  // replaced, this expectation fails too and points to the cause, not just the one on the from
  // line.
  const std::string subject = RunCommand({"openssl", "x509", "-noout", "-subject", "-nameopt", "multiline", "-in",
                                          qem::testing::PkiFile(qem::testing::kSignerCert)})
                                  .output;
  EXPECT_NE(subject.find("Erika"), std::string::npos) << subject;
  EXPECT_TRUE(from.contains("Erika")) << from.toStdString();

  const std::string pdf = (tenmark::TenMarkFile::instance().tempFolder() + "Mantelbogen.pdf").toStdString();
  // qpdf ends with a code other than 0 for warnings as well as for errors, so this demands a PDF
  // without either.
  const auto check = RunCommand({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string text = RunCommand({"pdftotext", pdf, "-"}).output;
  EXPECT_NE(text.find(hex), std::string::npos) << text;
  // Compares the day and the "T" after it only, since the time of day at signing is not known
  // here.
  EXPECT_NE(text.find(QDate::currentDate().toString("yyyy-MM-ddT").toStdString()), std::string::npos) << text;
  EXPECT_NE(text.find("HASH_VALUE"), std::string::npos) << "a value with a blank is no placeholder";
  EXPECT_EQ(text.find("second"), std::string::npos) << "the first value of a name stays";

  // The stored entry's panel names the same digest, and opening it writes the cover sheet again.
  auto* cover = dynamic_cast<CoverSignItemProxy*>(DokuListViewItem::fromItem(signatures->child(0))->proxy().get());
  ASSERT_NE(cover, nullptr);
  ItemInfo info;
  cover->fillInfo(operation, info);
  std::string rows;
  // Flattens the panel to "label=value|" for each row, so one search can tie the digest to its
  // label. The value looked for spans two lines.
  for (const ItemInfo::Row& row : info.rows) rows += row.label.toStdString() + "=" + row.value.toStdString() + "|";
  EXPECT_NE(
      rows.find("Information on signature=The cover-sheet signature was made. \nDigest = " + hex),
      std::string::npos)
      << rows;
  // The file left by signing is removed first, so the digest found afterwards can only come from a
  // sheet written by open.
  std::filesystem::remove(pdf);
  cover->open(operation);
  EXPECT_NE(RunCommand({"pdftotext", pdf, "-"}).output.find(hex), std::string::npos);
}

}  // namespace

namespace {

// Counts the signing warnings shown, whoever answers them.
class WarningCounter : public QObject {
 public:
  int shown = 0;
  // Installed on the application, the filter sees the events of all its objects and picks the
  // warning by its object name. Returning false passes the event on, so counting does not alter
  // how the box behaves.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->objectName() == QLatin1String("signWarning")) ++shown;
    return false;
  }
};

// The road whose first signature request is cancelled at the PIN.
class SignRoadCancelled : public views_test::ViewsTest {
 protected:
  // This suite publishes no revocation lists, so it runs straight from the stage folder without a
  // private installation. The script has a single step, which presses Cancel in the first
  // signature request.
  static void SetUpTestSuite() {
    s_road = std::make_unique<qem::testing::StagedRoad>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "cancel-road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}}, std::vector<qem::testing::PcscReaderLine>{},
        "[dialog544]\nbutton=IDCANCEL\n");
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
  }
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::string s_container;
};

// Cancelling is the user's own decision: sign must report false, show no warning, and leave both
// the tree and the package as they were.
TEST_F(SignRoadCancelled, CancelledPinAddsNothingAndShowsNoBox) {
  ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
  ASSERT_TRUE(Open(views_test::KeyTable("<structure><file><name>heftung1</name>" + bid_test::FileElement("note.txt", 0) +
                                        "</file><file><name>heftung2</name>" + bid_test::FileElement("Angebot.pdf", 0) +
                                        "</file></structure>"),
                   {{"heftung1/note.txt", "n"}, {"heftung2/Angebot.pdf", "%PDF-1.4 A"}}));
  WarningCounter warnings;
  // The filter is in place only while sign runs, so boxes from opening the package are not
  // counted.
  QApplication::instance()->installEventFilter(&warnings);
  EXPECT_FALSE(SignDialog::sign(&operation, window.get(), window->rootItems(), SignDialog::kBid, false));
  QApplication::instance()->removeEventFilter(&warnings);
  EXPECT_EQ(warnings.shown, 0);
  EXPECT_EQ(window->rootItems().item(3)->childCount(), 0);
  // A cancelled signing must not leave a half-made entry behind that would be saved with the
  // package later.
  EXPECT_FALSE(tenmark::TenMarkFile::instance().hasPendingChanges());
}

}  // namespace
