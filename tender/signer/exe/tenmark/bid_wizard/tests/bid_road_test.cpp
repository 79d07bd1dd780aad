// The bid end to end: the wizard over the main window on its real services, page by page, on the
// staged road (signing on the soft token, the openers' envelope) and the upload to the loopback
// offer-upload service over TLS. Then the openers' side with openssl alone: the stored offer
// opens for each opener, and its signature verifies once its placeholders are filled in from the
// opened package, and fails with one byte of the offer changed. Each case runs in the user's
// German locale (whose C library writes and reads a decimal comma) and in CI's.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/ui/qt/dialog_script.h"
#include "tender/signer/bid/signature_checks.h"
#include "tender/signer/exe/tenmark/bid_wizard/tests/bid_road_run.h"
#include "tender/signer/exe/tenmark/upload/tests/offer_upload_fixture.h"
#include "tender/signer/lib/pdf/pdf_form_reader.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/sign_item_proxy.h"
#include "tender/signer/ui/smime_reader.h"
#include "tender/signer/ui/tests/encryption_test_support.h"
#include "tender/signer/ui/tests/outside_doubles.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

class BidWizardRoad : public views_test::ViewsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  static void SetUpTestSuite() {
    s_stage = std::make_unique<tenmark_test::BidRoadStage>(std::getenv("QEM_STAGE_DIR"), QEM_ENCR_CERTS_COMPONENT,
                                                           (qem::testing::TestTempDir() / "bid").string());
    // The road's script answers the kernel's dialogs; the test watches this program's own.
    platform::ui::DialogScript::Deactivate();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_stage->road->Shutdown()) << "the road's servers did not end by themselves";
    s_stage.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(s_stage->tokenReady) << "the soft token never registered";
    encryption_test::InstallCertStore();
    ViewsTest::SetUp();
    // After the application's start, which sets the locale from the environment.
    m_locale.emplace(GetParam());
    ASSERT_TRUE(m_locale->Active()) << GetParam();
    ASSERT_STREQ(std::localeconv()->decimal_point, std::string(GetParam()).rfind("de_", 0) == 0 ? "," : ".");
  }

  // The bill priced again as the bidding application does it (a double on the search path that
  // leaves 237.05 net with 19 % VAT in the exchange file, with the working folder's full paths
  // as the real one writes them); the import takes it into the package.
  void PriceTheBillAgain() {
    item_doubles::OutsideDoubles doubles{folder.File("bin")};
    doubles.Add("tendrix", "printf '%s' \"$TENDRIX_DOUBLE_RESULT\" > \"$2\"; exit 0");
    DokuListViewItem* row = Find(ContractView(), "LV.X84");
    auto bill = row ? std::dynamic_pointer_cast<tenmark::GaebLvItemProxy>(row->proxy()) : nullptr;
    ASSERT_TRUE(bill);
    const std::string work = bill->workDir().toStdString();
    const std::string priced = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n<GaebTool>\n"
                               "    <D83 path=\"" + work + "LV.X83\"/>\n    <D84 path=\"" + work +
                               "LV.X84\" ItemsReady=\"2\" ItemsOpen=\"0\" ItemsOpenNoTB=\"0\" Total=\"237.05\" "
                               "TotalCur=\"EUR\" VAT=\"19\" TotalGross=\"282.09\"/>\n</GaebTool>\n";
    setenv("TENDRIX_DOUBLE_RESULT", priced.c_str(), 1);
    bill->open(operation);
    const bool ended = ProcessUntil([&] { return bill->process().state() == QProcess::NotRunning; });
    ProcessUntil([] { return false; }, 100);
    unsetenv("TENDRIX_DOUBLE_RESULT");
    ASSERT_TRUE(ended);
  }

  static inline std::unique_ptr<tenmark_test::BidRoadStage> s_stage;
  // The test process's own locale, as the program's start sets it from LANG.
  std::optional<qem::testing::ProcessLocale> m_locale;
};

// The named entry's bytes in the zip.
std::string Entry(const std::string& zip, const std::string& name) {
  return qem::testing::RunCommand({"unzip", "-p", zip, name}).output;
}

TEST_P(BidWizardRoad, TheBidGoesUpAndOpensForEachOpenerWithItsSignaturesIntact) {
  tenmark_test::OfferUploadServiceFixture service;
  views_test::BoxAnswerer boxes("IDOK");
  const auto entries = tenmark_test::BidEntries(folder.File(""));
  ASSERT_FALSE(entries.empty()) << "the form or the priced bill could not be written";
  ASSERT_TRUE(Open(tenmark_test::BidKeyTable(service.endpoint()), entries));
  ASSERT_NO_FATAL_FAILURE(PriceTheBillAgain());
  const std::string workFolder = tenmark::TenMarkFile::instance().tempFolder().toStdString();
  std::vector<std::string> requests = s_stage->SignatureRequestData();
  const auto before = static_cast<std::ptrdiff_t>(requests.size());
  const tenmark_test::WizardRun run =
      tenmark_test::RunWizard(*window, QString::fromStdString(service.appDir().string()));
  for (const views_test::AnsweredBox& box : boxes.boxes())
    ADD_FAILURE() << "unexpected box " << box.objectName << ": " << box.caption << " " << box.text;
  ASSERT_EQ(run.failure, "");
  // The filled form and the priced bill (its stored result: nothing open, VAT, currency) pass.
  EXPECT_TRUE(run.integrity.startsWith("The integrity check was successful")) << run.integrity.toStdString();
  QStringList notices = run.noticeRows;
  notices.sort();
  EXPECT_EQ(notices.join("|").toStdString(), "Angebot.pdf|Angebotsschreiben.pdf|Preise.txt|notice.pdf")
      << "the award notice and the bid's documents were never opened; the bill is no document to read";
  EXPECT_NE(run.signer.indexOf("Erika"), -1) << run.signer.toStdString();
  EXPECT_EQ(run.encryption, "Encryption successful!");
  EXPECT_GT(run.finishColours, 3) << "the finish page is blank";
  run.finishPage.save(QString::fromStdString(folder.File("finish.png")));
  // From the signing on, the wizard works on copies in the work folder; the bidder is shown the
  // package he opened: in the title, the tree and the kernel's signature request.
  requests = s_stage->SignatureRequestData();
  requests.erase(requests.begin(),
                 requests.begin() + std::min(before, static_cast<std::ptrdiff_t>(requests.size())));
  for (const std::string& line : tenmark_test::CheckShownNames(run, requests, package, workFolder))
    EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
  EXPECT_EQ(window->windowTitle().toStdString(),
            "ten-mark [" + folder.File("P_sign.psp7") + "] - Encrypted")
      << "at the end the envelope beside the package names itself";

  // The envelope and the affirmation beside the starting package; four requests went out.
  const std::string envelope = folder.File("P_sign.psp7");
  ASSERT_TRUE(fs::exists(envelope));
  EXPECT_EQ(qem::testing::ReadWholeFile(folder.File("affirmation.pdf")), service.affirmation());
  EXPECT_EQ(service.requests().size(), 4u);
  for (const std::string& line : tenmark_test::CheckOffer(envelope, service.stored("P_sign.psp7"),
                                                          run.fingerprint.toStdString(), folder.File("")))
    EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;

  // What the openers read: the bid form shows the new gross total the bill gives, and no file of
  // the bid names the bidder's working folder.
  const std::string opened = folder.File("opener_a.zip");
  tenmark::PdfFormReader form;
  ASSERT_TRUE(form.read(pelmo::ByteString(Entry(opened, tenmark_test::kBidForm))));
  const auto total = form.fields.find(pelmo::ByteString("an_summe_angebot"));
  ASSERT_NE(total, form.fields.end());
  EXPECT_EQ(total->second.value.toStdString(), "282,09");
  const std::string folderName = std::filesystem::path(workFolder).parent_path().filename().string();
  ASSERT_FALSE(folderName.empty()) << workFolder;
  std::istringstream names(qem::testing::RunCommand({"unzip", "-Z1", opened}).output);
  for (std::string name; std::getline(names, name);)
    EXPECT_EQ(Entry(opened, name).find(folderName), std::string::npos) << name << " names " << workFolder;

  // The opened package in the signing application: its signature holds, and with one byte of the
  // signed offer changed it is invalid (state 2).
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "one byte changed" : "as opened");
    const std::string copy = folder.File(changed ? "Changed.tenmark" : "Opened.tenmark");
    const auto made = qem::testing::RunCommand(
        {"python3", "-c",
         "import sys, zipfile\n"
         "src, dst, name, flip = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == '1'\n"
         "with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as b:\n"
         "    for item in a.infolist():\n"
         "        data = a.read(item)\n"
         "        if flip and item.filename == name: data = data[:-1] + bytes([data[-1] ^ 1])\n"
         "        b.writestr(item, data)\n",
         opened, copy, tenmark_test::kSignedOffer, changed ? "1" : "0"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_TRUE(window->openFile(operation, QString::fromStdString(copy), false));
    const auto signatures = tenmark::collectSignatures(*window);
    ASSERT_EQ(signatures.size(), 1u);
    tenmark::SignatureResult result;
    signatures.front()->verify(operation, result, 1);
    if (changed)
      EXPECT_EQ(result.state, tenmark::kSignatureInvalid);
    else
      EXPECT_NE(result.state, tenmark::kSignatureInvalid) << result.diagnostics.join("|").toStdString();
    window->closeFileDontSave(operation, true);
  }
}

// The demo's package as it comes (the form's 72,45 is the bill's 72.45 gross) passes the
// integrity page with no price message and goes up; the same package whose form was changed to
// another amount gets the price message, and Next stays off.
TEST_P(BidWizardRoad, TheFormsPriceDecidesTheIntegrityPage) {
  const QString priceMessage = "The sum of the final bid does not match the amount calculated in the GAEB file.";
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "the form changed to 27,45" : "the demo's package");
    tenmark_test::OfferUploadServiceFixture service;
    views_test::BoxAnswerer boxes("IDOK");
    const std::string work = folder.File(changed ? "changed" : "as_given");
    package = work + "/P.tenmark";
    const auto entries = tenmark_test::BidEntries(work, changed ? "27,45" : "72,45");
    ASSERT_FALSE(entries.empty()) << "the form or the priced bill could not be written";
    ASSERT_TRUE(Open(tenmark_test::BidKeyTable(service.endpoint()), entries));
    const QString appFolder = QString::fromStdString(service.appDir().string());
    const tenmark_test::WizardRun run = changed ? tenmark_test::RunIntegrityPage(*window, appFolder, priceMessage)
                                                : tenmark_test::RunWizard(*window, appFolder);
    for (const views_test::AnsweredBox& box : boxes.boxes())
      ADD_FAILURE() << "unexpected box " << box.objectName << ": " << box.caption << " " << box.text;
    EXPECT_EQ(run.integrity.contains(priceMessage), changed) << run.integrity.toStdString();
    if (changed) {
      EXPECT_EQ(run.failure, "Next off");
      EXPECT_EQ(service.requests().size(), 0u) << "nothing went up";
    } else {
      EXPECT_EQ(run.failure, "");
      EXPECT_TRUE(run.integrity.startsWith("The integrity check was successful")) << run.integrity.toStdString();
      EXPECT_TRUE(std::filesystem::exists(work + "/P_sign.psp7")) << "the bid went up";
    }
    window->closeFileDontSave(operation, true);
  }
}

// The user's German locale and CI's.
INSTANTIATE_TEST_SUITE_P(Locales, BidWizardRoad, ::testing::Values("de_DE.UTF-8", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "German" : "C");
                         });

}  // namespace
