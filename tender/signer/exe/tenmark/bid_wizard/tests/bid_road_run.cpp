// The bid road's steps: the wizard driven page by page as a bidder would, and the openers' side
// with openssl, unzip and the opened package alone.
#include "tender/signer/exe/tenmark/bid_wizard/tests/bid_road_run.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "tender/signer/exe/tenmark/bid_wizard/bid_workflow.h"
#include "tender/signer/exe/tenmark/bid_wizard/window_wizard_services.h"
#include "tender/signer/exe/tenmark/wizard/bidding_wizard.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/tab_item.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace tenmark_test {

namespace {

using qem::testing::PkiFile;
using qem::testing::RunCommand;

// Upper limits in milliseconds: a wait ends as soon as its condition holds, so a long limit costs
// time only when a step hangs.
constexpr int kPageWaitMs = 60000;
constexpr int kEncryptionWaitMs = 120000;
constexpr std::size_t kBase64Line = 76;
// Signature requests the road's script shows the data of (more than a road's tests make).
constexpr int kShownRequests = 16;

std::string Unzipped(const std::string& zip, const std::string& entry) {
  return RunCommand({"unzip", "-p", zip, entry}).output;
}

// The stored message with each placeholder line replaced by the file's Base64, 76 characters a
// line, each line ended by CR LF; the changed entry's last byte flipped.
std::string Expanded(const std::string& message, const std::string& package, const std::string& changedEntry) {
  // The prefix is 12 bytes, a multiple of three, so its Base64 is exactly 16 characters without
  // padding and stays the same whatever path follows. That is what lets a line be recognised
  // before it is decoded.
  static const std::string kMarker = "UGxhY2Vob2xkZXI6";  // "Placeholder:" in Base64
  static const std::string kPrefix = "Placeholder:";
  std::string out;
  std::size_t at = 0;
  while (at < message.size()) {
    std::size_t end = message.find("\r\n", at);
    // The line keeps its CR LF, so lines copied through stay byte for byte as they were signed. A
    // last line without a line end runs to the end of the message.
    end = end == std::string::npos ? message.size() : end + 2;
    const std::string line = message.substr(at, end - at);
    at = end;
    if (line.rfind(kMarker, 0) != 0) {
      out += line;
      continue;
    }
    // The Base64 ends at the carriage return; if there is none, find gives npos and substr takes
    // the whole line.
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(line.substr(0, line.find('\r'))));
    // What follows the 12 bytes of the prefix is the path of the package entry whose content
    // belongs here.
    const std::string path = decoded.mid(static_cast<qsizetype>(kPrefix.size())).toStdString();
    std::string content = Unzipped(package, path);
    // Flipping the lowest bit keeps the length, so the message differs in content alone and only
    // the signature can tell. An empty entry has no last byte to flip.
    if (path == changedEntry && !content.empty()) content.back() = static_cast<char>(content.back() ^ 1);
    const std::string base64 = QByteArray::fromStdString(content).toBase64().toStdString();
    // The signature covers these lines as text, so their length and line ends are part of what is
    // verified. A file of 58 bytes gives 80 Base64 characters, written as one line of 76 and one
    // of 4.
    for (std::size_t i = 0; i < base64.size(); i += kBase64Line) out += base64.substr(i, kBase64Line) + "\r\n";
  }
  return out;
}

// The first body part of a multipart/signed message and its detached signature (DER).
bool SplitSigned(const std::string& message, std::string& part, std::string& signature) {
  const std::size_t boundaryAt = message.find("boundary=\"");
  if (boundaryAt == std::string::npos) return false;
  // The 10 is the length of the text searched for, including its opening quote. With
  // boundary="abc" the delimiter built from it is --abc.
  const std::size_t start = boundaryAt + 10;
  const std::string outer = "--" + message.substr(start, message.find('"', start) - start);
  const std::size_t first = message.find(outer + "\r\n");
  if (first == std::string::npos) return false;
  // The search starts behind the first delimiter so that it can't find that one again; the next
  // match ends the signed part.
  const std::size_t second = message.find("\r\n" + outer + "\r\n", first + outer.size());
  if (second == std::string::npos) return false;
  // The CR LF before a delimiter belongs to the delimiter.
  part = message.substr(first + outer.size() + 2, second - (first + outer.size() + 2));
  // Adding 4 steps over the CR LF on either side of the second delimiter, to the headers of the
  // signature part. The blank line found from there ends those headers.
  const std::size_t body = message.find("\r\n\r\n", second + outer.size() + 4);
  if (body == std::string::npos) return false;
  // The closing delimiter carries two more dashes. The Base64 lies between the blank line and it,
  // and Qt's decoder skips the line breaks inside.
  const std::size_t close = message.find("\r\n" + outer + "--", body);
  if (close == std::string::npos) return false;
  signature =
      QByteArray::fromBase64(QByteArray::fromStdString(message.substr(body + 4, close - body - 4))).toStdString();
  return !signature.empty();
}

bool WaitForNext(BiddingWizard& wizard) {
  // qWaitFor keeps processing events, so results that reach the wizard through the event loop can
  // switch the button on during the wait.
  return QTest::qWaitFor([&] { return wizard.button(QWizard::NextButton)->isEnabled(); }, kPageWaitMs);
}

// Takes Next once it is on; a failure text naming the page otherwise.
std::string Next(BiddingWizard& wizard, int expected) {
  if (!WaitForNext(wizard)) return "Next stayed off on page " + std::to_string(wizard.currentId());
  // QWizard stays on its page when validation refuses, and may go on to a page other than the next
  // in order, so the page reached is compared instead of trusting the call. An empty text means
  // success.
  wizard.next();
  if (wizard.currentId() != expected)
    return "page " + std::to_string(wizard.currentId()) + " instead of " + std::to_string(expected);
  return {};
}

std::string Line(bool ok, const std::string& what, const std::string& detail = {}) {
  // The detail is added to failures only, so a passed check stays one short line.
  return ok ? "ok " + what : "FAILED " + what + (detail.empty() ? "" : ": " + detail);
}

int RecipientInfos(const std::string& envelope) {
  const std::string printed = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", envelope}).output;
  int count = 0;
  // Each key transport RecipientInfo shows up as one d.ktri: in openssl's printout, so counting
  // the marker counts those recipients.
  for (auto at = printed.find("d.ktri:"); at != std::string::npos; at = printed.find("d.ktri:", at + 1)) ++count;
  return count;
}

}  // namespace

BidRoadStage::BidRoadStage(const std::string& stage, const std::string& encryptionCertsComponent,
                           const std::string& runDir)
    : installation(stage, (std::filesystem::path(runDir) / "installation").string()) {
  constexpr DWORD kOptionTakeSingleCertificate = 0x3;
  std::filesystem::copy_file(encryptionCertsComponent, installation.Folder() + "/qemEncrCerts.so",
                             std::filesystem::copy_options::overwrite_existing);
  // The recipient dialog would offer this candidate; the wizard's envelope asks for no choice.
  setenv("QEM_ENCR_CERTS", PkiFile("tender_ext.der").c_str(), 1);
  // Each signature request confirmed shows its data line in the kernel host's log.
  std::string steps;
  // Each request needs a section of its own in the script, so the same two lines are repeated. The
  // dialog and control numbers must match those that SignatureRequestData reads back.
  for (int i = 0; i < kShownRequests; ++i) steps += "[dialog544]\nshow=5442\n";
  road = std::make_unique<qem::testing::StagedRoad>(
      installation.Folder(), (std::filesystem::path(runDir) / "road").string(),
      std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}},
      std::vector<qem::testing::PcscReaderLine>{}, steps);
  // An empty container name means that the road has no usable soft token; the constructor records
  // this instead of throwing, so look at the flag before signing.
  tokenReady = !road->SoftTokenContainer().empty();
}

std::vector<std::string> BidRoadStage::SignatureRequestData() const {
  return road->ShownInDialogs("dialog544", "5442");
}

BidRoadStage::~BidRoadStage() {
  // The road is shut down while the variable set in the constructor is still there. Unsetting it
  // afterwards keeps the setting from reaching whatever the process runs next.
  road.reset();
  unsetenv("QEM_ENCR_CERTS");
}

std::string BidKeyTable(std::string endpoint) {
  // The search resumes one character after the ampersand just replaced, so the one in the inserted
  // text isn't escaped again: a?x=1&y=2 becomes a?x=1&amp;y=2. The endpoint must therefore come in
  // unescaped.
  for (std::size_t at = endpoint.find('&'); at != std::string::npos; at = endpoint.find('&', at + 1))
    endpoint.replace(at, 1, "&amp;");
  // File names and folders here have to agree with the paths in BidEntries. The bill's
  // name_infoxml matters most: storedGaebResult appends it to the folder to find
  // heftung2/LV.X84.xml, and without it the bill has no result.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content>"
         "<common><upload_endpoint>" + endpoint + "</upload_endpoint><lv_id>4711</lv_id>"
         "<version_nr>3</version_nr><http_host>tendering.example</http_host></common>"
         "<verfahren><flag>3</flag></verfahren>"
         "<ausschreibung><massnahme_nr>M-17</massnahme_nr><lv_nr>4711</lv_nr></ausschreibung>"
         // The bid form's total, as the tendering side's form data feeds it from the bill's gross total.
         "<formulartext><destination>heftung2/Angebotsschreiben.pdf</destination>"
         "<field name=\"an_summe_angebot\" gaeb=\"heftung2/LV.X84\" gaeb_name=\"BruttoSum\"/></formulartext>"
         "<structure><file><name>heftung1</name><file><name>notice.pdf</name></file>"
         "<file><name>Eröffnungsberechtigte</name><folder>true</folder><dattyp>103</dattyp>"
         "<file><name>opener_a.crt</name><dattyp>102</dattyp></file>"
         "<file><name>opener_b.crt</name><dattyp>102</dattyp></file></file></file>"
         "<file><name>heftung2</name><file><name>Angebot.pdf</name></file>"
         "<file><name>Angebotsschreiben.pdf</name><dattyp>13</dattyp></file>"
         "<file><name>LV.X84</name><dattyp>14</dattyp><name_83>LV.X83</name_83>"
         "<name_infoxml>LV.X84.xml</name_infoxml></file>"
         "<file><name>Preise.txt</name></file></file></structure></content>\n";
}

// Gives pairs of package path and content. A content that begins with @ names a file on disk to
// take; any other is the content itself.
std::vector<std::pair<std::string, std::string>> BidEntries(const std::string& work, const std::string& formTotal) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(work) / "bid_files";
  fs::create_directories(folder);
  // The bidder's form with the fields the integrity check's rules ask for, filled in.
  const std::string form = (folder / "Angebotsschreiben.pdf").string();
  // formTotal fills the field that the key table ties to the bill's gross total, so the caller
  // decides whether form and bill agree.
  const auto filled = RunCommand({"python3", MAKE_FIELD_FORM_SCRIPT, form, "an_name_angebot=Erika Mustermann",
                                  "an_accept_03=/Yes", "an_summe_angebot=" + formTotal});
  // A bill of one category with two items: the tender's (phase 83) and the bid with its unit
  // prices entered (phase 84), DA XML 3.3.
  const auto priced = RunCommand({"python3", MAKE_TENDER_SCRIPT, folder.string(), "1", "2", "--formats", "x83,x84"});
  // An empty list tells the caller that one of the two scripts failed, as a successful run returns
  // a fixed set of entries.
  if (filled.exitCode != 0 || priced.exitCode != 0) return {};
  // The result entry's figures fit together: 60.88 net with 19 percent VAT is 72.4472, rounded to
  // the 72.45 given as gross. Change one and the others have to follow.
  return {{"heftung1/notice.pdf", "%PDF-1.4 notice"},
          {"heftung1/Eröffnungsberechtigte/opener_a.crt", "@" + PkiFile("opener_a.der")},
          {"heftung1/Eröffnungsberechtigte/opener_b.crt", "@" + PkiFile("opener_b.der")},
          {kSignedOffer, "%PDF-1.4 offer of 1.234,56 EUR"},
          {kBidForm, "@" + form},
          {kPricedBill, "@" + (folder / "bid.x84").string()},
          {"heftung2/LV.X83", "@" + (folder / "tender.x83").string()},
          // The bidding application's result of the bill: both items priced, 60.88 EUR net.
          {"heftung2/LV.X84.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Result><D84 ItemsReady=\"2\" ItemsOpen=\"0\" "
           "ItemsOpenNoTB=\"0\" Total=\"60.88\" TotalCur=\"EUR\" VAT=\"19\" TotalGross=\"72.45\"/></Result>\n"},
          {"heftung2/Preise.txt", "Pos 1\t1.234,56\r\n"}};
}

WizardRun RunWizard(MainWindow& window, const QString& appFolder) {
  // The hooks come first because the integrity check on the wizard's first page needs the query
  // for stored bill results that is installed here.
  tenmark::wizard::installBidWorkflow();
  WizardRun run;
  // Locals are destroyed in reverse order, so the services, declared first, outlive the wizard
  // that refers to them.
  tenmark::wizard::WindowWizardServices services(window, appFolder);
  BiddingWizard wizard(services, &window);
  wizard.show();
  // The steps sit in a lambda so that the first failure can return its text at once, while the
  // wizard is still closed properly below.
  const auto step = [&]() -> std::string {
    if (!wizard.applies(BiddingWizard::PageUpload)) return "no upload page";
    const std::string integrityStep = Next(wizard, BiddingWizard::PageNotice);
    // The log is copied before the result is looked at, so a run that stops at the integrity check
    // still shows why.
    run.integrity = wizard.integrityLog->toPlainText();
    if (!integrityStep.empty()) return "integrity: " + integrityStep;
    run.notices = wizard.noticeLog->count();
    for (int row = 0; row < run.notices; ++row) run.noticeRows << wizard.noticeLog->item(row)->text();
    if (std::string f = Next(wizard, BiddingWizard::PageSummary); !f.empty()) return f;
    // The title is recorded on the summary, signing, encryption and upload pages; CheckShownNames
    // expects exactly these four.
    run.titles << window.windowTitle();
    if (std::string f = Next(wizard, BiddingWizard::PageSign); !f.empty()) return "summary: " + f;
    wizard.signButton->click();
    run.titles << window.windowTitle();
    // The click may return before signing is finished; the wait for Next inside this call covers
    // the rest, and a refused signature appears as Next staying off.
    if (std::string f = Next(wizard, BiddingWizard::PageEncrypt); !f.empty()) return "signing: " + f;
    // The list may be empty, and item(0) would then be null; the signer stays empty in that case.
    if (wizard.signersList->count() > 0) run.signer = wizard.signersList->item(0)->text();
    wizard.encryptButton->click();
    // The label ends in three dots while encryption is running, so the first text without them
    // counts as the end, whether good or bad. The step to the upload page then shows which it was.
    const bool encrypted =
        QTest::qWaitFor([&] { return !wizard.encryptLabel->text().endsWith("..."); }, kEncryptionWaitMs);
    // The text is stored before the timeout is reported, so the failure can quote how far
    // encryption got.
    run.encryption = wizard.encryptLabel->text();
    if (!encrypted) return "encryption did not end: " + run.encryption.toStdString();
    run.titles << window.windowTitle();
    // Without a root item the name stays empty, and CheckShownNames reports the mismatch.
    if (QTreeWidgetItem* root = window.encryptedTab()->view()->topLevelItem(0))
      run.encryptedRoot = root->text(0);
    if (std::string f = Next(wizard, BiddingWizard::PageUpload); !f.empty()) return "encryption: " + f;
    run.titles << window.windowTitle();
    wizard.uploadUsername->setText("bidder");
    wizard.uploadPassword->setText("secret");
    wizard.uploadButton->click();
    // Only the exact success text ends the wait early, so a failed upload uses up the full minute
    // and then returns the label's last text.
    if (!QTest::qWaitFor([&] { return wizard.uploadProgressLabel->text() == "Upload finished."; }, kPageWaitMs))
      return "upload: " + wizard.uploadProgressLabel->text().toStdString();
    if (std::string f = Next(wizard, BiddingWizard::PageFinish); !f.empty()) return f;
    // The finish page is a stack of views, and the fingerprint read below belongs to the web
    // service's report, so that view has to be the one showing.
    if (wizard.finishStack->currentWidget() != wizard.finishWebservice) return "the finish page shows no report";
    // Running the event loop briefly lets the page be laid out and painted before it is grabbed.
    QTest::qWait(50);
    run.finishPage = wizard.grab().toImage();
    std::set<QRgb> colours;
    // Every fourth pixel in both directions is enough to tell a drawn page from a blank one, which
    // would give a single colour. An image of 800 by 600 takes 30000 samples instead of 480000.
    for (int y = 0; y < run.finishPage.height(); y += 4)
      for (int x = 0; x < run.finishPage.width(); x += 4) colours.insert(run.finishPage.pixel(x, y));
    run.finishColours = static_cast<int>(colours.size());
    run.fingerprint = wizard.reportFingerprint->text();
    return {};
  };
  run.failure = step();
  // The wizard is accepted only after a complete run; after a failure it is rejected, so it is
  // closed either way before it is destroyed.
  if (run.failure.empty())
    wizard.accept();
  else
    wizard.reject();
  return run;
}

// Runs the first page alone, for bids the check may refuse: the caller gets the log and whether
// Next came on, and nothing is signed or sent.
WizardRun RunIntegrityPage(MainWindow& window, const QString& appFolder, const QString& text) {
  tenmark::wizard::installBidWorkflow();
  WizardRun run;
  tenmark::wizard::WindowWizardServices services(window, appFolder);
  BiddingWizard wizard(services, &window);
  wizard.show();
  // Either outcome ends the wait: Next is on, or the expected text is in the log.
  const bool settled = QTest::qWaitFor(
      [&] { return wizard.button(QWizard::NextButton)->isEnabled() || wizard.integrityLog->toPlainText().contains(text); },
      kPageWaitMs);
  // The text can appear before the check has ended, so the page gets another 1.5 seconds to add
  // lines or change the button. After a timeout the full minute has already passed, and no more is
  // added.
  if (settled) QTest::qWait(1500);
  run.integrity = wizard.integrityLog->toPlainText();
  // This text is a finding rather than an error: a test of a refused bid can look for it.
  if (!wizard.button(QWizard::NextButton)->isEnabled()) run.failure = "Next off";
  wizard.reject();
  return run;
}

std::vector<std::string> CheckShownNames(const WizardRun& run,
                                         const std::vector<std::string>& requests,
                                         const std::string& startingPackage,
                                         const std::string& workFolder) {
  std::vector<std::string> lines;
  // A shown name passes when it contains the package the user opened and no trace of the work
  // folder, so a path to an internal copy fails even if it ends in the right name.
  const auto names = [&](const std::string& text) {
    return text.find(startingPackage) != std::string::npos &&
           text.find(workFolder) == std::string::npos;
  };
  // RunWizard records four titles in a full run. Counting them matters because the loop below says
  // nothing about titles that are missing.
  lines.push_back(Line(run.titles.size() == 4, "the title seen on four pages",
                       std::to_string(run.titles.size())));
  for (const QString& title : run.titles)
    lines.push_back(Line(names(title.toStdString()), "the title names the package opened",
                         title.toStdString()));
  // The root has to equal the package's name exactly, whereas a window title may have other text
  // around it.
  lines.push_back(Line(run.encryptedRoot.toStdString() == startingPackage,
                       "the encrypted tab's root names the package opened",
                       run.encryptedRoot.toStdString()));
  // With no request at all the loop below adds no line, so only this count can report that the
  // signature dialog was not seen.
  lines.push_back(
      Line(requests.size() == 1, "one signature request", std::to_string(requests.size())));
  for (const std::string& data : requests)
    lines.push_back(
        Line(data == startingPackage, "the signature request's data is the package opened", data));
  return lines;
}

std::vector<std::string> CheckOffer(const std::string& envelope, const std::string& stored,
                                    const std::string& fingerprint, const std::string& work) {
  namespace fs = std::filesystem;
  std::vector<std::string> lines;
  const std::string sent = qem::testing::ReadFileOrEmpty(envelope);
  // The test for empty content is needed because an unreadable file also reads as empty and would
  // otherwise equal an empty stored copy.
  lines.push_back(Line(!sent.empty() && sent == stored, "the service stored the envelope sent"));
  // With -r openssl prints the hash first and the file name after it; 64 hex digits are the 32
  // bytes of SHA-256. The comparison is by text, so the report has to use lower case too.
  const std::string digest = RunCommand({"openssl", "dgst", "-sha256", "-r", envelope}).output.substr(0, 64);
  lines.push_back(Line(digest == fingerprint, "the report's hash is the envelope's SHA-256", fingerprint + " / " + digest));
  const int infos = RecipientInfos(envelope);
  lines.push_back(Line(infos == 2, "the envelope is for the two openers alone", std::to_string(infos) + " RecipientInfos"));

  // Holds what the first opener decrypted, so that the second is checked for the very same bytes
  // and not merely for success.
  std::string plain;
  for (const std::string opener : {"opener_a", "opener_b"}) {
    const std::string out = (fs::path(work) / (opener + ".zip")).string();
    const auto opened = RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", envelope, "-recip",
                                    PkiFile(opener + ".pem"), "-inkey", PkiFile(opener + ".key"), "-out", out});
    const std::string bytes = qem::testing::ReadFileOrEmpty(out);
    if (plain.empty()) plain = bytes;
    lines.push_back(Line(opened.exitCode == 0 && !bytes.empty() && bytes == plain, opener + " opens the package", opened.output));
    const auto test = RunCommand({"unzip", "-t", out});
    lines.push_back(Line(test.exitCode == 0, "unzip -t of " + opener + "'s package", test.output));
  }
  // The counter-check to the two openers: this key pair matches no recipient, so openssl has to
  // end with an error.
  const auto other = RunCommand({"openssl", "cms", "-decrypt", "-inform", "DER", "-in", envelope, "-recip",
                                 PkiFile("erika_enc.pem"), "-inkey", PkiFile("erika_enc.key"), "-out",
                                 (fs::path(work) / "erika_enc.zip").string()});
  lines.push_back(Line(other.exitCode != 0, "erika_enc's key, no opener's, opens nothing"));

  // One copy is enough from here on, since the loop above compared both openers' packages byte for
  // byte.
  const std::string package = (fs::path(work) / "opener_a.zip").string();
  std::vector<std::string> signatures;
  // With -Z1 unzip lists bare entry names, one a line, which getline can split without parsing a
  // table.
  std::istringstream names(RunCommand({"unzip", "-Z1", package}).output);
  for (std::string name; std::getline(names, name);)
    if (name.rfind("signature/heftung2/", 0) == 0) signatures.push_back(name);
  lines.push_back(Line(signatures.size() == 1, "one signature entry of the bid", std::to_string(signatures.size())));
  const std::string root = PkiFile(qem::testing::kRootRsaCert);
  const std::string intermediate = PkiFile(qem::testing::kIntermediateCert);
  for (const std::string& entry : signatures) {
    // The second pass proves that the first means something: a verification that ignored the
    // offer's content would accept the changed message as well.
    for (const bool changed : {false, true}) {
      const std::string how = changed ? " with one byte of the offer changed" : "";
      // The package stores the signed message with placeholders, so the files are put back from
      // the same package before openssl sees it. An empty name changes nothing, as no placeholder
      // names an empty path.
      const std::string message = Expanded(Unzipped(package, entry), package, changed ? kSignedOffer : "");
      const std::string eml = (fs::path(work) / "signature.eml").string();
      const std::string signer = (fs::path(work) / "signer.pem").string();
      qem::testing::WriteWholeFile(eml, message);
      // The root is the trust anchor and the intermediate only helps to build the chain. Purpose
      // any drops the check of the certificate's intended use, and -signer writes out the
      // certificate that the subject check below reads.
      const auto smime = RunCommand({"openssl", "smime", "-verify", "-in", eml, "-CAfile", root, "-certfile",
                                     intermediate, "-purpose", "any", "-signer", signer, "-out", "/dev/null"});
      // The comparison turns the expectation round for the changed pass: exit code 0 is right when
      // nothing was changed, and any other code is right when a byte was.
      lines.push_back(Line((smime.exitCode == 0) != changed,
                           std::string(changed ? "openssl smime refuses " : "openssl smime verifies ") + entry + how,
                           smime.output));
      std::string part, signature;
      // The split has to succeed in both passes. Otherwise a message that couldn't be taken apart
      // would leave empty files, which openssl refuses, and the changed pass would look right for
      // the wrong reason.
      const bool split = SplitSigned(message, part, signature);
      const std::string partFile = (fs::path(work) / "part.txt").string();
      const std::string signatureFile = (fs::path(work) / "part.p7s").string();
      qem::testing::WriteWholeFile(partFile, part);
      qem::testing::WriteWholeFile(signatureFile, signature);
      // This checks the signature apart from the MIME message. -binary stops openssl from
      // converting line ends, so the part is hashed exactly as it was cut out.
      const auto cms = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signatureFile,
                                   "-content", partFile, "-CAfile", root, "-certfile", intermediate, "-purpose",
                                   "any", "-out", "/dev/null"});
      lines.push_back(Line(split && (cms.exitCode == 0) != changed,
                           std::string(changed ? "openssl cms refuses " : "openssl cms verifies ") +
                               "the first part of " + entry + how,
                           cms.output));
      // The signer's certificate is written by a successful verification, which is expected of the
      // unchanged pass only.
      if (!changed) {
        const std::string subject = RunCommand({"openssl", "x509", "-noout", "-subject", "-in", signer}).output;
        lines.push_back(Line(subject.find("Erika Mustermann") != std::string::npos, "signer Erika Mustermann", subject));
      }
    }
  }
  return lines;
}

}  // namespace tenmark_test
